#include <gtest/gtest.h>

#include <QSignalSpy>

#include "sdk_fakes.h"

namespace {

using namespace sdk_testing;
using calls::signaling::HangupReason;

// The calls builder behind the real facade and call controller, over the fake core.
class CallsBuilderTest : public ::testing::Test {
protected:
    SDK::CallConnectionTicket create(const std::string& peer = "p1")
    {
        return env.facade->createCall(env.accountKey, env.contracts, SdkEnvironment::oneToOne(peer), {});
    }

    SDK::CallConnectionTicket incoming(const QString& callId)
    {
        return env.facade->handleIncomingCall(env.accountKey, env.contracts, SDK::IncomingConnectionInfo{callId, std::nullopt},
                                              {});
    }

    // Makes the in-flight incoming call of `adaptor` warm.
    static void connectIncoming(FakeCallsAdaptor* adaptor, const QString& callId)
    {
        adaptor->initialised();
        Q_EMIT adaptor->gotCallConnected(callId);
    }

    int m_argc = 1;
    char m_name[20] = "sdk_facade_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    SdkEnvironment env;
    ConnectionLog log{*env.facade};
};

TEST_F(CallsBuilderTest, ConnectionsArePreparedOneAtATimeInTicketOrder)
{
    const auto first = create("p1");
    const auto second = create("p2");
    const auto third = create("p3");
    ASSERT_EQ(env.api->adaptors.size(), 3u);
    EXPECT_LT(first.value(), second.value());
    EXPECT_LT(second.value(), third.value());
    EXPECT_EQ(env.api->adaptors[0]->actions, std::vector<std::string>{"init"}) << "started before its ticket came back";
    EXPECT_TRUE(env.api->adaptors[1]->actions.empty());
    EXPECT_TRUE(env.api->adaptors[2]->actions.empty());

    env.api->adaptors[0]->initialised();
    env.api->adaptors[0]->callStarted(QStringLiteral("c1"));
    EXPECT_EQ(env.api->adaptors[1]->actions, std::vector<std::string>{"init"}) << "the next starts once the first is warm";
    EXPECT_TRUE(env.api->adaptors[2]->actions.empty());

    Q_EMIT env.api->adaptors[1]->gotCallTokenEmptyError();
    EXPECT_EQ(env.api->adaptors[2]->actions, std::vector<std::string>{"init"}) << "or gone";
    EXPECT_EQ(log.entries, (std::vector<std::string>{ConnectionLog::ready(first), ConnectionLog::error(second, "CALL_TOKEN")}));
}

TEST_F(CallsBuilderTest, AnIncomingCallThatIsWarmIsRefusedFromTheEventLoop)
{
    const auto first = incoming(QStringLiteral("c9"));
    connectIncoming(env.api->last(), QStringLiteral("c9"));
    const std::size_t adaptors = env.api->adaptors.size();

    const auto refused = incoming(QStringLiteral("c9"));
    EXPECT_TRUE(refused.isValid());
    EXPECT_NE(refused, first);
    EXPECT_EQ(env.api->adaptors.size(), adaptors) << "no connector is made";
    EXPECT_EQ(log.entries, std::vector<std::string>{ConnectionLog::ready(first)}) << "the caller holds the ticket first";
    QCoreApplication::processEvents();
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{ConnectionLog::ready(first), ConnectionLog::error(refused, "CONCURRENT_CALL")}));
}

TEST_F(CallsBuilderTest, AnIncomingCallForAnActiveCallIsRefused)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    log.entries.clear();
    const auto refused = incoming(QStringLiteral("c1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.entries, std::vector<std::string>{ConnectionLog::error(refused, "CONCURRENT_CALL")});
}

TEST_F(CallsBuilderTest, CancellingAColdConnection)
{
    create("p1");
    const auto coldOutgoing = create("p2");
    const auto coldIncoming = incoming(QStringLiteral("c5"));
    env.facade->hangup(true, HangupReason::CANCELED, 1, coldOutgoing);
    EXPECT_TRUE(env.api->restHangups.empty()) << "an outgoing call that never started needs no hang-up";
    env.facade->hangup(true, HangupReason::REJECTED, 1, coldIncoming);
    EXPECT_EQ(env.api->restHangups, std::vector<std::string>{"c5:6"}) << "an incoming call is declined all the same";
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{ConnectionLog::error(coldOutgoing, "CANCELED"),
                                        ConnectionLog::error(coldIncoming, "CANCELED")}));
}

