#include "engine_fakes.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

namespace {

using namespace calls;
using namespace calls::engine_test;
using calls::common::TaskExecutor;
using calls::common::TaskThread;

class EngineHandlerTest : public ::testing::Test {
protected:
    EngineHandlerTest()
    {
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager));
        engine = std::make_shared<Engine>(SessionEngineResources{nullptr, manager, nullptr, nullptr, nullptr});
        engine->initDispatchers();
        engine->eventDispatcher().subscribe<events::EndOfCall>(TaskThread::immediate, [this](const events::EndOfCall& e) {
            ends.add(std::to_string(static_cast<int>(e.reason)) + " " + e.reasonText.value_or("-") + " " +
                     std::to_string(e.hangupSent));
        });
        FakePart2<Engine>::attach(*engine, transport, signaling);
        engine->initState(ApplicationConfig{}, FeatureConfig{});
        auto state = engine->lockState();
        state->conversationId = "conv";
        state->selfKey = ParticipantKeyInternal{1, signaling::IdType::USER};
    }
    ~EngineHandlerTest() override
    {
        engine.reset();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    std::vector<std::string> updates() { return engine->lockStateShared()->updates; }

    foundation::execution::ExecutionContextManagerSPtr manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakeSignalingClient> signaling = std::make_shared<FakeSignalingClient>();
    std::shared_ptr<Engine> engine;
    Journal ends;
};

TEST_F(EngineHandlerTest, DirectTopologyQueuesTheOffersItNames)
{
    signaling::TopologyChanged message;
    message.topology = signaling::Topology::DIRECT;
    message.offerTo = std::vector<std::int64_t>{7, 8, 9};
    message.offerToTypes = std::vector<signaling::IdType>{signaling::IdType::USER, signaling::IdType::GROUP};
    engine->onTopologyChanged(message);
    EXPECT_EQ(updates(), std::vector<std::string>{"topology-changed"});
    EXPECT_EQ(FakePart2<Engine>::pendingPeerUpdates(*engine),
              (std::vector<ParticipantKeyInternal>{{7, signaling::IdType::USER}, {8, signaling::IdType::GROUP}}));
    EXPECT_EQ(transport->journal.lines(), std::vector<std::string>{"topology 1"});

    // In the waiting hall nothing is asked for, and the queued offers stay.
    engine->lockState()->inWaitingHall = true;
    message.offerTo = std::vector<std::int64_t>{10};
    engine->onTopologyChanged(message);
    EXPECT_EQ(FakePart2<Engine>::pendingPeerUpdates(*engine).size(), 2u);
    EXPECT_EQ(transport->journal.lines().back(), "topology 0");
}

TEST_F(EngineHandlerTest, ReallocResetsTheNamedConnection)
{
    engine->onReallocCon(signaling::ReallocCon{});
    signaling::ReallocCon consumer;
    consumer.target = signaling::ReallocTarget::CONSUMER;
    engine->onReallocCon(consumer);
    EXPECT_EQ(transport->journal.lines(), (std::vector<std::string>{"reset PRODUCER", "reset CONSUMER", "consumer offer"}));
}

TEST_F(EngineHandlerTest, JoinedAndAcceptedParticipantsGetAPeerUpdate)
{
    signaling::ParticipantJoined joined;
    joined.participant.id = 2002;
    joined.capabilities = "8001";
    engine->onParticipantJoined(joined);

    std::optional<events::AcceptedByOther> accepted;
    engine->eventDispatcher().subscribe<events::AcceptedByOther>(TaskThread::immediate,
                                                                 [&accepted](const events::AcceptedByOther& e) { accepted = e; });
    signaling::AcceptedCall call;
    call.participantId = 2002;
    call.participantType = signaling::IdType::USER;
    call.capabilities = "8001";
    engine->onAcceptedCall(call);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->conversationId, "conv");
    EXPECT_TRUE(accepted->supportAddParticipant);
    EXPECT_EQ(updates(), (std::vector<std::string>{"participant-joined", "accepted-call"}));
    EXPECT_EQ(transport->journal.lines(), (std::vector<std::string>{"peer update 2002 32769", "peer update 2002 32769"}));

    // Capabilities that are not hexadecimal are none.
    call.capabilities = "80x1";
    engine->onAcceptedCall(call);
    EXPECT_FALSE(accepted->supportAddParticipant);
    EXPECT_EQ(transport->journal.lines().back(), "peer update 2002 -");
}

