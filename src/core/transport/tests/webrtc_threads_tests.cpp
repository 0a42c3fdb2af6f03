#include "core/transport/webrtc_threads.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <rtc_base/thread.h>

#include <chrono>
#include <future>
#include <thread>

using calls::transport::WebRTCThreads;
using namespace std::chrono_literals;

namespace {

std::string threadName(rtc::Thread* thread)
{
    return thread->BlockingCall([thread] { return thread->name(); });
}

} // namespace

TEST(WebRTCThreadsTest, ThreeNamedRunningThreads)
{
    WebRTCThreads threads;
    EXPECT_EQ(threadName(threads.networkThread()), "webrtcNetworkThread");
    EXPECT_EQ(threadName(threads.workerThread()), "webrtcWorkerThread");
    EXPECT_EQ(threadName(threads.signalingThread()), "webrtcSignalingThread");
    EXPECT_NE(threads.networkThread()->socketserver(), threads.signalingThread()->socketserver());
    EXPECT_TRUE(threads.signalingThread()->BlockingCall([&] { return threads.signalingThread()->IsCurrent(); }));
    threads.notifySessionDestroyed();
}

TEST(WebRTCThreadsTest, AGoneSessionLetsTheThreadsStopAtOnce)
{
    DefaultLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    {
        WebRTCThreads threads;
        threads.notifySessionDestroyed();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const auto text = log.text();
    EXPECT_NE(text.find("Destroying WebRTC threads...\n"), std::string::npos);
    EXPECT_NE(text.find("Destroying WebRTC threads... done"), std::string::npos);
    EXPECT_EQ(text.find("timeout"), std::string::npos);
}

TEST(WebRTCThreadsTest, WithoutASessionTheWaitRunsOutAndTheThreadsStopAllTheSame)
{
    DefaultLogCapture log;
    {
        WebRTCThreads threads(200ms);
    }
    const auto text = log.text();
    const auto waiting = text.find("Destroying WebRTC threads...\n");
    const auto timeout = text.find("critical Destroying WebRTC threads... timeout");
    const auto report = text.find("(false)");
    const auto done = text.find("Destroying WebRTC threads... done");
    ASSERT_NE(waiting, std::string::npos) << text;
    ASSERT_NE(timeout, std::string::npos) << text;
    ASSERT_NE(report, std::string::npos) << text;
    ASSERT_NE(done, std::string::npos) << text;
    EXPECT_LT(waiting, timeout);
    EXPECT_LT(timeout, report);
    EXPECT_LT(report, done);
}

TEST(WebRTCThreadsTest, ANotificationWakesAWaiter)
{
    WebRTCThreads threads(1ms);
    auto waiter = std::async(std::launch::async, [&] { return threads.waitForSessionDestroyed(10s); });
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    threads.notifySessionDestroyed();
    EXPECT_TRUE(waiter.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(threads.waitForSessionDestroyed(0ms));
}
