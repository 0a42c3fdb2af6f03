// Every request and data event of the messenger, sent by a real client over the link, reaches the
// main thread as its signal, with its values, in the order the service received them.
#include "ipc_link_fixture.h"

using namespace calls::sdk;

namespace {

class IpcLinkRequestsTest : public IpcLinkTest {
protected:
    // Records the name of every request signal in the order the main thread receives them.
    void journal(const char* name, auto signal)
    {
        QObject::connect(
            m_adapter.get(), signal, &m_receiver,
            [this, name](auto&&...) {
                m_order.push_back(name);
                m_threads.push_back(std::this_thread::get_id());
            },
            Qt::QueuedConnection);
    }

    std::vector<std::string> m_order;
    std::vector<std::thread::id> m_threads;
};

TEST_F(IpcLinkRequestsTest, EveryRequestArrivesAsItsSignalOnTheMainThreadInArrivalOrder)
{
    createAdapter();
    IpcServerAdapter& a = *m_adapter;
    journal("internal params", &IpcServerAdapter::gotInternalParams);
    journal("login", &IpcServerAdapter::gotUserLogin);
    journal("logout", &IpcServerAdapter::gotUserLogout);
    journal("new call", &IpcServerAdapter::gotNewCall);
    journal("call window", &IpcServerAdapter::gotChangeCallWindow);
    journal("my media", &IpcServerAdapter::gotChangeMyMedia);
    journal("media settings", &IpcServerAdapter::gotChangeMediaSettings);
    journal("visible page", &IpcServerAdapter::gotChangeVisiblePage);
    journal("hand", &IpcServerAdapter::gotChangeHandState);
    journal("view mode", &IpcServerAdapter::gotChangeViewMode);
    journal("hold", &IpcServerAdapter::gotHoldCall);
    journal("resume", &IpcServerAdapter::gotResumeCall);
    journal("end", &IpcServerAdapter::gotEndCall);
    journal("incoming", &IpcServerAdapter::gotIncomingCallAction);
    journal("config", &IpcServerAdapter::gotConfig);
    journal("metadata", &IpcServerAdapter::gotCallMetadata);
    journal("token", &IpcServerAdapter::gotCallToken);
    journal("parties info", &IpcServerAdapter::gotPartiesInfo);
    journal("avatars", &IpcServerAdapter::gotPartiesAvatars);
    journal("parties data", &IpcServerAdapter::gotPartiesData);
    journal("contact page", &IpcServerAdapter::gotContactListPage);
    journal("contact page error", &IpcServerAdapter::gotContactListPageError);
    journal("contact list closed", &IpcServerAdapter::gotContactListClosed);
    journal("diagnostics", &IpcServerAdapter::gotSendDiagnosticsReport);

    auto params = receive(a, &IpcServerAdapter::gotInternalParams, m_receiver);
    auto login = receive(a, &IpcServerAdapter::gotUserLogin, m_receiver);
    auto logout = receive(a, &IpcServerAdapter::gotUserLogout, m_receiver);
    auto newCall = receive(a, &IpcServerAdapter::gotNewCall, m_receiver);
    auto window = receive(a, &IpcServerAdapter::gotChangeCallWindow, m_receiver);
    auto myMedia = receive(a, &IpcServerAdapter::gotChangeMyMedia, m_receiver);
    auto settings = receive(a, &IpcServerAdapter::gotChangeMediaSettings, m_receiver);
    auto page = receive(a, &IpcServerAdapter::gotChangeVisiblePage, m_receiver);
    auto hand = receive(a, &IpcServerAdapter::gotChangeHandState, m_receiver);
    auto viewMode = receive(a, &IpcServerAdapter::gotChangeViewMode, m_receiver);
    auto hold = receive(a, &IpcServerAdapter::gotHoldCall, m_receiver);
    auto resume = receive(a, &IpcServerAdapter::gotResumeCall, m_receiver);
    auto end = receive(a, &IpcServerAdapter::gotEndCall, m_receiver);
    auto incoming = receive(a, &IpcServerAdapter::gotIncomingCallAction, m_receiver);
    auto config = receive(a, &IpcServerAdapter::gotConfig, m_receiver);
    auto metadata = receive(a, &IpcServerAdapter::gotCallMetadata, m_receiver);
    auto token = receive(a, &IpcServerAdapter::gotCallToken, m_receiver);
    auto parties = receive(a, &IpcServerAdapter::gotPartiesInfo, m_receiver);
    auto avatars = receive(a, &IpcServerAdapter::gotPartiesAvatars, m_receiver);
    auto data = receive(a, &IpcServerAdapter::gotPartiesData, m_receiver);
    auto contacts = receive(a, &IpcServerAdapter::gotContactListPage, m_receiver);
    auto pageError = receive(a, &IpcServerAdapter::gotContactListPageError, m_receiver);
    auto closed = receive(a, &IpcServerAdapter::gotContactListClosed, m_receiver);
    auto diagnostics = receive(a, &IpcServerAdapter::gotSendDiagnosticsReport, m_receiver);

    // The two requests whose answer is the service's: answered as the controller would.
    QObject::connect(
        &a, &IpcServerAdapter::gotInternalParams, &m_receiver,
        [&a](uint64_t id, auto&&...) { Q_EMIT a.notifyInternalParams(id, 0, std::string("{}")); }, Qt::QueuedConnection);
    QObject::connect(
        &a, &IpcServerAdapter::gotSendDiagnosticsReport, &m_receiver,
        [&a](const QString& reqId, auto&&...) {
            Q_EMIT a.notifyDiagnosticsReportResult(reqId, SDK::DiagnosticsReportError{}, std::nullopt);
        },
        Qt::QueuedConnection);
    startLink();

    // Each request is sent once the previous one is answered, so the service gets them in this order.
    const auto internalParams = answerOf<GetInternalParamsResponse>([&](auto sink) {
        return m_client->getInternalParams({"app-key", true, false, true, false}, sink);
    });
    EXPECT_EQ(internalParams.apiError, result::Success);
    EXPECT_EQ(internalParams.internalParams, "{}");
    answerOf<LoginResponse>([&](auto sink) { return m_client->login({"42", "user-token", 1}, sink); });
    answerOf<LogoutResponse>([&](auto sink) { return m_client->logout({"42"}, sink); });
    StartCallToPeerArgs call;
    call.userId = "42";
    call.peerId = "99";
    call.cameraOn = true;
    call.preferredMicro = "mic-1";
    const auto started = answerOf<StartCallResponse>([&](auto sink) { return m_client->startCallToUser(call, sink); });
    answerOf<ChangeCallWindowResponse>([&](auto sink) {
        return m_client->changeCallWindow({std::nullopt, "call-1", WindowAction::Show, true}, sink);
    });
    answerOf<ChangeMyMediaResponse>([&](auto sink) { return m_client->changeMyMedia({"call-1", true, false}, sink); });
    ChangeMediaSettingsArgs media;
    media.targetCamera = "camera-2";
    media.targetDisplay = "display-1";
    media.volumeLevel = 70;
    media.displayMode = DisplayMode::Replicated;
    answerOf<ChangeMediaSettingsResponse>([&](auto sink) { return m_client->changeMediaSettings(media, sink); });
    answerOf<ChangeVisiblePageResponse>([&](auto sink) {
        return m_client->changeVisiblePage({"call-1", std::nullopt, 2}, sink);
    });
    answerOf<ChangeHandStateResponse>([&](auto sink) { return m_client->changeHandState({"call-1", true}, sink); });
    answerOf<ChangeViewModeResponse>([&](auto sink) { return m_client->changeViewMode({"call-1", ViewMode::Pip}, sink); });
    answerOf<ChangeCallStateResponse>([&](auto sink) { return m_client->holdCall({"call-1"}, sink); });
    answerOf<ChangeCallStateResponse>([&](auto sink) { return m_client->resumeCall({"call-1"}, sink); });
    answerOf<EndCallResponse>([&](auto sink) { return m_client->endCall({std::nullopt, "call-1"}, sink); });
    ProcessIncomingCallArgs answer;
    answer.callId = "call-9";
    answer.action = IncomingCallAction::Accept;
    answer.userId = "42";
    answer.microOn = true;
    answer.callerId = "77";
    answerOf<ProcessIncomingCallResponse>([&](auto sink) { return m_client->processIncomingCall(answer, sink); });
    answerOf<PushConfigResponse>([&](auto sink) { return m_client->pushConfig({"42", R"({"calls":1})"}, sink); });
    PushCallMetadataArgs meta;
    meta.callId = "call-1";
    meta.unreadMsgCount = 0;
    meta.targetId = "99";
    answerOf<PushCallMetadataResponse>([&](auto sink) { return m_client->pushCallMetadata(meta, sink); });
    answerOf<DataNotification>([&](auto sink) {
        return m_client->provide(
            DataCallToken{"42", "calls.host", "call-token", std::string(32, 'k'), SessionInfo{"session-key", 9}}, sink);
    });
    UserInfo user;
    user.userId = "99";
    user.firstNames = {{0, "Ann"}, {2, "Anny"}};
    user.gender = 1;
    user.avatars = {{0, std::string("https://avatars/99"), std::nullopt}, {64, std::nullopt, std::vector<std::uint8_t>{1, 2, 3}}};
    user.productSpecificData = "{\"org\":5}";
    answerOf<DataNotification>([&](auto sink) { return m_client->provide(DataUsersInfo{"42", {user}}, sink); });
    answerOf<DataNotification>([&](auto sink) {
        return m_client->provide(DataUsersAvatars{{{"99", {128, std::nullopt, std::vector<std::uint8_t>{7}}}}}, sink);
    });
    answerOf<DataNotification>([&](auto sink) { return m_client->provide(DataContactListPage{"s1", 3, true, {user}}, sink); });
    answerOf<DataNotification>([&](auto sink) { return m_client->provide(DataContactListPageError{"s1", 4, -3}, sink); });
    answerOf<DataNotification>([&](auto sink) { return m_client->provide(DataContactListClosed{"s1", 7}, sink); });
    SendDiagnosticsReportArgs report;
    report.reportType = 2;
    report.additionalCollectors =
        std::vector<CollectorSpec>{RegexCollectorSpec{"logs", "/tmp/logs", ".*\\.log"}, UnknownCollectorSpec{}};
    const auto reported =
        answerOf<SendDiagnosticsReportResponse>([&](auto sink) { return m_client->sendDiagnosticsReport(report, sink); });
    EXPECT_EQ(reported.apiError, result::Success);

    const std::vector<std::string> expected = {"internal params",
                                               "login",
                                               "logout",
                                               "new call",
                                               "call window",
                                               "my media",
                                               "media settings",
                                               "visible page",
                                               "hand",
                                               "view mode",
                                               "hold",
                                               "resume",
                                               "end",
                                               "incoming",
                                               "config",
                                               "metadata",
                                               "token",
                                               "parties info",
                                               "avatars",
                                               "parties data",
                                               "avatars",
                                               "contact page",
                                               "parties data",
                                               "contact page error",
                                               "contact list closed",
                                               "diagnostics"};
    ASSERT_TRUE(waitFor([&] { return m_order.size() >= expected.size(); }));
    EXPECT_EQ(m_order, expected);
    for (std::thread::id thread : m_threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }

    const auto& [actionId, appKey, addParticipant, relay, waitForAdmin, supportsHold] = params->at(0);
    EXPECT_GT(actionId, 0u);
    EXPECT_EQ(appKey, "app-key");
    EXPECT_TRUE(addParticipant && !relay && waitForAdmin && !supportsHold);

    EXPECT_EQ(std::get<1>(login->at(0)), "42");
    ASSERT_TRUE(std::get<2>(login->at(0)));
    EXPECT_EQ(std::get<2>(login->at(0))->token, "user-token");
    EXPECT_EQ(std::get<2>(login->at(0))->kind, 1);
    EXPECT_EQ(std::get<1>(logout->at(0)), "42");

    const auto& callRequest = newCall->at(0);
    EXPECT_EQ(std::get<0>(callRequest), QString::fromStdString(started.requestId.value_or("")));
    EXPECT_EQ(std::get<1>(callRequest), "42");
    EXPECT_TRUE(std::get<3>(callRequest));
    EXPECT_EQ(std::get<6>(callRequest), QString("99"));
    EXPECT_EQ(std::get<7>(callRequest), std::string("mic-1"));
    EXPECT_FALSE(std::get<5>(callRequest));
    EXPECT_FALSE(std::get<14>(callRequest));

    EXPECT_EQ(std::get<1>(window->at(0)), (SDK::ApiCallKey{"call-1", true}));
    EXPECT_EQ(std::get<2>(window->at(0)), SDK::WindowAction::SHOW);
    EXPECT_TRUE(std::get<3>(window->at(0)));
    EXPECT_EQ(std::get<1>(myMedia->at(0)), "call-1");
    EXPECT_TRUE(std::get<2>(myMedia->at(0)));
    EXPECT_FALSE(std::get<3>(myMedia->at(0)));

    const auto& mediaRequest = settings->at(0);
    EXPECT_FALSE(std::get<1>(mediaRequest));
    EXPECT_EQ(std::get<4>(mediaRequest), std::string("camera-2"));
    EXPECT_EQ(std::get<7>(mediaRequest), 70u);
    EXPECT_EQ(std::get<11>(mediaRequest), std::string("display-1"));
    EXPECT_EQ(std::get<12>(mediaRequest), SDK::DisplayMode::REPLICATED);

    EXPECT_FALSE(std::get<2>(page->at(0)));
    EXPECT_EQ(std::get<3>(page->at(0)), 2u);
    EXPECT_TRUE(std::get<2>(hand->at(0)));
    EXPECT_EQ(std::get<2>(viewMode->at(0)), SDK::ViewMode::PIP);
    EXPECT_EQ(std::get<1>(hold->at(0)), "call-1");
    EXPECT_EQ(std::get<1>(resume->at(0)), "call-1");
    EXPECT_EQ(std::get<1>(end->at(0)), (SDK::ApiCallKey{"call-1", true}));

    const auto& incomingRequest = incoming->at(0);
    EXPECT_EQ(std::get<1>(incomingRequest), "call-9");
    EXPECT_EQ(std::get<2>(incomingRequest), SDK::IncomingCallAction::ACCEPT);
    EXPECT_EQ(std::get<3>(incomingRequest), "42");
    EXPECT_EQ(std::get<6>(incomingRequest), QString("77"));

    EXPECT_EQ(std::get<0>(config->at(0)), "42");
    EXPECT_EQ(std::get<1>(config->at(0)), R"({"calls":1})");
    EXPECT_EQ(std::get<0>(metadata->at(0)), "call-1");
    EXPECT_EQ(std::get<1>(metadata->at(0)), 0);
    EXPECT_EQ(std::get<3>(metadata->at(0)), QString("99"));
    EXPECT_FALSE(std::get<2>(metadata->at(0)));

    const auto& tokenEvent = token->at(0);
    EXPECT_EQ(std::get<1>(tokenEvent), "42");
    EXPECT_EQ(std::get<2>(tokenEvent), "calls.host");
    EXPECT_EQ(std::get<3>(tokenEvent).token, "call-token");
    EXPECT_EQ(std::get<3>(tokenEvent).kind, 1);
    EXPECT_EQ(std::get<4>(tokenEvent), std::string(32, 'k'));
    ASSERT_TRUE(std::get<5>(tokenEvent));
    EXPECT_EQ(std::get<5>(tokenEvent)->key, "session-key");
    EXPECT_EQ(std::get<5>(tokenEvent)->value, 9);

    const auto& [partiesReqId, ownerId, entities] = parties->at(0);
    EXPECT_EQ(ownerId, "42");
    ASSERT_EQ(entities.size(), 1u);
    const auto& info = std::get<account::UserInfo>(entities[0].m_entity);
    EXPECT_EQ(info.m_id, account::EntityId(99, account::EntityKind::User));
    EXPECT_EQ(info.m_id.getValue(), "99");
    EXPECT_EQ(info.m_firstNames.at(account::NameCase::Nominative), "Ann");
    EXPECT_EQ(info.m_firstNames.at(account::NameCase::Dative), "Anny");
    EXPECT_EQ(info.m_gender, 2);
    EXPECT_EQ(entities[0].m_avatarUrl, "https://avatars/99");
    const auto& blobs = std::get<0>(avatars->at(0));
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].size, 64u);
    EXPECT_EQ(*blobs[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::get<0>(avatars->at(1))[0].userId, "99");
    EXPECT_EQ(std::get<0>(data->at(0))[0].data, "{\"org\":5}");

    const auto& [pageReqId, sessionId, pageToken, lastPage, entries] = contacts->at(0);
    EXPECT_EQ(sessionId, "s1");
    EXPECT_EQ(pageToken, 3u);
    EXPECT_TRUE(lastPage);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].firstName, "Ann");
    EXPECT_EQ(entries[0].attribute, 2);
    EXPECT_EQ(std::get<3>(pageError->at(0)), -3);
    EXPECT_EQ(std::get<0>(closed->at(0)), "s1");
    EXPECT_EQ(std::get<1>(closed->at(0)), 7);

    EXPECT_EQ(std::get<1>(diagnostics->at(0)), 2u);
    const auto& collectors = std::get<2>(diagnostics->at(0));
    ASSERT_TRUE(collectors);
    ASSERT_EQ(collectors->size(), 2u);
    EXPECT_EQ(std::get<SDK::RegexCollectorSpec>((*collectors)[0]), (SDK::RegexCollectorSpec{"logs", "/tmp/logs", ".*\\.log"}));
    EXPECT_TRUE(std::holds_alternative<SDK::UnknownCollectorSpec>((*collectors)[1]));
}

} // namespace
