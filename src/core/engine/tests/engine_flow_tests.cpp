#include "engine_fakes.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <stdexcept>

namespace {

using namespace calls;
using namespace calls::engine_test;
using calls::common::TaskExecutor;
using calls::common::TaskThread;

// The events the application would see, as lines, on the external queue.
class EventLog {
public:
    void attach(EventDispatcher& events)
    {
        events.subscribe<events::CallInitSuccess>(TaskThread::external, [this](const events::CallInitSuccess& e) {
            add("CallInitSuccess " + e.conversationId + " " + toString(e.selfKey));
        });
        events.subscribe<events::CallInitFailure>(TaskThread::external,
                                                  [this](const events::CallInitFailure& e) { add("CallInitFailure " + e.text); });
        events.subscribe<events::CallParamsSuccess>(
            TaskThread::external, [this](const events::CallParamsSuccess& e) { add("CallParamsSuccess " + e.conversationId); });
        events.subscribe<events::JoinLinkChanged>(
            TaskThread::external, [this](const events::JoinLinkChanged& e) { add("JoinLinkChanged " + e.link.value_or("-")); });
        events.subscribe<events::ConcurrentCall>(TaskThread::external, [this](const events::ConcurrentCall& e) {
            add("ConcurrentCall " + e.concurrentCallId + " " + e.conversationParams);
        });
        events.subscribe<events::EndOfCall>(TaskThread::external, [this](const events::EndOfCall& e) {
            add("EndOfCall " +
                std::string(calls::meta::EnumTexts<signaling::HangupReason>::names[static_cast<std::size_t>(e.reason)]) + " " +
                e.reasonText.value_or("-") + " " + std::to_string(e.hangupSent));
        });
        events.subscribe<events::IncomingAccepted>(TaskThread::external,
                                                   [this](const events::IncomingAccepted&) { add("IncomingAccepted"); });
    }

    void add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
        m_changed.notify_all();
    }

    // Waits until `count` lines arrived; the lines so far.
    std::vector<std::string> waitFor(std::size_t count, std::chrono::milliseconds bound = kBound)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, bound, [&] { return m_lines.size() >= count; });
        return m_lines;
    }

    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Every task queued on both queues before this call has run when it returns.
void drainQueues()
{
    drainInternalQueue();
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    TaskExecutor::getInstanceRef().post(TaskThread::external, [done] { done->set_value(); });
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
}

class EngineFlowTest : public ::testing::Test {
protected:
    EngineFlowTest()
    {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager));
        engine = std::make_shared<Engine>(SessionEngineResources{nullptr, manager, nullptr, nullptr, nullptr});
        engine->initDispatchers();
        events.attach(engine->eventDispatcher());
        engine->setAPI(api);
        FakePart2<Engine>::attach(*engine, transport, signaling);
        engine->initState(ApplicationConfig{}, FeatureConfig{});
    }
    ~EngineFlowTest() override
    {
        engine.reset();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    api::dozova::ConversationParams params(std::int64_t userId, std::string endpoint)
    {
        api::dozova::ConversationParams made;
        made.userId = userId;
        made.conversationId = "conv-7";
        made.endpoint = std_utils::URL(std::move(endpoint));
        made.iceServers.resize(2);
        return made;
    }

    void answer(std::size_t index, api::dozova::ConversationParams value)
    {
        std::lock_guard lock(api->mutex);
        api->promises.at(index).set_value(std::move(value));
    }

    foundation::execution::ExecutionContextManagerSPtr manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakeSignalingClient> signaling = std::make_shared<FakeSignalingClient>();
    std::shared_ptr<FakeCallsAPI> api = std::make_shared<FakeCallsAPI>();
    EventLog events;
    std::shared_ptr<Engine> engine;
};

TEST_F(EngineFlowTest, FastStartRunsTransportBeforeSignalingAndPublishes)
{
    engine->startFast("call-1", std::string_view("https://join/x"), "wss://127.0.0.1:9/ws?peerId=42", true, false);
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"CallInitSuccess call-1 1001", "JoinLinkChanged https://join/x"}));
    EXPECT_EQ(transport->journal.lines(), (std::vector<std::string>{"master", "run call-1 1001 ice 0 mic 1 cam 0", "noise 1"}));
    EXPECT_EQ(signaling->journal.lines(), std::vector<std::string>{"connect wss://127.0.0.1:9/ws?peerId=42 peer 42"});
    auto state = engine->lockStateShared();
    EXPECT_EQ(state->conversationId, "call-1");
    EXPECT_EQ(state->peerId, 42);
    EXPECT_TRUE(state->microphone);
}

