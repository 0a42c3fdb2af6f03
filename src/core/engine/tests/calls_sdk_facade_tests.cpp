#include "core/engine/calls_sdk_facade.h"

#include "calls_sdk_fakes.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace calls;
using namespace calls::engine_test;
using calls::common::TaskExecutor;
using calls::common::TaskThread;

using Facade = BasicCallsSDK<FacadeEnv>;
using Signaling = Facade::SignalingConfig;

// Lines of the events that reached the external queue.
class Received {
public:
    void add(std::string line)
    {
        m_lines.add(std::move(line));
        const auto id = std::this_thread::get_id();
        std::lock_guard lock(m_mutex);
        m_threads.push_back(id);
    }
    std::vector<std::string> waitFor(std::size_t count) { return m_lines.waitForLines(count, kBound); }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    Journal m_lines;
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

class CallsSdkFacadeTest : public ::testing::Test {
protected:
    CallsSdkFacadeTest()
    {
        attached() = &m_attached;
        CallsSDK::createCommonExecutor(m_manager);
        m_sdk = std::make_unique<Facade>(SessionEngineResources{nullptr, m_manager, nullptr, nullptr, nullptr});
    }
    ~CallsSdkFacadeTest() override
    {
        m_sdk.reset();
        CallsSDK::releaseCommonExecutor();
        TaskExecutor::resetInstance();
        attached() = nullptr;
    }

    // Starts the core on the test's thread with both configurations.
    void initNow() { m_sdk->init(m_api, Signaling{"1.2.3"}, 7, FeatureConfig{}); }

    // Runs initAsync and waits for its callback; the callback's thread.
    std::thread::id initAsync(std::shared_ptr<FakeCallsAPI> api, Signaling config)
    {
        std::promise<std::thread::id> done;
        auto future = done.get_future();
        m_sdk->initAsync(std::move(api), config, 7, FeatureConfig{}, [&done] { done.set_value(std::this_thread::get_id()); });
        EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
        return future.get();
    }

