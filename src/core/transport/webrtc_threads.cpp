#include "core/transport/webrtc_threads.h"

#include "foundation/assert.h"

#include <rtc_base/null_socket_server.h>
#include <rtc_base/physical_socket_server.h>
#include <rtc_base/thread.h>
#include <spdlog/spdlog.h>

namespace calls::transport {

WebRTCThreads::WebRTCThreads()
    : WebRTCThreads(kSessionWait)
{
}

WebRTCThreads::WebRTCThreads(std::chrono::milliseconds sessionWait)
    : m_sessionWait(sessionWait)
{
    spdlog::info("Creating WebRTC threads...");
    m_networkThread = std::make_unique<rtc::Thread>(std::make_unique<rtc::PhysicalSocketServer>());
    m_workerThread = std::make_unique<rtc::Thread>(std::make_unique<rtc::NullSocketServer>());
    m_signalingThread = std::make_unique<rtc::Thread>(std::make_unique<rtc::NullSocketServer>());
    m_networkThread->SetName("webrtcNetworkThread", nullptr);
    m_workerThread->SetName("webrtcWorkerThread", nullptr);
    m_signalingThread->SetName("webrtcSignalingThread", nullptr);
    m_networkThread->Start();
    m_workerThread->Start();
    m_signalingThread->Start();
}

WebRTCThreads::~WebRTCThreads()
{
    spdlog::info("Destroying WebRTC threads...");
    if (!waitForSessionDestroyed(m_sessionWait)) {
        spdlog::critical("Destroying WebRTC threads... timeout");
        CALLS_ASSERT(false);
    }
    spdlog::info("Destroying WebRTC threads... done");
    // Deleting a thread stops and joins it; the members go signaling, worker, network.
}

void WebRTCThreads::notifySessionDestroyed()
{
    {
        std::lock_guard lock(m_mutex);
        m_sessionDestroyed = true;
    }
    m_condition.notify_one();
}

bool WebRTCThreads::waitForSessionDestroyed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_condition.wait_for(lock, timeout, [this] { return m_sessionDestroyed.load(); });
}

} // namespace calls::transport
