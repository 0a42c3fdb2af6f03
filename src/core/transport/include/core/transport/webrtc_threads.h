#pragma once

// The three threads the WebRTC engine of one call runs on. They live as long as this object; its
// destructor first waits (bounded) until the session built on them has gone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace rtc {
class Thread;
}

namespace calls::transport {

class WebRTCThreads {
public:
    static constexpr std::chrono::milliseconds kSessionWait{5000};

    // Creates, names and starts "webrtcNetworkThread" (with the sockets), "webrtcWorkerThread" and
    // "webrtcSignalingThread", in this order.
    WebRTCThreads();
    // The wait for the session is bounded by `sessionWait` instead of five seconds.
    explicit WebRTCThreads(std::chrono::milliseconds sessionWait);
    // Waits for the session, then stops the threads: signaling, worker, network.
    ~WebRTCThreads();
    WebRTCThreads(const WebRTCThreads&) = delete;
    WebRTCThreads& operator=(const WebRTCThreads&) = delete;

    rtc::Thread* networkThread() const { return m_networkThread.get(); }
    rtc::Thread* workerThread() const { return m_workerThread.get(); }
    rtc::Thread* signalingThread() const { return m_signalingThread.get(); }

    // Any thread; called by the session as it is destroyed.
    void notifySessionDestroyed();
    bool waitForSessionDestroyed(std::chrono::milliseconds timeout);

private:
    std::unique_ptr<rtc::Thread> m_networkThread;
    std::unique_ptr<rtc::Thread> m_workerThread;
    std::unique_ptr<rtc::Thread> m_signalingThread;
    std::mutex m_mutex;
    std::atomic<bool> m_sessionDestroyed{false};
    std::condition_variable m_condition;
    std::chrono::milliseconds m_sessionWait;
};

} // namespace calls::transport
