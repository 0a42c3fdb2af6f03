#include <gtest/gtest.h>

#include "call_requests.h"
#include "controller/session_moves.h"
#include "message_capture.h"

namespace {

using namespace ControllerFakes;
using Zired::SessionState;

TEST(SessionMoves, OnlyTheTableMovesPassAndTheRejectionNamesTheExpectedStates)
{
    using S = SessionState;
    const std::map<S, std::set<S>> allowed = {
        {S::CONNECTING_OUT, {S::NOT_INITIALIZED}},
        {S::CONNECTING_IN, {S::NOT_INITIALIZED}},
        {S::ACCEPTING_IN, {S::NOT_INITIALIZED, S::CONNECTING_IN}},
        {S::STARTING, {S::CONNECTING_OUT, S::ACCEPTING_IN}},
        {S::PREPARED, {S::CONNECTING_IN}},
        {S::LOADING, {S::PREPARED}},
        {S::CONNECTED, {S::STARTING, S::LOADING, S::ON_HOLD}},
        {S::ON_HOLD, {S::CONNECTED, S::ON_HOLD}},
        {S::POSTMORTEM_EARLY, {S::NOT_INITIALIZED, S::CONNECTING_OUT, S::ACCEPTING_IN, S::STARTING}},
        {S::POSTMORTEM_LATE, {S::LOADING, S::CONNECTED}},
    };
    for (int from = 0; from <= 10; ++from) {
        for (int to = 0; to <= 11; ++to) {
            const auto fromState = static_cast<S>(from);
            const auto toState = static_cast<S>(to);
            const auto row = allowed.find(toState);
            const bool expectAllowed = row == allowed.end() || row->second.count(fromState) > 0;
            const char* rejection = Controllers::rejectedSessionMove(fromState, toState);
            EXPECT_EQ(rejection == nullptr, expectAllowed) << from << " -> " << to;
        }
    }
    EXPECT_STREQ(Controllers::rejectedSessionMove(S::CONNECTED, S::POSTMORTEM_LATE), nullptr);
    EXPECT_STREQ(Controllers::rejectedSessionMove(S::STARTING, S::PREPARED),
                 "s.sessionState == Zired::SessionState::CONNECTING_IN");
    EXPECT_STREQ(Controllers::rejectedSessionMove(S::NOT_INITIALIZED, S::STARTING),
                 "s.sessionState == Zired::SessionState::CONNECTING_OUT || "
                 "s.sessionState == Zired::SessionState::ACCEPTING_IN");
}

class NewCallTest : public ControllerTest {
protected:
    // Runs the controller, delivers the requests and ends the loop.
    void runRequests(std::function<void()> requests)
    {
        run({"--rpc-plaintext"}, [requests = std::move(requests)] {
            requests();
            finish();
        });
    }
    std::string lastSdkCall() const
    {
        Journal calls = entriesStartingWith(journal, "sdk.createCall");
        const Journal joins = entriesStartingWith(journal, "sdk.joinCall");
        calls.insert(calls.end(), joins.begin(), joins.end());
        return calls.size() == 1 ? calls.front() : "calls: " + std::to_string(calls.size());
    }
};

TEST_F(NewCallTest, PeerRequestCreatesAOneToOneSession)
{
    const Zired::CallState* stored = nullptr;
    runRequests([&] {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
        stored = fakes->callManager->getCallStateByReqId(QStringLiteral("r1"));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->sessionState, SessionState::CONNECTING_OUT);
        EXPECT_EQ(stored->targetId, QStringLiteral("p1"));
        EXPECT_EQ(stored->targetDescription, QStringLiteral("P2P call"));
        EXPECT_FALSE(stored->isGroupCall);
        EXPECT_EQ(stored->ticket, fakes->sdk->lastTicket);
    });
    EXPECT_EQ(lastSdkCall(), "sdk.createCall(key-u1,regular[p1]payload=null,mic/-)");
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
}

struct NewCallCase {
    const char* name;
    NewCallRequest request;
    std::string sdkCall;
    const char* targetId;
    const char* targetDescription;
};

class NewCallShapeTest : public NewCallTest, public ::testing::WithParamInterface<NewCallCase> {};