TEST_F(EngineFlowTest, ConcurrentFastStartOnlyTellsTheApplication)
{
    engine->startFast("call-2", std::nullopt, "wss://h/ws?concurrent=1&external=1", true, true);
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"ConcurrentCall call-2 encoded wss://h/ws?concurrent=1&external=1"});
    drainQueues();
    EXPECT_EQ(events.lines().size(), 1u);
    EXPECT_TRUE(signaling->journal.lines().empty());

    // Without an external id there is nothing to hand over.
    DefaultLogCapture log;
    engine->startFast("call-3", std::nullopt, "wss://h/ws?concurrent=1", true, true);
    drainQueues();
    EXPECT_EQ(events.lines().size(), 1u);
    EXPECT_EQ(log.count("expected ConversationParams::externalId to be non-empty"), 1);
}

TEST_F(EngineFlowTest, RestFailureBecomesCallInitFailureWithItsText)
{
    engine->joinAsExternal("https://join/y", true, true);
    {
        std::lock_guard lock(api->mutex);
        ASSERT_EQ(api->calls, std::vector<std::string>{"join https://join/y video 1"});
        api->promises[0].set_exception(std::runtime_error("401: unauthorized"));
    }
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"CallInitFailure 401: unauthorized"});
    EXPECT_TRUE(transport->journal.lines().empty());
}

TEST_F(EngineFlowTest, ZeroUserIsAnInvalidId)
{
    engine->startAsExternal(false, std::nullopt, {}, true, true, false);
    answer(0, params(0, "wss://h/ws"));
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"CallInitFailure Invalid ID"});
    drainQueues();
    EXPECT_TRUE(signaling->journal.lines().empty());
}

TEST_F(EngineFlowTest, CreateStartsSignalingOnly)
{
    engine->createAsExternal(std::nullopt);
    answer(0, params(0, "wss://h/ws"));
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"CallParamsSuccess conv-7"});
    drainQueues();
    EXPECT_EQ(events.lines().size(), 1u);
    EXPECT_EQ(api->calls, std::vector<std::string>{"start  video 0 link 1 admin 0 ids 0"});
    EXPECT_TRUE(transport->journal.lines().empty());
    EXPECT_EQ(signaling->journal.lines().size(), 1u);
}

TEST_F(EngineFlowTest, IncomingCallWaitsForAcceptThenAppliesTheOffer)
{
    DefaultLogCapture log;
    engine->handleIncomingCall("conv-7", std::nullopt, true, false, false);
    answer(0, params(2002, "wss://h/ws"));
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"CallInitSuccess conv-7 2002", "JoinLinkChanged -"}));
    EXPECT_TRUE(transport->journal.lines().empty());

    // The caller's offer arrives while the call rings.
    signaling::TransmittedData offer;
    offer.participantId = 1001;
    offer.participantType = signaling::IdType::USER;
    offer.data.sdp = signaling::SessionDescription{"v=0 offer", "offer", std::nullopt};
    engine->post([this, offer] { engine->onTransmittedData(offer); });
    drainQueues();
    EXPECT_EQ(log.count("The offer was received while transport is not running. Handling is delayed."), 1);

    engine->acceptIncomingCall(true, false);
    drainQueues();
    EXPECT_EQ(transport->journal.lines(),
              (std::vector<std::string>{"run conv-7 2002 ice 2 mic 1 cam 0", "noise 1", "offer 1001 v=0 offer"}));
    // No signaling link in this test: the command cannot go out.
    EXPECT_EQ(log.count("failed: signaling not initialized"), 1);
    EXPECT_EQ(engine->lockStateShared()->participantRequests, 1);

    engine->acceptIncomingCall(true, false);
    EXPECT_EQ(log.count("Command to accept an incoming call has being sent, ignore"), 1);

    engine->onAcceptCallResponse();
    EXPECT_EQ(events.waitFor(3).back(), "IncomingAccepted");
    EXPECT_TRUE(engine->lockStateShared()->selfAccepted);
    engine->onAcceptCallResponse();
    EXPECT_EQ(log.count("Duplicate notification, incoming call is already accepted, ignore"), 1);
}

