#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "call_requests.h"
#include "message_capture.h"

namespace {

using namespace ControllerFakes;
using Zired::SessionState;

// Table cases print as their names.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os)
{
    return os << c.name;
}

// Replaces every "{T}" with the ticket's number.
std::string withTicket(std::string text, std::uint64_t ticket)
{
    for (auto at = text.find("{T}"); at != std::string::npos; at = text.find("{T}")) {
        text.replace(at, 3, std::to_string(ticket));
    }
    return text;
}

// The calls the service's handlers made on the facade, start-up left out.
Journal sdkActions(const Journal& journal)
{
    Journal result;
    for (const auto& entry : entriesStartingWith(journal, "sdk.")) {
        // Start-up and account bookkeeping, not call actions.
        if (entry != "sdk.resetStatEventsReceiver" && entry.rfind("sdk.resetCallAuthManager", 0) != 0) {
            result.push_back(entry);
        }
    }
    return result;
}

struct IncomingRequest {
    QString reqId = QStringLiteral("r2");
    QString callId = QStringLiteral("c1");
    int action = 0;
    QString userId = QStringLiteral("u1");
    bool microOn = true;
    bool cameraOn = false;
    std::optional<QString> callerId;
    std::optional<QString> callerDescription;
    std::optional<SDK::ApiFastCallSetupInfo> fastSetup;
};

void emitIncoming(IpcServerAdapter& adapter, const IncomingRequest& r)
{
    Q_EMIT adapter.gotIncomingCallAction(r.reqId, r.callId, static_cast<SDK::IncomingCallAction>(r.action), r.userId, r.microOn,
                                         r.cameraOn, r.callerId, r.callerDescription, r.fastSetup);
}

class IncomingCallsTest : public ControllerTest {
protected:
    void runScenario(std::function<void()> scenario)
    {
        run({"--rpc-plaintext"}, [scenario = std::move(scenario)] {
            scenario();
            finish();
        });
    }
    // An announced incoming call r0/c1 in the given state.
    Zired::CallState& addIncoming(SessionState state)
    {
        Zired::CallState s = session("r0", state, "c1");
        s.isIncomingCall = true;
        return fakes->callManager->add(std::move(s));
    }
};

struct IncomingCase {
    const char* name;
    std::optional<SessionState> existing; // the announced session r0/c1, if any
    int action;
    const char* callId;
    Journal sdk;                       // the facade calls; {T} is r0's ticket
    const char* session;               // the request id of the session afterwards, "" for none
    std::optional<SessionState> state; // its state afterwards
    const char* current;               // the current session afterwards, "" for none
    QtMsgType logType;
    const char* log; // a part of a line of that type, "" for none
};

class IncomingCallActionTest : public IncomingCallsTest, public ::testing::WithParamInterface<IncomingCase> {};

TEST_P(IncomingCallActionTest, ActsByActionAndSessionState)
{
    const auto& c = GetParam();
    MessageCapture messages;
    std::uint64_t ticket = 0;
    std::optional<SessionState> stateAfter;
    std::optional<QString> current;
    runScenario([&] {
        if (c.existing) {
            ticket = addIncoming(*c.existing).ticket.value();
        }
        IncomingRequest request;
        request.action = c.action;
        request.callId = QString::fromLatin1(c.callId);
        emitIncoming(*fakes->ipc, request);
        deliverQueued();
        if (*c.session) {
            const auto* state = fakes->callManager->getCallStateByReqId(QString::fromLatin1(c.session));
            ASSERT_NE(state, nullptr);
            stateAfter = state->sessionState;
        }
        current = controller->currentCallSessionId();
    });
    Journal expected;
    for (const auto& entry : c.sdk) {
        expected.push_back(withTicket(entry, ticket));
    }
    EXPECT_EQ(sdkActions(journal), expected);
    EXPECT_EQ(stateAfter, c.state);
    EXPECT_EQ(current.value_or(QString()), QString::fromLatin1(c.current));
    if (*c.log) {
        EXPECT_TRUE(messages.has(c.logType, QString::fromLatin1(c.log))) << messages.all(c.logType).join('\n').toStdString();
    }
    EXPECT_TRUE(entriesStartingWith(journal, "notifyCallFailed").empty());
}

constexpr auto S_IN = SessionState::CONNECTING_IN;

INSTANTIATE_TEST_SUITE_P(
    Cases, IncomingCallActionTest,
    ::testing::Values(IncomingCase{"AnnounceCreatesAConnectingSession",
                                   std::nullopt,
                                   0,
                                   "c1",
                                   {"sdk.handleIncomingCall(key-u1,c1,params=-,mic/-)"},
                                   "r2",
                                   S_IN,
                                   "",
                                   QtInfoMsg,
                                   "AppController::setupIncomingCallSession()"},
                      IncomingCase{
                          "AnnounceOfAKnownCallIsIgnored",
                          S_IN,
                          0,
                          "c1",
                          {},
                          "r0",
                          S_IN,
                          "",
                          QtWarningMsg,
                          "AppController::apiIncomingCallAction(): call session already exists for call ID c1 in state 4, "
                          "ignore"},
                      IncomingCase{"BusyHangsUpTheSession",
                                   SessionState::CONNECTED,
                                   1,
                                   "c1",
                                   {"sdk.hangup({T},force,6,1)"},
                                   "r0",
                                   SessionState::CONNECTED,
                                   "",
                                   QtInfoMsg,
                                   ""},
                      IncomingCase{"DeclineHangsUpTheSession",
                                   SessionState::PREPARED,
                                   2,
                                   "c1",
                                   {"sdk.hangup({T},force,2,1)"},
                                   "r0",
                                   SessionState::PREPARED,
                                   "",
                                   QtInfoMsg,
                                   ""},
                      IncomingCase{"BusyWithoutSessionDropsTheCallOutside",
                                   std::nullopt,
                                   1,
                                   "c1",
                                   {"sdk.dropExternalCall(c1,6)"},
                                   "",
                                   std::nullopt,
                                   "",
                                   QtWarningMsg,
                                   "AppController::apiIncomingCallAction(): can't find a call session by call ID c1"},
                      IncomingCase{"DeclineWithoutSessionDropsTheCallOutside",
                                   std::nullopt,
                                   2,
                                   "c1",
                                   {"sdk.dropExternalCall(c1,2)"},
                                   "",
                                   std::nullopt,
                                   "",
                                   QtWarningMsg,
                                   "can't find a call session by call ID c1"},
                      IncomingCase{"BusyWithEmptyCallIdOnlyLogs",
                                   std::nullopt,
                                   1,
                                   "",
                                   {},
                                   "",
                                   std::nullopt,
                                   "",
                                   QtWarningMsg,
                                   "can't find a call session by call ID"},
                      IncomingCase{"AcceptWithoutSessionCreatesAnAcceptingCurrentOne",
                                   std::nullopt,
                                   3,
                                   "c1",
                                   {"sdk.handleIncomingCall(key-u1,c1,params=-,mic/-)"},
                                   "r2",
                                   SessionState::ACCEPTING_IN,
                                   "r2",
                                   QtInfoMsg,
                                   "AppController::setupIncomingCallSession()"},
                      IncomingCase{"AcceptBeforeTheConnectionAcceptsLater",
                                   S_IN,
                                   3,
                                   "c1",
                                   {},
                                   "r0",
                                   SessionState::ACCEPTING_IN,
                                   "r0",
                                   QtInfoMsg,
                                   "AppController::apiIncomingCallAction(): will automatically accept the call c1 after "
                                   "connection"},
                      IncomingCase{"AcceptOfAPreparedCallRunsIt",
                                   SessionState::PREPARED,
                                   3,
                                   "c1",
                                   {"sdk.runConnection({T})"},
                                   "r0",
                                   SessionState::LOADING,
                                   "r0",
                                   QtInfoMsg,
                                   "AppController::apiIncomingCallAction(): accept the prepared call c1"},
                      IncomingCase{"AcceptWhileAccepting",
                                   SessionState::ACCEPTING_IN,
                                   3,
                                   "c1",
                                   {},
                                   "r0",
                                   SessionState::ACCEPTING_IN,
                                   "",
                                   QtWarningMsg,
                                   "AppController::apiIncomingCallAction(): call c1 is accepting, ignore"},
                      IncomingCase{"AcceptWhileLoading",
                                   SessionState::LOADING,
                                   3,
                                   "c1",
                                   {},
                                   "r0",
                                   SessionState::LOADING,
                                   "",
                                   QtWarningMsg,
                                   "AppController::apiIncomingCallAction(): call c1 is loading, ignore"},
                      IncomingCase{"AcceptWhileConnected",
                                   SessionState::CONNECTED,
                                   3,
                                   "c1",
                                   {},
                                   "r0",
                                   SessionState::CONNECTED,
                                   "",
                                   QtWarningMsg,
                                   "AppController::apiIncomingCallAction(): call c1 is already started, ignore"},
                      IncomingCase{"AcceptWhileOnHold",
                                   SessionState::ON_HOLD,
                                   3,
                                   "c1",
                                   {},
                                   "r0",
                                   SessionState::ON_HOLD,
                                   "",
                                   QtCriticalMsg,
                                   "AppController::apiIncomingCallAction(): unexpected call session state 8"},
                      IncomingCase{"UnknownActionDoesNothing", S_IN, 7, "c1", {}, "r0", S_IN, "", QtInfoMsg, ""},
                      IncomingCase{"AnnounceWithEmptyCallIdIsRefused",
                                   std::nullopt,
                                   0,
                                   "",
                                   {},
                                   "",
                                   std::nullopt,
                                   "",
                                   QtWarningMsg,
                                   "AppController::apiIncomingCallAction(): empty call ID, ignore"},
                      IncomingCase{"AcceptWithEmptyCallIdIsRefused",
                                   std::nullopt,
                                   3,
                                   "",
                                   {},
                                   "",
                                   std::nullopt,
                                   "",
                                   QtWarningMsg,
                                   "AppController::apiIncomingCallAction(): empty call ID, ignore"}));

TEST_F(IncomingCallsTest, SecondAnnounceOnlyWarnsAndKeepsTheFirstSession)
{
    MessageCapture messages;
    runScenario([&] {
        IncomingRequest request;
        request.reqId = QStringLiteral("r1");
        request.microOn = false;
        request.cameraOn = true;
        request.callerId = QStringLiteral("p7");
        request.callerDescription = QStringLiteral("Peter");
        request.fastSetup = SDK::ApiFastCallSetupInfo{QStringLiteral("conv"), std::nullopt, QStringLiteral("icp")};
        emitIncoming(*fakes->ipc, request);
        request.reqId = QStringLiteral("r2");
        emitIncoming(*fakes->ipc, request);
        deliverQueued();
        const auto* first = fakes->callManager->getCallStateByReqId(QStringLiteral("r1"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->ticket, fakes->sdk->lastTicket);
        EXPECT_TRUE(first->isIncomingCall);
        EXPECT_TRUE(first->isVideoCall);
        EXPECT_EQ(first->microOn, std::optional<bool>(false));
        EXPECT_EQ(first->cameraOn, std::optional<bool>(true));
        EXPECT_EQ(first->targetId, QStringLiteral("p7"));
        EXPECT_EQ(first->targetDescription, QStringLiteral("Peter"));
        EXPECT_EQ(fakes->callManager->getCallStateByReqId(QStringLiteral("r2")), nullptr);
    });
    EXPECT_EQ(sdkActions(journal), Journal{"sdk.handleIncomingCall(key-u1,c1,params=icp,-/cam)"});
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("call session already exists for call ID c1 in state 4, ignore")));
    EXPECT_FALSE(controller->currentCallSessionId().has_value());
}