TEST_P(NewCallShapeTest, ChoosesJoinOrCreateAndDescribesTheTarget)
{
    const auto& param = GetParam();
    runRequests([&] {
        emitNewCall(*fakes->ipc, param.request);
        deliverQueued();
        const Zired::CallState* stored = fakes->callManager->getCallStateByReqId(param.request.reqId);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->targetId, QString::fromLatin1(param.targetId));
        EXPECT_EQ(stored->targetDescription, QString::fromLatin1(param.targetDescription));
    });
    EXPECT_EQ(lastSdkCall(), param.sdkCall);
}

NewCallRequest withLink(const char* link, std::optional<QString> peer = std::nullopt)
{
    NewCallRequest request;
    request.link = QString::fromLatin1(link);
    request.peerId = std::move(peer);
    return request;
}

NewCallRequest adHoc(bool chatCall)
{
    NewCallRequest request;
    request.chatCall = chatCall;
    return request;
}

NewCallRequest withPayload()
{
    NewCallRequest request;
    request.createCallPayload = QStringLiteral("{\"chat\":1}");
    return request;
}

NewCallRequest fastCreate()
{
    NewCallRequest request = p2pCall("r1");
    request.fastSetup = SDK::ApiFastCallSetupInfo{QStringLiteral("conv"), QStringLiteral("j"), QStringLiteral("params")};
    request.createCallPayload = QStringLiteral("unused");
    return request;
}

NewCallRequest fastJoin()
{
    NewCallRequest request = withLink("https://elsewhere/x");
    request.fastSetup = SDK::ApiFastCallSetupInfo{QStringLiteral("conv"), std::nullopt, QStringLiteral("params")};
    return request;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewCallShapeTest,
    ::testing::Values(NewCallCase{"link_and_peer_join_by_link", withLink("https://other.example/x", QStringLiteral("p1")),
                                  "sdk.joinCall(key-u1,link=https://other.example/x,mic/-)", "p1", "P2P call"},
                      NewCallCase{"join_link_prefix_stripped", withLink("https://web.rudiv.invalid/joincall/TOKEN42"),
                                  "sdk.joinCall(key-u1,link=TOKEN42,mic/-)", "", "join an ad-hoc group call"},
                      NewCallCase{"prefix_in_other_case_passed_whole", withLink("https://WEB.rudiv.invalid/joincall/T"),
                                  "sdk.joinCall(key-u1,link=https://WEB.rudiv.invalid/joincall/T,mic/-)", "",
                                  "join an ad-hoc group call"},
                      NewCallCase{"ad_hoc_group", adHoc(false), "sdk.createCall(key-u1,regular[]payload=null,mic/-)", "",
                                  "join an ad-hoc group call"},
                      NewCallCase{"chat_group", adHoc(true), "sdk.createCall(key-u1,regular[]payload=null,mic/-)", "",
                                  "join a chat group call"},
                      NewCallCase{"payload", withPayload(), "sdk.createCall(key-u1,regular[]payload={\"chat\":1},mic/-)",
                                  "{\"chat\":1}", "create a chat group call"},
                      NewCallCase{"fast_create", fastCreate(),
                                  "sdk.createCall(key-u1,fast[p1]conv=conv,link=j,params=params,mic/-)", "p1", "P2P call"},
                      NewCallCase{"fast_join", fastJoin(), "sdk.joinCall(key-u1,fast conv=conv,link=-,params=params,mic/-)", "",
                                  "join an ad-hoc group call"}),
    [](const auto& info) { return std::string(info.param.name); });

class FastErrorTest : public NewCallTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(FastErrorTest, GoesStraightToThePostCallScreen)
{
    const auto [code, postmortemCase] = GetParam();
    runRequests([&] {
        NewCallRequest request = p2pCall("r1");
        request.fastError = SDK::ApiFastCallErrorInfo{code, QStringLiteral("target"), QStringLiteral("Target")};
        emitNewCall(*fakes->ipc, request);
        deliverQueued();
        const Zired::CallState* stored = fakes->callManager->getCallStateByReqId(QStringLiteral("r1"));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->sessionState, SessionState::POSTMORTEM_EARLY);
        EXPECT_EQ(stored->targetId, QStringLiteral("target"));
    });
    EXPECT_TRUE(contains(journal, "callManager.onCallError(r1," + std::to_string(postmortemCase) + ",0)"));
    EXPECT_TRUE(contains(journal, "notifyCallFailedWithPostmortem(r1," + std::to_string(code) + ")"));
    EXPECT_EQ(lastSdkCall(), "calls: 0");
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
}