TEST_F(EngineHandlerTest, OwnHangupEndsTheCallOtherRemovesThePeer)
{
    engine->lockState()->participants = 1;
    signaling::Hungup other;
    other.participantId = 1;
    other.participantType = signaling::IdType::USER;
    other.deviceIdx = 1;
    other.reason = signaling::HangupReason::HUNGUP;
    engine->onHungup(other);
    EXPECT_EQ(updates(), std::vector<std::string>{"hungup"});
    EXPECT_EQ(transport->journal.lines(), (std::vector<std::string>{"master", "reset peer 1"}));
    EXPECT_TRUE(ends.lines().empty());

    signaling::Hungup self = other;
    self.deviceIdx.reset();
    self.reason = signaling::HangupReason::REMOVED;
    self.explanationHtml = "removed by admin";
    engine->onHungup(self);
    EXPECT_EQ(updates().size(), 1u);
    // The hang-up command cannot go out here; its fallback ends the call a second later.
    EXPECT_EQ(ends.waitForLines(1), std::vector<std::string>{"8 removed by admin 0"});
}

TEST_F(EngineHandlerTest, ServerErrorsEndTheCallAsTheTableSays)
{
    engine->lockState()->connectionConfirmed = true;
    engine->onCallEndingError(signaling::ParticipantNotFound{});
    engine->onCallEndingError(signaling::IllegalParticipantState{});
    EXPECT_TRUE(ends.lines().empty());
    engine->onCallEndingError(signaling::ConversationNotFound{});
    EXPECT_EQ(ends.lines(), std::vector<std::string>{"12 - 0"});
    EXPECT_EQ(signaling->journal.lines(), (std::vector<std::string>{"stop", "join"}));
    // Once only.
    engine->onConversationEnded(signaling::ConversationEnded{});
    EXPECT_EQ(ends.lines().size(), 1u);
}

TEST_F(EngineHandlerTest, EndingErrorsTable)
{
    using engine_detail::endingErrorOf;
    using signaling::HangupReason;
    using Ws = transport::errors::server::Ws;
    static_assert(endingErrorOf<signaling::InvalidToken>().reason == HangupReason::FAILED);
    static_assert(endingErrorOf<signaling::ServiceUnavailable>().error == Ws::ServiceUnavailable);
    static_assert(!endingErrorOf<signaling::IllegalConversationState>().unlessConfirmed);
    static_assert(endingErrorOf<signaling::IllegalParticipantState>().unlessConfirmed);
    static_assert(!endingErrorOf<signaling::ConversationNotFound>().sendHangup);
    SUCCEED();
}

TEST_F(EngineHandlerTest, ServerAnswersReachTheTransport)
{
    signaling::ConsumerAnswered answered;
    answered.description = "v=c";
    engine->onConsumerAnswered(answered);
    signaling::ProducerUpdated updated;
    updated.description = "v=p";
    updated.sessionId = "s1";
    engine->onProducerUpdated(updated);
    engine->onSettingsUpdate(signaling::SettingsUpdate{});
    EXPECT_EQ(transport->journal.lines(), (std::vector<std::string>{"consumer answer v=c", "producer offer v=p s1", "settings"}));
}

TEST_F(EngineHandlerTest, TransportHandlersNeedATransport)
{
    DefaultLogCapture log;
    FakePart2<Engine>::attach(*engine, nullptr, signaling);
    engine->onTopologyChanged(signaling::TopologyChanged{});
    engine->onHungup(signaling::Hungup{});
    EXPECT_EQ(log.count("Transport must be initialized"), 2);
    EXPECT_TRUE(updates().empty());
}

} // namespace