TEST_F(IncomingCallsTest, AcceptOfAnUnannouncedCallEndsTheCurrentSessionAndLogsTheUserIn)
{
    runScenario([&] {
        emitNewCall(*fakes->ipc, p2pCall("r9"));
        deliverQueued();
        IncomingRequest request;
        request.action = 3;
        request.userId = QStringLiteral("u5");
        request.callerId = QStringLiteral("p7");
        emitIncoming(*fakes->ipc, request);
        deliverQueued();
        const auto* accepted = fakes->callManager->getCallStateByReqId(QStringLiteral("r2"));
        ASSERT_NE(accepted, nullptr);
        EXPECT_EQ(accepted->sessionState, SessionState::ACCEPTING_IN);
        EXPECT_FALSE(accepted->microOn.has_value());
        EXPECT_FALSE(accepted->cameraOn.has_value());
        EXPECT_EQ(accepted->callerId, QStringLiteral("u5"));
        EXPECT_EQ(accepted->targetId, QStringLiteral("p7"));
    });
    const Journal actions = sdkActions(journal);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[1].rfind("sdk.hangup(", 0), 0u) << "the outgoing call is cancelled";
    EXPECT_NE(actions[1].find(",force,1,1)"), std::string::npos) << actions[1];
    EXPECT_EQ(actions[2], "sdk.handleIncomingCall(key-u5,c1,params=-,mic/-)");
    EXPECT_TRUE(contains(journal, "accounts.login(u5,stub_grant)"));
    EXPECT_TRUE(contains(journal, "sdk.resetCallAuthManager")) << "the new account's tokens are used from now on";
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r2"));
}

