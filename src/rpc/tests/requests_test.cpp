// Requests of the messenger reach the service with every field, and are answered.
#include "harness.h"

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

class RequestTest : public LinkTest {
protected:
    void SetUp() override
    {
        makeServer();
        login = listen<LoginRequestEvent>();
        logout = listen<LogoutRequestEvent>();
        newCall = listen<NewCallRequestEvent>();
        myMedia = listen<ChangeMyMediaRequestEvent>();
        mediaSettings = listen<ChangeMediaSettingsRequestEvent>();
        window = listen<ChangeCallWindowRequestEvent>();
        page = listen<ChangeVisiblePageRequestEvent>();
        hand = listen<ChangeHandStateRequestEvent>();
        viewMode = listen<ChangeViewModeRequestEvent>();
        hold = listen<HoldCallRequestEvent>();
        resume = listen<ResumeCallRequestEvent>();
        end = listen<EndCallRequestEvent>();
        incoming = listen<ProcessIncomingCallRequestEvent>();
        config = listen<ConfigEvent>();
        metadata = listen<CallMetadataEvent>();
        startLink();
    }

    std::shared_ptr<Inbox<LoginRequestEvent>> login;
    std::shared_ptr<Inbox<LogoutRequestEvent>> logout;
    std::shared_ptr<Inbox<NewCallRequestEvent>> newCall;
    std::shared_ptr<Inbox<ChangeMyMediaRequestEvent>> myMedia;
    std::shared_ptr<Inbox<ChangeMediaSettingsRequestEvent>> mediaSettings;
    std::shared_ptr<Inbox<ChangeCallWindowRequestEvent>> window;
    std::shared_ptr<Inbox<ChangeVisiblePageRequestEvent>> page;
    std::shared_ptr<Inbox<ChangeHandStateRequestEvent>> hand;
    std::shared_ptr<Inbox<ChangeViewModeRequestEvent>> viewMode;
    std::shared_ptr<Inbox<HoldCallRequestEvent>> hold;
    std::shared_ptr<Inbox<ResumeCallRequestEvent>> resume;
    std::shared_ptr<Inbox<EndCallRequestEvent>> end;
    std::shared_ptr<Inbox<ProcessIncomingCallRequestEvent>> incoming;
    std::shared_ptr<Inbox<ConfigEvent>> config;
    std::shared_ptr<Inbox<CallMetadataEvent>> metadata;
};

TEST_F(RequestTest, LoginAndLogoutCarryTheUser)
{
    const auto loginAnswer = answerOf<LoginResponse>([&](auto sink) { return m_client->login({"42", "user-token", 1}, sink); });
    const auto logoutAnswer = answerOf<LogoutResponse>([&](auto sink) { return m_client->logout({"42"}, sink); });

    ASSERT_EQ(loginAnswer.apiError, result::Success);
    ASSERT_EQ(logoutAnswer.apiError, result::Success);
    ASSERT_EQ(login->size(), 1u);
    const LoginRequestEvent event = login->at(0);
    EXPECT_EQ(event.userId, "42");
    ASSERT_TRUE(event.token);
    EXPECT_EQ(event.token->token, "user-token");
    EXPECT_EQ(event.token->type, 1);
    EXPECT_EQ(loginAnswer.requestId, event.reqId);
    EXPECT_EQ(logout->at(0).userId, "42");
    EXPECT_NE(logout->at(0).reqId, event.reqId);
}