TEST_F(EngineFlowTest, HangupWithoutAnswerEndsOnceWithinASecond)
{
    const auto started = std::chrono::steady_clock::now();
    engine->endCall(signaling::HangupReason::HUNGUP, std::string("bye"), {}, true);
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"EndOfCall HUNGUP bye 0"});
    // The fallback is a delayed task, not a wait on the caller's thread.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    engine->endCall(signaling::HangupReason::FAILED, std::nullopt, {}, true);
    engine->endCall(signaling::HangupReason::FAILED, std::nullopt, {}, false);
    drainQueues();
    EXPECT_EQ(events.lines().size(), 1u);
}

TEST_F(EngineFlowTest, HangupOnTheInternalQueueDoesNotBlockIt)
{
    std::promise<std::chrono::steady_clock::duration> took;
    engine->post([this, &took] {
        const auto started = std::chrono::steady_clock::now();
        engine->endCall(signaling::HangupReason::HUNGUP, std::nullopt, {}, true);
        took.set_value(std::chrono::steady_clock::now() - started);
    });
    auto result = took.get_future();
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_LT(result.get(), 500ms);
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"EndOfCall HUNGUP - 0"});
}

TEST_F(EngineFlowTest, LocalEndStopsBothBeforeTheEvent)
{
    engine->endCall(signaling::HangupReason::KILLED, std::string("gone"), transport::errors::server::Ws::ConversationNotFound,
                    false);
    EXPECT_EQ(signaling->journal.lines(), (std::vector<std::string>{"stop", "join"}));
    EXPECT_EQ(transport->journal.lines(), std::vector<std::string>{"transport stop"});
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"EndOfCall KILLED gone 0"});
}

TEST_F(EngineFlowTest, EndWithoutSignalingKeepsTheCall)
{
    DefaultLogCapture log;
    FakePart2<Engine>::attach(*engine, transport, nullptr);
    engine->endCall(signaling::HangupReason::HUNGUP, std::nullopt, {}, false);
    EXPECT_EQ(log.count("Signaling must be initialized"), 1);
    FakePart2<Engine>::attach(*engine, transport, signaling);
    engine->endCall(signaling::HangupReason::HUNGUP, std::nullopt, {}, false);
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"EndOfCall HUNGUP - 0"});
}

TEST_F(EngineFlowTest, TransmittedDataReachesTheTransport)
{
    DefaultLogCapture log;
    auto data = [](std::optional<std::string> type) {
        signaling::TransmittedData message;
        message.participantId = 5;
        message.participantType = signaling::IdType::USER;
        if (type)
            message.data.sdp = signaling::SessionDescription{"sdp-" + *type, *type, std::nullopt};
        return message;
    };
    // Answers are never delayed.
    engine->onTransmittedData(data("answer"));
    // An offer while the call is on hold and the transport does not run is dropped.
    engine->lockState()->onHold = true;
    engine->onTransmittedData(data("offer"));
    EXPECT_FALSE(FakePart2<Engine>::hasDelayedOffer(*engine));
    transport->running = true;
    engine->onTransmittedData(data("offer"));
    engine->onTransmittedData(data("pranswer"));
    auto candidates = data(std::nullopt);
    candidates.data.candidate = signaling::IceCandidate{"candidate:1", "0", 0};
    candidates.data.candidatesRemoved = std::vector<signaling::IceCandidate>{{"candidate:2", "0", 0}, {"", "0", 0}};
    engine->onTransmittedData(candidates);
    EXPECT_EQ(transport->journal.lines(),
              (std::vector<std::string>{"answer 5 sdp-answer", "offer 5 sdp-offer", "candidate 5 candidate:1", "remove 5 1"}));
    EXPECT_EQ(log.count("body.type == \"offer\" || body.type == \"answer\""), 1);
}

} // namespace