TEST_F(IncomingCallsTest, AcceptOfAnAnnouncedCallTakesTheRequestMediaAndCallerData)
{
    runScenario([&] {
        addIncoming(SessionState::CONNECTING_IN);
        IncomingRequest request;
        request.reqId = QStringLiteral("accept-request");
        request.action = 3;
        request.microOn = false;
        request.cameraOn = true;
        request.callerDescription = QStringLiteral("Peter");
        emitIncoming(*fakes->ipc, request);
        deliverQueued();
        const auto* state = fakes->callManager->getCallStateByReqId(QStringLiteral("r0"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->microOn, std::optional<bool>(false));
        EXPECT_EQ(state->cameraOn, std::optional<bool>(true));
        EXPECT_EQ(fakes->callManager->getCallStateByReqId(QStringLiteral("accept-request")), nullptr);
    });
    EXPECT_TRUE(contains(journal, "callManager.onCallMetadataUpdated(c1,-,-,Peter)"));
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r0"));
}

TEST_F(IncomingCallsTest, DeclineWithEmptyCallIdLeavesAnOutgoingCallWithoutCallIdAlone)
{
    runScenario([&] {
        emitNewCall(*fakes->ipc, p2pCall("r9"));
        deliverQueued();
        IncomingRequest request;
        request.callId = QString();
        request.action = 2;
        emitIncoming(*fakes->ipc, request);
        deliverQueued();
    });
    EXPECT_TRUE(entriesStartingWith(journal, "sdk.hangup").empty());
    EXPECT_TRUE(entriesStartingWith(journal, "sdk.dropExternalCall").empty());
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r9"));
}

TEST_F(IncomingCallsTest, WithoutTheCallsSdkAnnounceFailsAndDeclineOnlyLogs)
{
    fakes->withCallsSdk = false;
    MessageCapture messages;
    runScenario([&] {
        IncomingRequest request;
        emitIncoming(*fakes->ipc, request);
        request.action = 1;
        request.callId = QStringLiteral("c5");
        emitIncoming(*fakes->ipc, request);
        request.action = 3;
        request.reqId = QStringLiteral("r3");
        request.callId = QStringLiteral("c3");
        emitIncoming(*fakes->ipc, request);
        deliverQueued();
        EXPECT_EQ(fakes->callManager->size(), 0u);
    });
    EXPECT_TRUE(contains(journal, "callManager.onCallError(r2,0,1)"));
    EXPECT_TRUE(contains(journal, "notifyCallFailed(r2,503)"));
    EXPECT_TRUE(contains(journal, "notifyCallFailed(r3,503)"));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("CallsSDK must be alive")));
    EXPECT_FALSE(controller->currentCallSessionId().has_value());
}

