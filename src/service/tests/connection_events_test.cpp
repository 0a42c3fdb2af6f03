#include <gtest/gtest.h>

#include "call_requests.h"
#include "controller/call_errors.h"
#include "message_capture.h"

namespace {

using namespace ControllerFakes;
using Zired::SessionState;

TEST(CallErrors, NamesAndTranslationsOfEveryCode)
{
    struct Row {
        int code;
        const char* name;
        SDK::ApiErrorCode messenger;
        int postmortemCase;
    };
    const Row rows[] = {
        {0, "UNKNOWN", 503, -1},
        {1, "CANCELED", 406, 406},
        {6, "CALL_INIT_FAILURE", 504, 504},
        {9, "CALL_ALREADY_ENDED", 503, -1},
        {10, "CALL_ENDED", 410, 410},
        {11, "CALL_NOT_CHAT_PARTICIPANT", 489, 489},
        {12, "CALL_WAIT_FOR_ADMIN", 490, 490},
        {13, "CALL_PARTICIPANTS_LIMIT_EXCEEDED", 503, 491},
        {17, "REMOVED_BY_ADMINISTRATOR", 403, 403},
        {21, "ENTERED_FROM_ANOTHER_DEVICE", 483, 483},
        {22, "CALL_JOIN_TIMEOUT", 503, -1},
        {24, "HUNGUP", 503, -1},
        {25, "CONCURRENT_CALL", 503, -1},
        {26, "", 503, -1},
        {-1, "", 503, -1},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(Controllers::errorName(row.code), row.name) << row.code;
        EXPECT_EQ(Controllers::messengerErrorCode(row.code), row.messenger) << row.code;
        EXPECT_EQ(Controllers::postmortemCase(row.code), row.postmortemCase) << row.code;
    }
}

class ConnectionEventsTest : public ControllerTest {
protected:
    // Starts a one-to-one call r1 that becomes the current session; the scenario goes on from there.
    void runWithCall(std::function<void(SDK::CallConnectionTicket)> scenario, NewCallRequest request = p2pCall("r1"))
    {
        run({"--rpc-plaintext"}, [this, scenario = std::move(scenario), request] {
            emitNewCall(*fakes->ipc, request);
            deliverQueued();
            scenario(fakes->sdk->lastTicket);
            finish();
        });
    }
    const Zired::CallState* stored(const char* reqId) const
    {
        return fakes->callManager->getCallStateByReqId(QString::fromLatin1(reqId));
    }
    void setState(const char* reqId, SessionState state, const char* callId = "c1")
    {
        fakes->callManager->modifyCallStateByReqId(QString::fromLatin1(reqId), [&](Zired::CallState& s) {
            s.sessionState = state;
            s.callId = QString::fromLatin1(callId);
        });
    }
};

TEST_F(ConnectionEventsTest, OutgoingCallGoesFromReadyToConnected)
{
    runWithCall([&](SDK::CallConnectionTicket ticket) {
        fakes->sdk->peerStatus[QStringLiteral("c1")] = 2;
        Q_EMIT fakes->sdk->gotConnectionReady(ticket);
        EXPECT_EQ(stored("r1")->sessionState, SessionState::STARTING);
        Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
        EXPECT_EQ(stored("r1")->sessionState, SessionState::STARTING) << "waits for the connected event";
        fakes->sdk->microphoneOn.insert(QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCallConnected(QStringLiteral("c1"));
        EXPECT_EQ(stored("r1")->sessionState, SessionState::CONNECTED);
        EXPECT_FALSE(stored("r1")->callStartTsPending);
        ASSERT_TRUE(stored("r1")->callModel);
        EXPECT_FALSE(stored("r1")->callModel->isChatCall());
    });
    const std::string ticket = std::to_string(fakes->sdk->lastTicket.value());
    const Journal expected = {
        "sdk.runConnection(" + ticket + ")",
        "callManager.onCallAboutToStart(" + ticket + ",c1)",
        "windows.resetWindowState",
        "notifyCallStarted(r1,c1,2)",
        "notifyCallMediaState(-,c1,0,true)",
        "callManager.onCallConnected(c1)",
        "callManager.onCallStarted(c1,1700000000123)",
        "notifyCallAcceptedByPeer(c1)",
        "callManager.onCallAcceptedByPeer(c1)",
    };
    Journal seen;
    for (const auto& entry : journal) {
        if (contains(expected, entry)) {
            seen.push_back(entry);
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(contains(journal, "notifyCallMediaState(-,c1,3,true)")) << "a camera that is off is not reported";
}

TEST_F(ConnectionEventsTest, ReadyConnectionOfAnotherSessionIsNotRun)
{
    MessageCapture messages;
    runWithCall([&](SDK::CallConnectionTicket) {
        const auto other = fakes->callManager->add(session("r9", SessionState::CONNECTING_OUT)).ticket;
        Q_EMIT fakes->sdk->gotConnectionReady(other);
        EXPECT_EQ(stored("r9")->sessionState, SessionState::CONNECTING_OUT);
    });
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("m_currentCallSessionId == state->reqId")));
    EXPECT_TRUE(entriesStartingWith(journal, "sdk.runConnection").empty());
}

TEST_F(ConnectionEventsTest, ReadyIncomingCallIsPreparedAndAnnounced)
{
    runWithCall([&](SDK::CallConnectionTicket) {
        Zired::CallState incoming = session("r5", SessionState::CONNECTING_IN, "c5");
        incoming.isIncomingCall = true;
        const auto ticket = fakes->callManager->add(std::move(incoming)).ticket;
        Q_EMIT fakes->sdk->gotConnectionReady(ticket);
        EXPECT_EQ(stored("r5")->sessionState, SessionState::PREPARED);
    });
    EXPECT_TRUE(contains(journal, "notifyCallStarted(r5,c5,0)"));
}

TEST_F(ConnectionEventsTest, AlreadyConnectedCallRunsItsHookOnceAndInTheWaitingHall)
{
    MessageCapture messages;
    runWithCall([&](SDK::CallConnectionTicket ticket) {
        Q_EMIT fakes->sdk->gotConnectionReady(ticket);
        fakes->sdk->connected.insert(QStringLiteral("c1"));
        fakes->sdk->inWaitingHall.insert(QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCallConnected(QStringLiteral("c1"));
        EXPECT_TRUE(stored("r1")->inWaitingHall);
        ASSERT_TRUE(stored("r1")->postmortemModel);
        EXPECT_TRUE(stored("r1")->postmortemModel->isWaitingHall());
    });
    EXPECT_EQ(entriesStartingWith(journal, "notifyCallStarted"), Journal{"notifyCallStarted(r1,c1,1)"});
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("AppController::onCallConnectedEx(): already signaled, ignore")));
    EXPECT_TRUE(entriesStartingWith(journal, "notifyCallAcceptedByPeer").empty()) << "the peer is not in the call yet";
}

TEST_F(ConnectionEventsTest, ConnectedEventOutsideTheTableIsReportedAndMovedAnyway)
{
    MessageCapture messages;
    runWithCall([&](SDK::CallConnectionTicket ticket) {
        fakes->sdk->connected.insert(QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
        EXPECT_EQ(stored("r1")->sessionState, SessionState::CONNECTED);
    });
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("state->sessionState == Zired::SessionState::STARTING")));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("s.sessionState == Zired::SessionState::STARTING || "
                                                    "s.sessionState == Zired::SessionState::LOADING")));
}