    foundation::execution::ExecutionContextManagerSPtr m_manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    Attached m_attached;
    std::shared_ptr<FakeCallsAPI> m_api = std::make_shared<FakeCallsAPI>();
    std::unique_ptr<Facade> m_sdk;
};

TEST_F(CallsSdkFacadeTest, InitAsyncStartsTheEngineOnItsThreadAsADesktopClientThenCallsBack)
{
    DefaultLogCapture log;
    const auto callbackThread = initAsync(m_api, Signaling{"4.5.6", "WEB", true});

    EXPECT_NE(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(m_attached.steps.lines(),
              (std::vector<std::string>{"subscribeJsonMessages", "signaling DESKTOP 4.5.6 1", "transport 7"}));
    ASSERT_TRUE(m_sdk->impl()->state());
    EXPECT_TRUE(m_sdk->impl()->state()->initialised);
    EXPECT_EQ(m_sdk->impl()->transport(), m_attached.transport);
    EXPECT_EQ(log.count("Initializing Calls SDK"), 1u);
    EXPECT_EQ(log.count("Current process mask: "), 1u);
    EXPECT_EQ(log.count("Transport must be initialized to make a call"), 0u);
}

TEST_F(CallsSdkFacadeTest, WithoutAnApiObjectNothingStartsButTheCallbackStillRuns)
{
    DefaultLogCapture log;
    initAsync(nullptr, Signaling{"1"});

    EXPECT_EQ(log.count("Initializing Calls SDK Failure: no CallsAPI"), 1u);
    EXPECT_EQ(log.count("Initializing Calls SDK\n"), 0u);
    EXPECT_TRUE(m_attached.steps.lines().empty());
    EXPECT_FALSE(m_sdk->impl()->state());
}

TEST_F(CallsSdkFacadeTest, SignalingWithoutTransportIsIgnoredAndLeavesARestOnlyCore)
{
    DefaultLogCapture log;
    m_sdk->init(m_api, Signaling{"1"}, std::nullopt, FeatureConfig{});

    EXPECT_EQ(m_attached.steps.lines(), std::vector<std::string>{"subscribeJsonMessages"});
    EXPECT_FALSE(m_sdk->impl()->signalingClient());
    EXPECT_EQ(log.count("Transport must be initialized to make a call"), 1u);
}

TEST_F(CallsSdkFacadeTest, AStartReachesTheRestFlowAndItsFailureReachesSubscribersOnTheExternalQueue)
{
    initNow();
    Received received;
    m_sdk->subscribe<events::CallInitFailure>([&](const events::CallInitFailure& e) { received.add("failure " + e.text); });

    DefaultLogCapture log;
    m_sdk->startAsExternal(false, std::string_view("payload"), {"2002"}, true, false, false);
    {
        std::lock_guard lock(m_api->mutex);
        ASSERT_EQ(m_api->calls, std::vector<std::string>{"start  video 0 link 0 admin 0 ids 1"});
        m_api->promises[0].set_exception(std::runtime_error("503: unavailable"));
    }

    EXPECT_EQ(received.waitFor(1), std::vector<std::string>{"failure 503: unavailable"});
    EXPECT_EQ(log.count("User starts the call as external user; microphone=ON, camera=OFF"), 1u);
    // The external queue is a strand of the pool, never the caller's thread.
    EXPECT_NE(received.threads().at(0), std::this_thread::get_id());
}

TEST_F(CallsSdkFacadeTest, HangingUpEndsTheCallThroughTheEngineAndNamesTheReason)
{
    initNow();
    Received received;
    m_sdk->subscribe<events::EndOfCall>([&](const events::EndOfCall& e) {
        received.add("end " + std::string(facade_detail::hangupReasonName(e.reason)));
    });

    DefaultLogCapture log;
    m_sdk->hangup(signaling::HangupReason::HUNGUP);
    EXPECT_EQ(received.waitFor(1), std::vector<std::string>{"end HUNGUP"});
    EXPECT_EQ(log.count("User hangs up; reason=HUNGUP"), 1u);
    // The end is one: a second hang-up is logged and changes nothing.
    m_sdk->hangup(static_cast<signaling::HangupReason>(20));
    EXPECT_EQ(log.count("User hangs up; reason=UNKNOWN"), 1u);
}

TEST_F(CallsSdkFacadeTest, IncomingCallsAreHandedOnWithoutTheAcceptFlag)
{
    initNow();
    DefaultLogCapture log;
    m_sdk->handleIncomingCall("conv-1", std::optional<std::string>("params"), true, false);
    m_sdk->handleConcurrentIncomingCall("conv-2", "params", true, true);
    {
        std::lock_guard lock(m_api->mutex);
        EXPECT_EQ(m_api->calls, (std::vector<std::string>{"incoming conv-1", "concurrent conv-2"}));
    }
    EXPECT_EQ(log.count("Handling the incoming call"), 1u);
    EXPECT_EQ(log.count("Handling the concurrent incoming call"), 1u);
}

TEST_F(CallsSdkFacadeTest, DeinitDropsTheEngineOnItsThreadOnceAndOnlyOnce)
{
    initNow();
    const std::weak_ptr<Facade::Impl> engine = m_sdk->impl();
    std::promise<bool> done;
    m_sdk->deinitAsync([&] { done.set_value(engine.expired()); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(future.get());
    EXPECT_FALSE(m_sdk->impl());

    // Nothing is left to stop: the callback is dropped at once, not run.
    auto sentinel = std::make_shared<int>(0);
    m_sdk->deinitAsync([sentinel] { *sentinel = 1; });
    EXPECT_EQ(sentinel.use_count(), 1);
    EXPECT_EQ(*sentinel, 0);
}

TEST_F(CallsSdkFacadeTest, AFacadeDestroyedWithoutDeinitDestroysItsEngineThere)
{
    initNow();
    const std::weak_ptr<Facade::Impl> engine = m_sdk->impl();
    m_sdk.reset();
    EXPECT_TRUE(engine.expired());
}

TEST(CallsSdkFacadeTexts, ParticipantsAddedAndReasonNames)
{
    EXPECT_EQ(facade_detail::addParticipantsLine({"77"}), "User calls USER #77");
    EXPECT_EQ(facade_detail::addParticipantsLine({}), "User calls 0 USERs");
    EXPECT_EQ(facade_detail::addParticipantsLine({"1", "2"}), "User calls 2 USERs");
    EXPECT_EQ(facade_detail::hangupReasonName(signaling::HangupReason::OBSOLETE_CLIENT), "OBSOLETE_CLIENT");
    EXPECT_EQ(facade_detail::hangupReasonName(signaling::HangupReason::UNKNOWN), "UNKNOWN");
    EXPECT_EQ(facade_detail::hangupReasonName(static_cast<signaling::HangupReason>(17)), "UNKNOWN");
}

TEST(CallsSdkFacadeExecutor, ANullManagerIsReportedAndMakesNoExecutor)
{
    DefaultLogCapture log;
    CallsSDK::createCommonExecutor(nullptr);
    EXPECT_EQ(log.count("bad execution context manager"), 1u);
    // A real one can still be made afterwards: the null one left nothing behind. The manager
    // outlives the executor, as the service's does.
    const auto manager = std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    CallsSDK::createCommonExecutor(manager);
    std::promise<void> ran;
    TaskExecutor::getInstanceRef().post(TaskThread::internal, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(kBound), std::future_status::ready);
    CallsSDK::releaseCommonExecutor();
    TaskExecutor::resetInstance();
}

} // namespace