INSTANTIATE_TEST_SUITE_P(Codes, FastErrorTest,
                         ::testing::Values(std::pair{0, -1}, std::pair{1, 1}, std::pair{12, 12}, std::pair{13, -1}));

TEST_F(NewCallTest, EmptyPeerIdFailsTheRequestAfterEndingTheCurrentSession)
{
    runRequests([&] {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        emitNewCall(*fakes->ipc, p2pCall("r2", ""));
        deliverQueued();
    });
    EXPECT_TRUE(contains(journal, "sdk.hangup(" + std::to_string(fakes->sdk->lastTicket.value()) + ",force,1,1)"));
    EXPECT_TRUE(contains(journal, "callManager.onCallError(r2,0,1)"));
    EXPECT_TRUE(contains(journal, "notifyCallFailed(r2,436)"));
    EXPECT_EQ(fakes->callManager->getCallStateByReqId(QStringLiteral("r2")), nullptr);
    EXPECT_FALSE(controller->currentCallSessionId().has_value());
}

TEST_F(NewCallTest, RepeatedOneToOneRequestTakesTheSessionOver)
{
    runRequests([&] {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
        fakes->steadyMs += 35000;
        NewCallRequest again = p2pCall("r2");
        again.cameraOn = true;
        emitNewCall(*fakes->ipc, again);
        deliverQueued();
        const Zired::CallState* stored = fakes->callManager->getCallStateByReqId(QStringLiteral("r2"));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->sessionState, SessionState::CONNECTING_OUT);
        EXPECT_EQ(stored->cameraOn, std::optional<bool>(true));
        EXPECT_TRUE(stored->isVideoCall);
        EXPECT_EQ(fakes->callManager->getCallStateByReqId(QStringLiteral("r1")), nullptr);
    });
    EXPECT_TRUE(contains(journal, "notifyCallFailed(r1,409)"));
    EXPECT_EQ(entriesStartingWith(journal, "sdk.createCall").size(), 1u);
    EXPECT_TRUE(entriesStartingWith(journal, "sdk.hangup").empty());
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r2"));
}

TEST_F(NewCallTest, RepeatedRequestOfALoadingSessionEndsTheOldRequest)
{
    runRequests([&] {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
        fakes->callManager->modifyCallStateByReqId(QStringLiteral("r1"), [](Zired::CallState& s) {
            s.sessionState = SessionState::LOADING;
            s.callId = QStringLiteral("c1");
        });
        emitNewCall(*fakes->ipc, p2pCall("r2"));
        deliverQueued();
    });
    EXPECT_TRUE(contains(journal, "notifyCallEnded(r1,c1,0)"));
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r2"));
}

TEST_F(NewCallTest, SessionInFlightTooLongIsEndedInsteadOfRebound)
{
    MessageCapture messages;
    runRequests([&] {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
        fakes->steadyMs += 35001;
        emitNewCall(*fakes->ipc, p2pCall("r2"));
        deliverQueued();
    });
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("has been processing for 35001 ms, avoid re-binding")));
    EXPECT_EQ(entriesStartingWith(journal, "sdk.hangup").size(), 1u);
    EXPECT_EQ(entriesStartingWith(journal, "sdk.createCall").size(), 2u);
    EXPECT_FALSE(contains(journal, "notifyCallFailed(r1,409)"));
}

TEST_F(NewCallTest, GroupRequestsAreNeverRebound)
{
    runRequests([&] {
        emitNewCall(*fakes->ipc, withPayload());
        deliverQueued();
        NewCallRequest again = withPayload();
        again.reqId = QStringLiteral("r2");
        emitNewCall(*fakes->ipc, again);
        deliverQueued();
    });
    EXPECT_EQ(entriesStartingWith(journal, "sdk.createCall").size(), 2u);
    EXPECT_EQ(entriesStartingWith(journal, "sdk.hangup").size(), 1u);
}