TEST_F(RequestTest, EveryKindOfCallStartReachesTheService)
{
    const FastCallSetupInfo setup{"conversation-1", "https://join/abc", "caller-params"};
    struct Case {
        const char* name;
        std::function<std::uint64_t(Callback<StartCallResponse>)> send;
        std::function<void(const NewCallRequestEvent&)> check;
    };
    const std::vector<Case> cases = {
        {"chat call",
         [&](auto sink) {
             StartEmptyCallArgs args;
             args.userId = "7";
             args.microOn = true;
             args.createCallPayload = R"("chat_id":"42")";
             args.fastCallSetupInfo = setup;
             return m_client->startEmptyCall(args, sink);
         },
         [&](const NewCallRequestEvent& event) {
             EXPECT_EQ(event.createCallPayload, R"("chat_id":"42")");
             EXPECT_TRUE(event.microOn);
             EXPECT_FALSE(event.cameraOn);
             EXPECT_FALSE(event.chatCall);
             EXPECT_FALSE(event.peerId);
             EXPECT_EQ(event.fastCallSetupInfo, setup);
         }},
        {"call to a user",
         [&](auto sink) {
             StartCallToPeerArgs args;
             args.userId = "7";
             args.cameraOn = true;
             args.peerId = "99";
             args.preferredMicro = "mic-1";
             args.preferredSpeaker = "speaker-1";
             args.preferredCamera = "camera-1";
             args.callDescription = "with Bob";
             args.selectDeviceById = true;
             return m_client->startCallToUser(args, sink);
         },
         [&](const NewCallRequestEvent& event) {
             EXPECT_EQ(event.peerId, "99");
             EXPECT_TRUE(event.cameraOn);
             EXPECT_EQ(event.preferredMicro, "mic-1");
             EXPECT_EQ(event.preferredSpeaker, "speaker-1");
             EXPECT_EQ(event.preferredCamera, "camera-1");
             EXPECT_EQ(event.callDescription, "with Bob");
             EXPECT_TRUE(event.selectDeviceById);
             EXPECT_FALSE(event.link);
             EXPECT_FALSE(event.fastCallSetupInfo);
         }},
        {"join by link",
         [&](auto sink) {
             StartCallByLinkArgs args;
             args.userId = "7";
             args.link = "https://join/abc";
             args.externalLink = "https://elsewhere/abc";
             args.chatCall = true;
             return m_client->startCallByLink(args, sink);
         },
         [&](const NewCallRequestEvent& event) {
             EXPECT_EQ(event.link, "https://join/abc");
             EXPECT_EQ(event.externalLink, "https://elsewhere/abc");
             EXPECT_TRUE(event.chatCall);
             EXPECT_FALSE(event.createCallPayload);
         }},
        {"call that fails at once",
         [&](auto sink) {
             StartCallWithFastFailureArgs args;
             args.userId = "7";
             args.fastCallErrorInfo = {-5, "99", "Bob"};
             return m_client->startCallWithFastFailure(args, sink);
         },
         [&](const NewCallRequestEvent& event) {
             EXPECT_EQ(event.fastCallErrorInfo, (FastCallErrorInfo{-5, "99", "Bob"}));
             EXPECT_FALSE(event.link);
             EXPECT_FALSE(event.peerId);
             EXPECT_FALSE(event.createCallPayload);
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto answer = answerOf<StartCallResponse>(cases[i].send);
        ASSERT_EQ(answer.apiError, result::Success);
        ASSERT_TRUE(newCall->waitFor(i + 1));
        const NewCallRequestEvent event = newCall->at(i);
        EXPECT_EQ(event.userId, "7");
        // The answer names the call by the id the service got with the request.
        EXPECT_EQ(answer.requestId, event.reqId);
        cases[i].check(event);
    }
}

TEST_F(RequestTest, MediaSettingsKeepEachTargetApart)
{
    ChangeMediaSettingsArgs args;
    args.callId = "call-1";
    args.targetMicro = "mic";
    args.targetSpeaker = "speaker";
    args.targetCamera = "camera";
    args.targetDisplay = "display";
    args.volumeLevel = 70;
    args.volumeMute = false;
    args.microOn = true;
    args.cameraOn = false;
    args.screencastOn = true;
    args.selectDeviceById = true;
    args.displayMode = DisplayMode::Replicated;
    ASSERT_EQ(
        answerOf<ChangeMediaSettingsResponse>([&](auto sink) { return m_client->changeMediaSettings(args, sink); }).apiError,
        result::Success);

    const ChangeMediaSettingsRequestEvent event = mediaSettings->at(0);
    EXPECT_EQ(event.callId, "call-1");
    EXPECT_EQ(event.targetMicro, "mic");
    EXPECT_EQ(event.targetSpeaker, "speaker");
    EXPECT_EQ(event.targetCamera, "camera");
    EXPECT_EQ(event.targetDisplay, "display");
    EXPECT_EQ(event.volumeLevel, 70u);
    EXPECT_EQ(event.volumeMute, false);
    EXPECT_EQ(event.microOn, true);
    EXPECT_EQ(event.cameraOn, false);
    EXPECT_EQ(event.screencastOn, true);
    EXPECT_EQ(event.displayMode, DisplayMode::Replicated);
    EXPECT_NE(event.deviceSelectionMode, 0);
}

TEST_F(RequestTest, EmptyMediaSettingsStayAbsent)
{
    ASSERT_EQ(answerOf<ChangeMediaSettingsResponse>([&](auto sink) { return m_client->changeMediaSettings({}, sink); }).apiError,
              result::Success);
    const ChangeMediaSettingsRequestEvent event = mediaSettings->at(0);
    EXPECT_FALSE(event.callId || event.targetMicro || event.targetSpeaker || event.targetCamera || event.targetDisplay ||
                 event.volumeLevel || event.volumeMute || event.microOn || event.cameraOn || event.screencastOn ||
                 event.displayMode);
    EXPECT_EQ(event.deviceSelectionMode, 0);
}

TEST_F(RequestTest, CallControlRequestsNameTheirCall)
{
    ASSERT_EQ(answerOf<ChangeMyMediaResponse>([&](auto sink) {
                  return m_client->changeMyMedia({"call-1", true, false}, sink);
              }).apiError,
              result::Success);
    ASSERT_EQ(answerOf<ChangeVisiblePageResponse>([&](auto sink) {
                  return m_client->changeVisiblePage({"call-1", std::nullopt, 3u}, sink);
              }).apiError,
              result::Success);
    ASSERT_EQ(answerOf<ChangeHandStateResponse>([&](auto sink) {
                  return m_client->changeHandState({"call-1", true}, sink);
              }).apiError,
              result::Success);
    ASSERT_EQ(answerOf<ChangeViewModeResponse>([&](auto sink) {
                  return m_client->changeViewMode({"call-1", static_cast<ViewMode>(7)}, sink);
              }).apiError,
              result::Success);
    ASSERT_EQ(answerOf<ChangeCallStateResponse>([&](auto sink) { return m_client->holdCall({"call-1"}, sink); }).apiError,
              result::Success);
    ASSERT_EQ(answerOf<ChangeCallStateResponse>([&](auto sink) { return m_client->resumeCall({"call-2"}, sink); }).apiError,
              result::Success);

    EXPECT_EQ(myMedia->at(0).callId, "call-1");
    EXPECT_TRUE(myMedia->at(0).microOn);
    EXPECT_FALSE(myMedia->at(0).cameraOn);
    EXPECT_FALSE(page->at(0).tileListPageIdx);
    EXPECT_EQ(page->at(0).tileGridPageIdx, 3u);
    EXPECT_EQ(hand->at(0).handState, HandState::Up);
    // Values outside the named ones cross unchanged.
    EXPECT_EQ(viewMode->at(0).viewMode, static_cast<ViewMode>(7));
    EXPECT_EQ(hold->at(0).callId, "call-1");
    EXPECT_EQ(resume->at(0).callId, "call-2");
}

TEST_F(RequestTest, CallKeysNameTheCallByRequestIdOrCallId)
{
    ASSERT_EQ(answerOf<EndCallResponse>([&](auto sink) {
                  return m_client->endCall({std::string("req-1"), std::string("call-1")}, sink);
              }).apiError,
              result::Success);
    ASSERT_EQ(answerOf<EndCallResponse>([&](auto sink) {
                  return m_client->endCall({std::nullopt, std::string("call-1")}, sink);
              }).apiError,
              result::Success);
    ChangeCallWindowArgs window;
    window.callId = "call-1";
    window.action = static_cast<WindowAction>(9);
    window.casual = true;
    ASSERT_EQ(answerOf<ChangeCallWindowResponse>([&](auto sink) { return m_client->changeCallWindow(window, sink); }).apiError,
              result::Success);

    // A request id wins over a call id.
    EXPECT_EQ(end->at(0).callKey, (CallKey{"req-1", false}));
    EXPECT_EQ(end->at(1).callKey, (CallKey{"call-1", true}));
    EXPECT_EQ(this->window->at(0).callKey, (CallKey{"call-1", true}));
    EXPECT_EQ(this->window->at(0).action, static_cast<WindowAction>(9));
    EXPECT_TRUE(this->window->at(0).isCasual);
}

TEST_F(RequestTest, RequestsThatNameNoCallAreRefused)
{
    const auto endAnswer = answerOf<EndCallResponse>([&](auto sink) { return m_client->endCall({}, sink); });
    const auto windowAnswer = answerOf<ChangeCallWindowResponse>([&](auto sink) { return m_client->changeCallWindow({}, sink); });

    EXPECT_EQ(endAnswer.apiError, result::InvalidRequest);
    EXPECT_EQ(windowAnswer.apiError, result::InvalidRequest);
    EXPECT_EQ(end->size(), 0u);
    EXPECT_EQ(window->size(), 0u);
}

TEST_F(RequestTest, IncomingCallActionCrossesUnchanged)
{
    ProcessIncomingCallArgs args;
    args.callId = "call-9";
    args.action = static_cast<IncomingCallAction>(7);
    args.userId = "7";
    args.microOn = true;
    args.callerId = "55";
    args.callerDescription = "Alice";
    args.fastCallSetupInfo = FastCallSetupInfo{"call-9", std::nullopt, "params"};
    ASSERT_EQ(
        answerOf<ProcessIncomingCallResponse>([&](auto sink) { return m_client->processIncomingCall(args, sink); }).apiError,
        result::Success);

    const ProcessIncomingCallRequestEvent event = incoming->at(0);
    EXPECT_EQ(event.callId, "call-9");
    EXPECT_EQ(event.action, static_cast<IncomingCallAction>(7));
    EXPECT_EQ(event.userId, "7");
    EXPECT_TRUE(event.microOn);
    EXPECT_FALSE(event.cameraOn);
    EXPECT_EQ(event.callerId, "55");
    EXPECT_EQ(event.callerDescription, "Alice");
    EXPECT_EQ(event.fastCallSetupInfo, args.fastCallSetupInfo);
}

TEST_F(RequestTest, PushesCarryConfigurationAndMetadata)
{
    const std::string document(1000, 'x');
    ASSERT_EQ(answerOf<PushConfigResponse>([&](auto sink) {
                  return m_client->pushConfig({"", document}, sink);
              }).apiError,
              result::Success);
    PushCallMetadataArgs args;
    args.callId = "call-1";
    args.unreadMsgCount = 0;
    args.targetId = "99";
    ASSERT_EQ(answerOf<PushCallMetadataResponse>([&](auto sink) { return m_client->pushCallMetadata(args, sink); }).apiError,
              result::Success);

    EXPECT_EQ(config->at(0).ownerId, "");
    EXPECT_EQ(config->at(0).config, document);
    const CallMetadataEvent event = metadata->at(0);
    EXPECT_EQ(event.callId, "call-1");
    EXPECT_EQ(event.unreadMsgCount, 0);
    EXPECT_EQ(event.targetId, "99");
    EXPECT_FALSE(event.callDescription || event.targetDescription || event.remoteErrorInfo || event.productSpecificData);
}

TEST_F(RequestTest, TextsThatAreNotUtf8CrossByteForByte)
{
    const std::string bytes("\xff\xfe\x00\x80name", 8);
    StartCallToPeerArgs args;
    args.userId = "7";
    args.peerId = bytes;
    args.preferredMicro = bytes;
    ASSERT_EQ(answerOf<StartCallResponse>([&](auto sink) { return m_client->startCallToUser(args, sink); }).apiError,
              result::Success);

    EXPECT_EQ(newCall->at(0).peerId, bytes);
    EXPECT_EQ(newCall->at(0).preferredMicro, bytes);
}

TEST_F(RequestTest, AnswersRunOnTheCallbackThreadNeverInTheIssuingCall)
{
    std::mutex callerLock;
    auto answers = Inbox<LoginResponse>::make();
    {
        // Requesters hold their own non-recursive lock while they issue a request.
        const std::lock_guard lock(callerLock);
        ASSERT_NE(m_client->login({"42", "token"},
                                  [&, sink = answers->sink()](const LoginResponse& answer) {
                                      const std::lock_guard inner(callerLock);
                                      sink(answer);
                                  }),
                  0u);
    }
    ASSERT_TRUE(answers->waitFor(1));
    EXPECT_NE(answers->threadOf(0), std::this_thread::get_id());
    EXPECT_NE(login->threadOf(0), std::this_thread::get_id());
}

TEST_F(RequestTest, OperationIdsAreDistinctAndNonZero)
{
    auto answers = Inbox<LogoutResponse>::make();
    const std::uint64_t first = m_client->logout({"1"}, answers->sink());
    const std::uint64_t second = m_client->logout({"2"}, answers->sink());
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(answers->waitFor(2));
}

class DeferredAnswerTest : public LinkTest {};

TEST_F(DeferredAnswerTest, InternalParamsAreWhatTheServiceAnswers)
{
    makeServer();
    auto requests = Inbox<GetInternalParamsRequestEvent>::make();
    m_server->subscribe(std::function<void(const GetInternalParamsRequestEvent&)>(
        [this, sink = requests->sink()](const GetInternalParamsRequestEvent& event) {
            sink(event);
            // The service answers failures of its own with a result other than 0.
            if (event.appKey == "bad")
                m_server->setApiResult(event.reqId, 7, std::nullopt);
            else
                m_server->setApiResult(event.reqId, 0, R"({"protocolVersion":5})");
        }));
    startLink();

    GetInternalParamsArgs args{"app-key", true, false, true, false};
    const auto good = answerOf<GetInternalParamsResponse>([&](auto sink) { return m_client->getInternalParams(args, sink); });
    args.appKey = "bad";
    const auto bad = answerOf<GetInternalParamsResponse>([&](auto sink) { return m_client->getInternalParams(args, sink); });

    EXPECT_EQ(good.apiError, result::Success);
    EXPECT_EQ(good.internalParams, R"({"protocolVersion":5})");
    EXPECT_EQ(bad.apiError, result::ServiceFailure);
    EXPECT_EQ(bad.errorCode, 7);
    const GetInternalParamsRequestEvent event = requests->at(0);
    EXPECT_EQ(event.appKey, "app-key");
    EXPECT_TRUE(event.supportsAddParticipant);
    EXPECT_FALSE(event.supportsP2PRelay);
    EXPECT_TRUE(event.supportsWaitForAdmin);
    EXPECT_FALSE(event.supportsHold);
    EXPECT_NE(requests->at(0).reqId, requests->at(1).reqId);
}

// The service answers with HTTP-style codes: its 200 is a success that the messenger must not lose.
TEST_F(DeferredAnswerTest, InternalParamsResultsOfTheSuccessClassAreAnswers)
{
    makeServer();
    // The request's key names the result the service answers with.
    m_server->subscribe(
        std::function<void(const GetInternalParamsRequestEvent&)>([this](const GetInternalParamsRequestEvent& event) {
            m_server->setApiResult(event.reqId, std::stoll(event.appKey), "params-" + event.appKey);
        }));
    startLink();

    struct Case {
        std::int64_t result;
        bool success;
    };
    for (const Case& c : {Case{0, true}, Case{200, true}, Case{204, true}, Case{199, false}, Case{300, false}, Case{503, false},
                          Case{-200, false}}) {
        const auto answer = answerOf<GetInternalParamsResponse>([&](auto sink) {
            return m_client->getInternalParams({std::to_string(c.result), false, false, false, false}, sink);
        });
        EXPECT_EQ(answer.apiError, c.success ? result::Success : result::ServiceFailure) << c.result;
        EXPECT_EQ(answer.errorCode, c.success ? std::nullopt : std::optional<std::int64_t>(c.result)) << c.result;
        EXPECT_EQ(answer.internalParams, "params-" + std::to_string(c.result)) << c.result;
    }
}

TEST_F(DeferredAnswerTest, DiagnosticsReportWaitsForItsResult)
{
    makeServer();
    auto requests = listen<SendDiagnosticsReportRequestEvent>();
    startLink();

    SendDiagnosticsReportArgs args;
    args.text = "it froze";
    args.reportType = 3;
    args.additionalCollectors =
        std::vector<CollectorSpec>{UnknownCollectorSpec{}, RegexCollectorSpec{"logs", "/tmp/logs", R"(log_\d+\.txt)"}};
    auto answers = Inbox<SendDiagnosticsReportResponse>::make();
    ASSERT_NE(m_client->sendDiagnosticsReport(args, answers->sink()), 0u);
    ASSERT_TRUE(requests->waitFor(1));
    EXPECT_EQ(answers->size(), 0u);

    const SendDiagnosticsReportRequestEvent event = requests->at(0);
    m_server->setDiagnosticsReportResult(event.reqId, static_cast<DiagnosticsReportError>(5), "no such folder");
    ASSERT_TRUE(answers->waitFor(1));

    EXPECT_EQ(event.text, "it froze");
    EXPECT_EQ(event.reportType, 3);
    EXPECT_EQ(event.additionalCollectors, args.additionalCollectors);
    const SendDiagnosticsReportResponse answer = answers->at(0);
    EXPECT_EQ(answer.apiError, result::ServiceFailure);
    EXPECT_EQ(answer.resultCode, static_cast<DiagnosticsReportError>(5));
    EXPECT_EQ(answer.message, "no such folder");
}

class ServiceRefusalTest : public LinkTest {};

TEST_F(ServiceRefusalTest, RequestNobodyTakesIsRefused)
{
    makeServer();
    startLink();
    const auto answer = answerOf<LoginResponse>([&](auto sink) { return m_client->login({"42", "t"}, sink); });
    EXPECT_EQ(answer.apiError, result::ServiceFailure);
}

TEST_F(ServiceRefusalTest, RequestBeforeStartIsRefusedAndNotDelivered)
{
    makeServer();
    auto logins = listen<LoginRequestEvent>();
    m_client = makeClient(clientConfig());

    const auto answer = answerOf<LoginResponse>([&](auto sink) { return m_client->login({"42", "t"}, sink); });

    EXPECT_EQ(answer.apiError, result::TransportError);
    EXPECT_EQ(logins->size(), 0u);
}

TEST_F(ServiceRefusalTest, SubscriberFailureFailsOnlyThatRequest)
{
    makeServer();
    auto logouts = listen<LogoutRequestEvent>();
    m_server->subscribe(std::function<void(const LoginRequestEvent&)>(
        [](const LoginRequestEvent&) { throw std::runtime_error("broken handler"); }));
    startLink();

    const auto failed = answerOf<LoginResponse>([&](auto sink) { return m_client->login({"42", "t"}, sink); });
    const auto next = answerOf<LogoutResponse>([&](auto sink) { return m_client->logout({"42"}, sink); });

    EXPECT_EQ(failed.apiError, result::ServiceFailure);
    EXPECT_EQ(next.apiError, result::Success);
    EXPECT_EQ(logouts->size(), 1u);
}

TEST_F(ServiceRefusalTest, ClientThatIsNotStartedIssuesNothing)
{
    makeServer();
    auto logins = listen<LoginRequestEvent>();
    m_server->start();
    Client idle(clientConfig());
    auto released = std::make_shared<Flag>();
    auto ran = std::make_shared<Flag>();

    const std::uint64_t id =
        idle.login({"42", "t"}, [probe = std::make_shared<ReleaseProbe>(released), ran](const LoginResponse&) { ran->raise(); });

    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(released->raised());
    EXPECT_FALSE(ran->raised());
    EXPECT_EQ(logins->size(), 0u);
}

} // namespace
} // namespace rudiv::rpc::test