TEST_F(ConnectionEventsTest, GroupCallGetsItsStartTimeOnlyWithOthersInIt)
{
    NewCallRequest group;
    runWithCall(
        [&](SDK::CallConnectionTicket ticket) {
            Q_EMIT fakes->sdk->gotConnectionReady(ticket);
            fakes->sdk->participantCounts[QStringLiteral("c1")] = 1;
            Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
            Q_EMIT fakes->sdk->gotCallConnected(QStringLiteral("c1"));
            EXPECT_TRUE(stored("r1")->callStartTsPending);
        },
        group);
    EXPECT_TRUE(entriesStartingWith(journal, "callManager.onCallStarted").empty());
}

TEST_F(ConnectionEventsTest, AboutToStartOfAnEndedCallFailsItLikeAnAlreadyEndedError)
{
    runWithCall([&](SDK::CallConnectionTicket ticket) {
        Q_EMIT fakes->sdk->gotConnectionReady(ticket);
        fakes->sdk->ended.insert(QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
    });
    EXPECT_TRUE(contains(journal, "notifyCallFailedWithPostmortem(r1,503)"));
    EXPECT_TRUE(contains(journal, "callManager.onCallError(r1,-1,0)"));
    EXPECT_TRUE(entriesStartingWith(journal, "callManager.onCallAboutToStart").empty());
}

struct ErrorCase {
    const char* name;
    SessionState state;
    bool current;
    int code;
    Journal expected;
    bool currentAfter;
};

class ConnectionErrorTest : public ConnectionEventsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ConnectionErrorTest, ReportsByStateCurrencyAndCode)
{
    const auto& param = GetParam();
    runWithCall([&](SDK::CallConnectionTicket ticket) {
        SDK::CallConnectionTicket failing = ticket;
        if (param.current) {
            setState("r1", param.state);
        } else {
            failing = fakes->callManager->add(session("r2", param.state, "c2")).ticket;
        }
        journal.clear();
        Q_EMIT fakes->sdk->gotConnectionError(failing, Controllers::CallError{param.code});
    });
    Journal reported;
    for (const auto& entry : journal) {
        if (entry.rfind("notify", 0) == 0 || entry.rfind("callManager.onCallError", 0) == 0 || entry.rfind("windows.", 0) == 0) {
            reported.push_back(entry);
        }
    }
    EXPECT_EQ(reported, param.expected);
    EXPECT_EQ(controller->currentCallSessionId().has_value(), param.currentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionErrorTest,
    ::testing::Values(
        ErrorCase{"starting_limit_exceeded",
                  SessionState::STARTING,
                  true,
                  13,
                  {"notifyCallFailedWithPostmortem(r1,503)", "callManager.onCallError(r1,491,0)",
                   "windows.switchToCallWindowIfPossible"},
                  true},
        ErrorCase{"connecting_out_hung_up",
                  SessionState::CONNECTING_OUT,
                  true,
                  24,
                  {"notifyCallFailed(r1,503)", "callManager.onCallError(r1,0,1)"},
                  false},
        ErrorCase{"other_session_connecting_out",
                  SessionState::CONNECTING_OUT,
                  false,
                  6,
                  {"notifyCallFailed(r2,504)", "callManager.onCallError(r2,0,1)"},
                  true},
        ErrorCase{"incoming_canceled",
                  SessionState::CONNECTING_IN,
                  false,
                  1,
                  {"notifyCallFailed(r2,406)", "callManager.onCallError(r2,0,1)"},
                  true},
        ErrorCase{
            "prepared", SessionState::PREPARED, false, 10, {"notifyCallEnded(r2,c2,1)", "callManager.onCallError(r2,0,1)"}, true},
        ErrorCase{"loading_call_ended",
                  SessionState::LOADING,
                  true,
                  10,
                  {"notifyCallEndedWithPostmortem(r1,c1,1,410)", "callManager.onCallError(r1,410,0)",
                   "windows.switchToCallWindowIfPossible"},
                  true},
        ErrorCase{"loading_hung_up",
                  SessionState::LOADING,
                  true,
                  24,
                  {"notifyCallEnded(r1,c1,1)", "callManager.onCallError(r1,0,1)"},
                  false},
        ErrorCase{"unknown_code",
                  SessionState::STARTING,
                  true,
                  40,
                  {"notifyCallFailedWithPostmortem(r1,503)", "callManager.onCallError(r1,-1,0)",
                   "windows.switchToCallWindowIfPossible"},
                  true},
        ErrorCase{"connected_is_unexpected", SessionState::CONNECTED, true, 1, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionEventsTest, ErrorOfAnUnknownTicketIsLoggedOnly)
{
    MessageCapture messages;
    runWithCall([&](SDK::CallConnectionTicket) {
        journal.clear();
        Q_EMIT fakes->sdk->gotConnectionError(SDK::CallConnectionTicket::next(), Controllers::CallError{1});
    });
    EXPECT_TRUE(journal.empty() || entriesStartingWith(journal, "notify").empty());
    EXPECT_TRUE(
        messages.hasCritical(QStringLiteral("AppController::onConnectionError(): can't find a call session state by ticket")));
}

} // namespace