TEST_F(NewCallTest, CallerAccountIsActivatedOrLoggedIn)
{
    fakes->presetAccounts[QStringLiteral("key-u2")] = QStringLiteral("u2");
    runRequests([&] {
        NewCallRequest second = p2pCall("r1");
        second.callerId = QStringLiteral("u2");
        emitNewCall(*fakes->ipc, second);
        NewCallRequest unknown = p2pCall("r2", "p2");
        unknown.callerId = QStringLiteral("u3");
        emitNewCall(*fakes->ipc, unknown);
        deliverQueued();
    });
    EXPECT_TRUE(contains(journal, "accounts.activate(key-u2)"));
    EXPECT_TRUE(contains(journal, "accounts.login(u3,stub_grant)"));
    EXPECT_TRUE(contains(journal, "sdk.createCall(key-u3,regular[p2]payload=null,mic/-)"));
}

TEST_F(NewCallTest, WithoutTheCallsSdkTheRequestFailsAtOnce)
{
    fakes->withCallsSdk = false;
    MessageCapture messages;
    runRequests([&] {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
    });
    EXPECT_TRUE(contains(journal, "callManager.onCallError(r1,0,1)"));
    EXPECT_TRUE(contains(journal, "notifyCallFailed(r1,503)"));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("CallsSDK must be alive")));
    EXPECT_FALSE(controller->currentCallSessionId().has_value());
}

struct EndCallCase {
    SessionState state;
    std::string expected; // "hangup:<reason>", "postmortem", or "" for a refused state
};

class EndCallTest : public ControllerTest, public ::testing::WithParamInterface<EndCallCase> {};

TEST_P(EndCallTest, HangsUpByStateOrClosesThePostCallScreen)
{
    const auto& param = GetParam();
    MessageCapture messages;
    std::uint64_t ticket = 0;
    run({"--rpc-plaintext"}, [&] {
        ticket = fakes->callManager->add(session("r7", param.state, "c7")).ticket.value();
        Q_EMIT fakes->ipc->gotEndCall(QStringLiteral("end-request"), SDK::ApiCallKey{QStringLiteral("c7"), true});
        deliverQueued();
        finish();
    });
    if (param.expected == "postmortem") {
        EXPECT_TRUE(contains(journal, "callManager.onCallPostmortemForcedCompletion(r7)"));
    } else if (param.expected.empty()) {
        EXPECT_TRUE(messages.hasCritical(QStringLiteral("AppController::apiEndCall(): unsupported call session state")));
        EXPECT_TRUE(entriesStartingWith(journal, "sdk.hangup").empty());
    } else {
        EXPECT_EQ(entriesStartingWith(journal, "sdk.hangup"),
                  Journal{"sdk.hangup(" + std::to_string(ticket) + ",force," + param.expected + ",1)"});
    }
}

INSTANTIATE_TEST_SUITE_P(States, EndCallTest,
                         ::testing::Values(EndCallCase{SessionState::NOT_INITIALIZED, ""},
                                           EndCallCase{SessionState::CONNECTING_OUT, "1"},
                                           EndCallCase{SessionState::ACCEPTING_IN, "2"}, EndCallCase{SessionState::STARTING, "1"},
                                           EndCallCase{SessionState::CONNECTING_IN, "2"},
                                           EndCallCase{SessionState::PREPARED, "2"}, EndCallCase{SessionState::LOADING, "2"},
                                           EndCallCase{SessionState::CONNECTED, "3"}, EndCallCase{SessionState::ON_HOLD, "3"},
                                           EndCallCase{SessionState::POSTMORTEM_EARLY, "postmortem"},
                                           EndCallCase{SessionState::POSTMORTEM_LATE, "postmortem"}));

TEST_F(NewCallTest, EndCallForAnUnknownKeyIsLoggedOnly)
{
    MessageCapture messages;
    runRequests([&] {
        Q_EMIT fakes->ipc->gotEndCall(QStringLiteral("x"), SDK::ApiCallKey{QStringLiteral("nobody"), false});
        deliverQueued();
    });
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("AppController::apiEndCall(): can't find a call session state by call key")));
    EXPECT_TRUE(entriesStartingWith(journal, "sdk.hangup").empty());
    const Journal notifications = entriesStartingWith(journal, "notify");
    ASSERT_EQ(notifications.size(), 3u) << "only the start-up notifications";
    EXPECT_EQ(notifications[0], "notifyMediaDeviceState(3)") << "the (empty) camera list";
    EXPECT_EQ(notifications[1], "notifyHealthy(true)");
    EXPECT_EQ(notifications[2].rfind("notifyInternalParams({", 0), 0u);
}

} // namespace