struct HoldCase {
    const char* name;
    bool resume;
    std::optional<SessionState> state; // none: no session for the call
    const char* sdk;                   // the facade call, "" for none; {T} is the ticket
    QtMsgType logType;
    const char* log;
};

class HoldResumeTest : public IncomingCallsTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldResumeTest, PassesOnOnlyInStatesThatAllowIt)
{
    const auto& c = GetParam();
    MessageCapture messages;
    std::uint64_t ticket = 0;
    runScenario([&] {
        if (c.state) {
            ticket = fakes->callManager->add(session("r1", *c.state, "c1")).ticket.value();
        }
        if (c.resume) {
            Q_EMIT fakes->ipc->gotResumeCall(QStringLiteral("x"), QStringLiteral("c1"));
        } else {
            Q_EMIT fakes->ipc->gotHoldCall(QStringLiteral("x"), QStringLiteral("c1"));
        }
        deliverQueued();
    });
    EXPECT_EQ(sdkActions(journal), *c.sdk ? Journal{withTicket(c.sdk, ticket)} : Journal{});
    if (*c.log) {
        EXPECT_TRUE(messages.has(c.logType, QString::fromLatin1(c.log))) << messages.all(c.logType).join('\n').toStdString();
    } else {
        EXPECT_FALSE(messages.hasCritical(c.resume ? QStringLiteral("AppController::apiResumeCall()")
                                                   : QStringLiteral("AppController::apiHoldCall()")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldResumeTest,
    ::testing::Values(HoldCase{"HoldConnected", false, SessionState::CONNECTED, "sdk.holdCall({T})", QtInfoMsg, ""},
                      HoldCase{"HoldAgainWhileOnHold", false, SessionState::ON_HOLD, "sdk.holdCall({T})", QtInfoMsg, ""},
                      HoldCase{"HoldLoading", false, SessionState::LOADING, "", QtCriticalMsg,
                               "AppController::apiHoldCall(): unsupported call session state 6"},
                      HoldCase{"HoldPostmortem", false, SessionState::POSTMORTEM_LATE, "", QtCriticalMsg,
                               "AppController::apiHoldCall(): unsupported call session state 10"},
                      HoldCase{"HoldUnknownCall", false, std::nullopt, "", QtCriticalMsg,
                               "AppController::apiHoldCall(): can't find a call session state by call id c1"},
                      HoldCase{"HoldOfAValueOutsideTheStatesIsSilent", false, static_cast<SessionState>(42), "", QtInfoMsg, ""},
                      HoldCase{"ResumeOnHold", true, SessionState::ON_HOLD, "sdk.resumeCall({T})", QtInfoMsg, ""},
                      HoldCase{"ResumeConnected", true, SessionState::CONNECTED, "", QtWarningMsg,
                               "AppController::apiResumeCall(): already connected, call ID c1"},
                      HoldCase{"ResumeStarting", true, SessionState::STARTING, "", QtCriticalMsg,
                               "AppController::apiResumeCall(): unsupported call session state 3"},
                      HoldCase{"ResumeUnknownCall", true, std::nullopt, "", QtCriticalMsg,
                               "AppController::apiResumeCall(): can't find a call session state by call id c1"},
                      HoldCase{"ResumeOfAValueOutsideTheStatesIsSilent", true, static_cast<SessionState>(-1), "", QtInfoMsg,
                               ""}));

struct WindowCase {
    const char* name;
    int action;
    SDK::ApiCallKey key;
    std::optional<SessionState> current; // the current session r1/c1, if any
    bool allowAnyCallId;
    Journal expected; // window and call-manager calls
    const char* log;
};

class ChangeCallWindowTest : public IncomingCallsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ChangeCallWindowTest, ActsOnlyForTheMatchingOrAllowedCall)
{
    const auto& c = GetParam();
    if (c.allowAnyCallId) {
        // The settings file the run reads, written before it starts.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        QSettings().setValue(QStringLiteral("rurud_demo_features/rpcAllowShowForAnyCallId"), true);
        QSettings().sync();
    }
    MessageCapture messages;
    runScenario([&] {
        if (c.current) {
            emitNewCall(*fakes->ipc, p2pCall("r1"));
            deliverQueued();
            fakes->callManager->modifyCallStateByReqId(QStringLiteral("r1"), [&](Zired::CallState& s) {
                s.callId = QStringLiteral("c1");
                s.sessionState = *c.current;
            });
        }
        // c5 has no call model in the SDK and is held by the other side; c6 is held by the user.
        fakes->sdk->noCallModel = {QStringLiteral("c5"), QStringLiteral("c6"), QString()};
        fakes->callManager->add(session("r5", SessionState::ON_HOLD, "c5"));
        Zired::CallState heldByMe = session("r6", SessionState::ON_HOLD, "c6");
        heldByMe.holdByMe = true;
        fakes->callManager->add(std::move(heldByMe));
        Q_EMIT fakes->ipc->gotChangeCallWindow(QStringLiteral("x"), c.key, static_cast<SDK::WindowAction>(c.action), true);
        deliverQueued();
    });
    Journal actions = entriesStartingWith(journal, "windows.");
    for (const auto& entry : entriesStartingWith(journal, "callManager.on")) {
        if (entry.rfind("callManager.onHideWindows", 0) == 0 || entry == "callManager.onShowCallWindow") {
            actions.push_back(entry);
        }
    }
    EXPECT_EQ(actions, c.expected);
    EXPECT_TRUE(messages.has(QtInfoMsg, QString::fromLatin1(c.log))) << messages.all(QtInfoMsg).join('\n').toStdString();
}

const SDK::ApiCallKey reqKey(const char* id) { return {QString::fromLatin1(id), false}; }
const SDK::ApiCallKey callKey(const char* id) { return {QString::fromLatin1(id), true}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeCallWindowTest,
    ::testing::Values(
        WindowCase{"HideWithoutCurrentSessionHidesAll",
                   0,
                   reqKey("r4"),
                   std::nullopt,
                   false,
                   {"callManager.onHideWindows(-)"},
                   "AppController::apiChangeCallWindow(): action = 0, key = r4, NOT matched"},
        WindowCase{"HideOfTheCurrentSession",
                   0,
                   reqKey("r1"),
                   SessionState::CONNECTED,
                   false,
                   {"callManager.onHideWindows(r1)"},
                   "action = 0, key = r1, matched"},
        WindowCase{"HideOfAnotherCallKeepsAConnectedCall",
                   0,
                   callKey("c5"),
                   SessionState::CONNECTED,
                   false,
                   {},
                   "action = 0, key = c5, NOT matched"},
        WindowCase{"HideOfAnotherCallHidesAStartingCall",
                   0,
                   callKey("c5"),
                   SessionState::LOADING,
                   false,
                   {"callManager.onHideWindows(r1)"},
                   "NOT matched"},
        WindowCase{"ShowTheCurrentSession",
                   1,
                   reqKey("r1"),
                   SessionState::CONNECTED,
                   false,
                   {"windows.showCallWindow(casual)", "callManager.onShowCallWindow"},
                   "matched"},
        WindowCase{"ShowAnotherRequestIsIgnored", 1, reqKey("r4"), SessionState::CONNECTED, false, {}, "NOT matched"},
        WindowCase{"ShowAnotherRequestWhenAllowedForAny",
                   1,
                   reqKey("r4"),
                   SessionState::CONNECTED,
                   true,
                   {"windows.showCallWindow(casual)", "callManager.onShowCallWindow"},
                   "NOT matched"},
        WindowCase{"ShowACallHeldByTheOtherSide",
                   1,
                   callKey("c5"),
                   SessionState::CONNECTED,
                   false,
                   {"windows.showCallWindow(casual)", "callManager.onShowCallWindow"},
                   "key = c5, NOT matched"},
        WindowCase{
            "ShowACallHeldByTheUserIsIgnored", 1, reqKey("r6"), SessionState::CONNECTED, false, {}, "key = r6, NOT matched"},
        WindowCase{"MinimiseACallWithAModel",
                   2,
                   callKey("c1"),
                   SessionState::CONNECTED,
                   false,
                   {"windows.minimizeCallWindow"},
                   "action = 2, key = c1, matched"},
        WindowCase{"FullScreenTheCurrentSession",
                   3,
                   reqKey("r1"),
                   SessionState::CONNECTED,
                   false,
                   {"windows.fullscreenizeCallWindow"},
                   "matched"},
        WindowCase{"UnknownActionDoesNothing", 9, reqKey("r1"), SessionState::CONNECTED, false, {}, "action = 9"},
        WindowCase{
            "EmptyCallKeyNeverMatches", 2, callKey(""), SessionState::CONNECTED, false, {}, "action = 2, key = , NOT matched"}));

} // namespace