TEST_F(CallsBuilderTest, CancellingTheInFlightConnectionWithoutSignaling)
{
    env.contracts->holdResolution = true;
    const auto joining =
        env.facade->joinCall(env.accountKey, env.contracts, SDK::JoinCallLinkConnectionInfo{QStringLiteral("L")}, {});
    env.contracts->holdResolution = false;
    const auto next = create("p2");
    FakeCallsAdaptor* nextAdaptor = env.api->last();
    EXPECT_TRUE(nextAdaptor->actions.empty());
    env.facade->hangup(true, HangupReason::CANCELED, 1, joining);
    EXPECT_EQ(log.entries, std::vector<std::string>{ConnectionLog::error(joining, "CANCELED")});
    EXPECT_EQ(nextAdaptor->actions, std::vector<std::string>{"init"}) << "the next connection starts";
    EXPECT_TRUE(next.isValid());
}

TEST_F(CallsBuilderTest, CancellingTheInFlightConnectionWithSignalingEndsItGracefully)
{
    AssertCapture reports;
    const auto outgoing = create("p1");
    FakeCallsAdaptor* adaptor = env.api->last();
    const auto next = create("p2");
    env.facade->hangup(true, HangupReason::HUNGUP, 1, outgoing);
    EXPECT_TRUE(log.entries.empty()) << "terminating, no signal";
    EXPECT_EQ(env.api->last()->actions, std::vector<std::string>{"init"}) << "the next connection starts at once";

    adaptor->initialised();
    adaptor->actions.clear();
    adaptor->callStarted(QStringLiteral("c1"));
    EXPECT_EQ(adaptor->actions, std::vector<std::string>{"hangup(3)"});
    EXPECT_EQ(reports.count("unexpected gotReady() signal"), 1);
    EXPECT_TRUE(log.entries.empty());
    Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{HangupReason::HUNGUP, std::nullopt, true});
    Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{HangupReason::HUNGUP, std::nullopt, true});
    EXPECT_EQ(log.entries, std::vector<std::string>{ConnectionLog::error(outgoing, "HUNGUP")}) << "forwarded once";
    EXPECT_TRUE(next.isValid());
}

TEST_F(CallsBuilderTest, CancellingAWarmConnectionHangsItUpOnceAndWaits)
{
    const auto warm = incoming(QStringLiteral("c3"));
    FakeCallsAdaptor* adaptor = env.api->last();
    connectIncoming(adaptor, QStringLiteral("c3"));
    adaptor->actions.clear();
    env.facade->hangup(true, HangupReason::BUSY, 1, warm);
    env.facade->hangup(true, HangupReason::BUSY, 1, warm);
    EXPECT_EQ(adaptor->actions, std::vector<std::string>{"hangup(6)"});
    EXPECT_EQ(env.api->restHangups, std::vector<std::string>{"c3:1"}) << "and the backup hang-up, once";
    env.facade->runConnection(warm);
    EXPECT_TRUE(std::find(adaptor->actions.begin(), adaptor->actions.end(), "accept") == adaptor->actions.end())
        << "a terminating connection is not run";
    Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{HangupReason::BUSY, std::nullopt, true});
    EXPECT_EQ(log.entries, (std::vector<std::string>{ConnectionLog::ready(warm), ConnectionLog::error(warm, "CANCELED")}));
}

TEST_F(CallsBuilderTest, ABackupHangupPrefersTheHost)
{
    env.contracts->withHanguper = true;
    const auto warm = incoming(QStringLiteral("c3"));
    connectIncoming(env.api->last(), QStringLiteral("c3"));
    env.facade->hangup(true, HangupReason::CALL_TIMEOUT, 1, warm);
    EXPECT_EQ(env.contracts->journal.rips, std::vector<std::string>{"c3:9"}) << "the reason goes unconverted";
    EXPECT_TRUE(env.api->restHangups.empty());
}

TEST_F(CallsBuilderTest, AConcurrentCallTakesOverAWarmIncomingCall)
{
    const auto warmIncoming = incoming(QStringLiteral("c5"));
    FakeCallsAdaptor* incomingAdaptor = env.api->last();
    connectIncoming(incomingAdaptor, QStringLiteral("c5"));
    const auto outgoing = create("p1");
    FakeCallsAdaptor* creatorAdaptor = env.api->last();
    const auto cold = create("p2");
    FakeCallsAdaptor* coldAdaptor = env.api->last();
    log.entries.clear();

    Q_EMIT creatorAdaptor->gotConcurrentCall(QStringLiteral("c5"), QStringLiteral("params"));
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{ConnectionLog::error(warmIncoming, "CONCURRENT_CALL"), ConnectionLog::ready(outgoing)}));
    EXPECT_EQ(coldAdaptor->actions, std::vector<std::string>{"init"}) << "the next connection starts";

    // The outgoing call's ticket now stands for the incoming call.
    incomingAdaptor->actions.clear();
    env.facade->runConnection(outgoing);
    EXPECT_EQ(incomingAdaptor->actions, std::vector<std::string>{"accept"});
    incomingAdaptor->callId = QStringLiteral("c5");
    Q_EMIT incomingAdaptor->gotIncomingAccepted();
    EXPECT_EQ(log.entries.back(), "start #" + std::to_string(outgoing.value()) + " c5");
    EXPECT_TRUE(cold.isValid());
}

TEST_F(CallsBuilderTest, AConcurrentCallWithoutTargetBecomesAConcurrentIncomingHandler)
{
    const auto outgoing = create("p1");
    FakeCallsAdaptor* creatorAdaptor = env.api->last();
    const auto coldSameCall = incoming(QStringLiteral("c6"));
    log.entries.clear();

    Q_EMIT creatorAdaptor->gotConcurrentCall(QStringLiteral("c6"), QStringLiteral("params"));
    EXPECT_EQ(log.entries, std::vector<std::string>{ConnectionLog::error(coldSameCall, "CONCURRENT_CALL")});
    FakeCallsAdaptor* handlerAdaptor = env.api->last();
    ASSERT_NE(handlerAdaptor, creatorAdaptor);
    EXPECT_EQ(handlerAdaptor->actions, std::vector<std::string>{"init"}) << "already started";
    handlerAdaptor->initialised();
    const auto* flow = std::get_if<qcalls::HandleConcurrentIncomingCallFlow>(&*handlerAdaptor->flow);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->concurrentCallId, QStringLiteral("c6"));
    EXPECT_EQ(flow->conversationParams, QStringLiteral("params"));
    Q_EMIT handlerAdaptor->gotCallConnected(QStringLiteral("c6"));
    EXPECT_EQ(log.entries.back(), ConnectionLog::ready(outgoing)) << "under the outgoing call's ticket";
}

TEST_F(CallsBuilderTest, AConcurrentCallForAnActiveCallGivesTheOutgoingOneUp)
{
    env.connectOutgoingCall(QStringLiteral("c1"));
    const auto outgoing = create("p2");
    log.entries.clear();
    Q_EMIT env.api->last()->gotConcurrentCall(QStringLiteral("c1"), QString());
    EXPECT_EQ(log.entries, std::vector<std::string>{ConnectionLog::error(outgoing, "CONCURRENT_CALL")});
}

TEST_F(CallsBuilderTest, SuccessIsAnnouncedOnceAndTheModelHandedOutOnce)
{
    AssertCapture reports;
    const auto ticket = env.connectOutgoingCall(QStringLiteral("c1"));
    FakeCallsAdaptor* adaptor = env.api->last();
    // A second success of the same connection finds it gone from the builder.
    env.facade->runConnection(ticket);
    EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "start #" + std::to_string(ticket.value()) + " c1"), 1);
    Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{HangupReason::HUNGUP, std::nullopt, true});
    EXPECT_EQ(
        std::count_if(log.entries.begin(), log.entries.end(), [](const std::string& e) { return e.rfind("error", 0) == 0; }), 0)
        << "a call handed out is no connection any more";
    EXPECT_EQ(reports.count("CallModel doesn't exist for the requested ticket"), 0);
}

TEST_F(CallsBuilderTest, AStartForAnAccountWithoutRegistryGivesAnEmptyTicket)
{
    AssertCapture reports;
    const auto ticket =
        env.facade->createCall(account::AccountKey(QStringLiteral("{gone}")), env.contracts, SdkEnvironment::oneToOne(), {});
    EXPECT_FALSE(ticket.isValid());
    EXPECT_TRUE(env.api->adaptors.empty());
    EXPECT_EQ(reports.count("Call creation with a dead account"), 1);
}

TEST_F(CallsBuilderTest, DeinitDropsStartedConnectionsAndLeavesColdOnes)
{
    const auto warm = incoming(QStringLiteral("c2"));
    connectIncoming(env.api->last(), QStringLiteral("c2"));
    create("p1");
    FakeCallsAdaptor* inFlight = env.api->last();
    create("p2");
    FakeCallsAdaptor* cold = env.api->last();
    log.entries.clear();
    env.impl().deinit();
    EXPECT_TRUE(log.entries.empty()) << "no signal";
    inFlight->initialised();
    EXPECT_FALSE(inFlight->flow) << "a deinitialised connector does not start the chain";
    EXPECT_TRUE(cold->actions.empty());
    env.facade->runConnection(warm);
    EXPECT_TRUE(log.entries.empty());
}

} // namespace
