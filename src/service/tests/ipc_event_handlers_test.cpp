// What each request handler logs and emits for the records the RPC library hands it.
#include "ipc/ipc_event_handlers.h"
#include "ipc_test_support.h"
#include "message_capture.h"

using namespace calls::sdk;

namespace {

// The handler's one info line, compared whole.
struct LogCase {
    const char* name;
    std::function<void(IpcServerAdapter&)> handle;
    const char* line;
};

class HandlerLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(HandlerLogTest, WritesItsLine)
{
    SignalOnlyAdapter adapter;
    MessageCapture messages;
    GetParam().handle(adapter);
    EXPECT_EQ(messages.all(QtInfoMsg).value(0).toStdString(), GetParam().line);
}

template <class Event>
std::function<void(IpcServerAdapter&)> handling(Event event)
{
    return [event](IpcServerAdapter& adapter) { IpcEvents::handle(adapter, event); };
}

NewCallRequestEvent fullNewCall()
{
    NewCallRequestEvent event{"r1", "42", true, false, true};
    event.link = "L";
    event.peerId = "99";
    event.preferredMicro = "mic";
    event.preferredSpeaker = "spk";
    event.preferredCamera = "cam";
    event.callDescription = "D";
    event.externalLink = "E";
    event.createCallPayload = "P";
    event.fastCallSetupInfo = FastCallSetupInfo{"conv", std::nullopt, "params"};
    event.fastCallErrorInfo = FastCallErrorInfo{-5, "t", "desc"};
    event.selectDeviceById = true;
    return event;
}

ChangeMediaSettingsRequestEvent fullMediaSettings()
{
    ChangeMediaSettingsRequestEvent event;
    event.reqId = "m2";
    event.callId = "c1";
    event.targetMicro = "mic";
    event.targetSpeaker = "spk";
    event.targetDisplay = "dsp";
    event.targetCamera = "cam";
    event.microOn = true;
    event.cameraOn = false;
    event.screencastOn = true;
    event.volumeLevel = 30;
    event.volumeMute = true;
    event.displayMode = static_cast<DisplayMode>(4);
    event.deviceSelectionMode = 1;
    return event;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerLogTest,
    ::testing::Values(
        LogCase{"login_without_token", handling(LoginRequestEvent{"r1", "42", std::nullopt}),
                "Received the login request #r1 for the account 42, token provided: NO"},
        LogCase{"login_with_token", handling(LoginRequestEvent{"r1", "42", UserToken{"secret", 2}}),
                "Received the login request #r1 for the account 42, token provided: YES, type 2"},
        LogCase{"logout", handling(LogoutRequestEvent{"r2", "42"}), "Received the logout request #r2 for the account 42"},
        LogCase{"internal_params", handling(GetInternalParamsRequestEvent{42, "app-secret"}),
                "Received the internal params request with ID = 42"},
        LogCase{"my_media", handling(ChangeMyMediaRequestEvent{"r3", "c1", true, false}),
                "Received the change my media request #r3 for the call ID c1, with micro ON, with camera OFF"},
        LogCase{"visible_page", handling(ChangeVisiblePageRequestEvent{"r4", "c1", std::nullopt, 3u}),
                "Received the change visible page request #r4 for the call ID c1, tile list page index = N/A, tile "
                "grid page index = 3"},
        LogCase{"hand_state", handling(ChangeHandStateRequestEvent{"r5", "c1", static_cast<HandState>(2)}),
                "Received the change hand state request #r5 for the call ID c1, state = 2"},
        LogCase{"view_mode", handling(ChangeViewModeRequestEvent{"r6", "c1", static_cast<ViewMode>(7)}),
                "Received the change view mode request #r6 for the call ID c1, mode = 7 (UNSUPPORTED)"},
        LogCase{"hold", handling(HoldCallRequestEvent{"r7", "c1"}), "Received the hold call event #r7 for the call ID c1"},
        LogCase{"resume", handling(ResumeCallRequestEvent{"r8", "c1"}), "Received the resume call event #r8 for the call ID c1"},
        LogCase{"end_by_request", handling(EndCallRequestEvent{"r9", {"r1", false}}),
                "Received the end call request #r9 for the call key r1, using request ID as a key"},
        LogCase{"window_unknown_action",
                handling(ChangeCallWindowRequestEvent{"w1", {"c1", true}, static_cast<WindowAction>(9), false}),
                "Received the change call window request #w1 for the call key c1, using call ID as a key, with action  "
                "(FORMAL)"},
        LogCase{"window_hide", handling(ChangeCallWindowRequestEvent{"w2", {"c1", true}, WindowAction::Hide, true}),
                "Received the change call window request #w2 for the call key c1, using call ID as a key, with action "
                "HIDE (CASUAL)"},
        LogCase{"media_settings_empty", handling(ChangeMediaSettingsRequestEvent{"m1"}),
                "Received the change media settings request #m1 for the call ID N/A,\ntarget micro: N/A, target "
                "speaker: N/A, target display: N/A, target camera: N/A, selecting media device by name\nwith micro "
                "state = N/A, with camera state = N/A, with screencast state = N/A, with volume level = N/A, mute = "
                "N/A,\nwith display mode = N/A"},
        LogCase{"media_settings_full", handling(fullMediaSettings()),
                "Received the change media settings request #m2 for the call ID c1,\ntarget micro: mic, target "
                "speaker: spk, target display: dsp, target camera: cam, selecting media device by system UID\nwith "
                "micro state = ON, with camera state = OFF, with screencast state = ON, with volume level = 30, mute = "
                "YES,\nwith display mode = 4 (UNSUPPORTED)"},
        LogCase{"diagnostics_empty_list", handling(SendDiagnosticsReportRequestEvent{"d1", 3, std::vector<CollectorSpec>{}}),
                "Received the send diagnostics request #d1, report type = 3, additional collectors number = 0"},
        LogCase{"new_call_empty", handling(NewCallRequestEvent{"r1", "42"}),
                "Received the new call request #r1 on behalf of the account 42, with micro OFF, with camera OFF, "
                "peerId = N/A, link: N/A, external link: N/A, chat call = NO,\ncall creation payload: N/A,\npreferred "
                "micro: N/A, preferred speaker: N/A, preferred camera: N/A, selecting media device by name,\ncall "
                "description: N/A,\nfastCallSetupInfo: { conversationId = N/A, joinLink: N/A, internalCallerParams: "
                "N/A },\nfastCallErrorInfo: { N/A, target ID = N/A, target description: N/A }"},
        LogCase{"new_call_full", handling(fullNewCall()),
                "Received the new call request #r1 on behalf of the account 42, with micro ON, with camera OFF, "
                "peerId = 99, link: L, external link: E, chat call = YES,\ncall creation payload: P,\npreferred micro: "
                "mic, preferred speaker: spk, preferred camera: cam, selecting media device by system UID,\ncall "
                "description: D,\nfastCallSetupInfo: { conversationId = conv, joinLink: N/A, internalCallerParams: "
                "params },\nfastCallErrorInfo: { -5, target ID = t, target description: desc }"},
        LogCase{"incoming_unknown_action",
                handling(ProcessIncomingCallRequestEvent{"r2", "c9", static_cast<IncomingCallAction>(7), "42"}),
                "Received the incoming call action request #r2 for the call ID c9, with action  on behalf of the "
                "account 42, with micro OFF, with camera OFF,\ncaller ID = N/A, caller description: N/A,\n"
                "fastCallSetupInfo: { conversationId = N/A, joinLink: N/A, internalCallerParams: N/A }"},
        LogCase{"config_bytes", handling(ConfigEvent{"p1", "42", std::string(500, '\xd0') + std::string(500, '\x96')}),
                "Received the config. push, request #p1, ownerId = 42, config.size = 1000"},
        LogCase{"metadata_empty", handling(CallMetadataEvent{"p2", "c1"}),
                "Received the call metadata push, request #p2 for the call ID c1, unread messages = N/A, call "
                "description: N/A, target ID = N/A, target description: N/A,\nremote error: N/A, product-specific "
                "data block size = N/A"},
        LogCase{"metadata_zero_unread", handling(CallMetadataEvent{"p3", "c1", 0, "d", "t", "td", "e", "\xd0\x96z"}),
                "Received the call metadata push, request #p3 for the call ID c1, unread messages = 0, call "
                "description: d, target ID = t, target description: td,\nremote error: e, product-specific data block "
                "size = 2"},
        LogCase{"token_bare", handling(CallTokenDataEvent{std::nullopt, "42", "host", "secret-token"}),
                "Received the call token event by request #(N/A), for the account 42, call host: host, token size = "
                "12, AAK: not provided, session info: not provided"},
        LogCase{"token_full",
                handling(CallTokenDataEvent{"t1", "42", "host", "tok", std::string(32, 'k'), SessionInfo{"abc", 1}}),
                "Received the call token event by request #t1, for the account 42, call host: host, token size = 3, "
                "AAK: provided, size = 32, session info: provided, key size = 3"},
        LogCase{"page_error", handling(ContactListPageErrorDataEvent{std::nullopt, "s1", 18446744073709551615u, -3}),
                "Received the contact list page error event by request #(N/A), session #s1, page token = "
                "18446744073709551615, error code = -3"},
        LogCase{"list_closed", handling(ContactListClosedDataEvent{"x1", "s1", 7}),
                "Received the contact list closed event by request #x1, session #s1, error code = 7"},
        LogCase{"users_info", handling(UsersInfoDataEvent{std::nullopt, "42", {}}),
                "Received the users info event by request #(N/A), ownerId = 42, batch size = 0"},
        LogCase{"users_avatars", handling(UsersAvatarsDataEvent{"a1", {}}),
                "Received the users avatars event by request #a1, batch size = 0"},
        LogCase{"contact_page", handling(ContactListPageDataEvent{"c1", "s1", 5, true, {}}),
                "Received the contact list page event by request #c1, session #s1, page size = 0, page token = 5 "
                "(last page: YES)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandlerLog, SecretsNeverReachTheLog)
{
    SignalOnlyAdapter adapter;
    MessageCapture messages;
    IpcEvents::handle(adapter, LoginRequestEvent{"r1", "42", UserToken{"user-secret", 0}});
    IpcEvents::handle(adapter, GetInternalParamsRequestEvent{1, "app-secret"});
    IpcEvents::handle(
        adapter,
        CallTokenDataEvent{"t1", "42", "host", "token-secret", std::string("key-secret"), SessionInfo{"session-secret", 1}});
    const QString all = messages.all(QtInfoMsg).join('\n');
    for (const char* secret : {"user-secret", "app-secret", "token-secret", "key-secret", "session-secret"}) {
        EXPECT_FALSE(all.contains(QString::fromLatin1(secret))) << secret;
    }
}

class HandlerSignalTest : public QtAppTest {
protected:
    SignalOnlyAdapter m_adapter;
    QObject m_receiver;

    template <class... Args>
    auto direct(void (IpcServerAdapter::*signal)(Args...))
    {
        return receive(m_adapter, signal, m_receiver, Qt::DirectConnection);
    }
};

TEST_F(HandlerSignalTest, OutOfRangeValuesAreBoundedOrPassedAsTheyCame)
{
    auto login = direct(&IpcServerAdapter::gotUserLogin);
    auto hand = direct(&IpcServerAdapter::gotChangeHandState);
    auto viewMode = direct(&IpcServerAdapter::gotChangeViewMode);
    auto window = direct(&IpcServerAdapter::gotChangeCallWindow);
    auto incoming = direct(&IpcServerAdapter::gotIncomingCallAction);
    auto media = direct(&IpcServerAdapter::gotChangeMediaSettings);

    IpcEvents::handle(m_adapter, LoginRequestEvent{"r1", "42", UserToken{"t", 2}});
    IpcEvents::handle(m_adapter, LoginRequestEvent{"r2", "42", UserToken{"t", 1}});
    IpcEvents::handle(m_adapter, ChangeHandStateRequestEvent{"r3", "c1", static_cast<HandState>(2)});
    IpcEvents::handle(m_adapter, ChangeViewModeRequestEvent{"r4", "c1", static_cast<ViewMode>(7)});
    IpcEvents::handle(m_adapter, ChangeCallWindowRequestEvent{"r5", {"c1", true}, static_cast<WindowAction>(9), true});
    IpcEvents::handle(m_adapter, ChangeCallWindowRequestEvent{"r6", {"c1", true}, WindowAction::Fullscreenize, false});
    IpcEvents::handle(m_adapter, ProcessIncomingCallRequestEvent{"r7", "c9", static_cast<IncomingCallAction>(-1), "42"});
    IpcEvents::handle(m_adapter, ProcessIncomingCallRequestEvent{"r8", "c9", IncomingCallAction::Accept, "42"});
    IpcEvents::handle(m_adapter, fullMediaSettings());

    EXPECT_EQ(std::get<2>(login->at(0))->kind, 0);
    EXPECT_EQ(std::get<2>(login->at(1))->kind, 1);
    EXPECT_FALSE(std::get<2>(hand->at(0)));
    EXPECT_EQ(std::get<2>(viewMode->at(0)), static_cast<SDK::ViewMode>(7));
    EXPECT_EQ(std::get<2>(window->at(0)), SDK::WindowAction::HIDE);
    EXPECT_EQ(std::get<2>(window->at(1)), SDK::WindowAction::FULLSCREENIZE);
    EXPECT_EQ(std::get<2>(incoming->at(0)), SDK::IncomingCallAction::REJECT);
    EXPECT_EQ(std::get<2>(incoming->at(1)), SDK::IncomingCallAction::ACCEPT);
    const auto& settings = media->at(0);
    EXPECT_EQ(std::get<4>(settings), std::string("cam")) << "the camera is not taken for the display";
    EXPECT_EQ(std::get<11>(settings), std::string("dsp"));
    EXPECT_EQ(std::get<12>(settings), static_cast<SDK::DisplayMode>(4));
    EXPECT_TRUE(std::get<9>(settings));
}

TEST_F(HandlerSignalTest, EmptyOrBrokenTextsPassOnForTheReceiverToJudge)
{
    auto end = direct(&IpcServerAdapter::gotEndCall);
    auto login = direct(&IpcServerAdapter::gotUserLogin);
    auto config = direct(&IpcServerAdapter::gotConfig);
    IpcEvents::handle(m_adapter, EndCallRequestEvent{"", {"", false}});
    IpcEvents::handle(m_adapter, LoginRequestEvent{"", "", std::nullopt});
    IpcEvents::handle(m_adapter, ConfigEvent{"p1", "42", "\xff{}"});

    EXPECT_EQ(end->at(0), (std::tuple<QString, SDK::ApiCallKey>{QString(), SDK::ApiCallKey{QString(), false}}));
    EXPECT_TRUE(std::get<0>(login->at(0)).isEmpty());
    EXPECT_TRUE(std::get<1>(login->at(0)).isEmpty());
    EXPECT_FALSE(std::get<2>(login->at(0)));
    EXPECT_EQ(std::get<1>(config->at(0)), QString(QChar::ReplacementCharacter) + QStringLiteral("{}"));
}

TEST_F(HandlerSignalTest, NewCallCarriesEveryFieldAndDeviceBytesUnchanged)
{
    auto newCall = direct(&IpcServerAdapter::gotNewCall);
    NewCallRequestEvent event = fullNewCall();
    event.preferredMicro = std::string("\xff\xfe mic");
    IpcEvents::handle(m_adapter, event);

    const auto& [reqId, caller, micro, camera, chat, link, peer, preferredMicro, preferredSpeaker, preferredCamera, description,
                 externalLink, payload, setup, error, byId] = newCall->at(0);
    EXPECT_EQ(reqId, "r1");
    EXPECT_EQ(caller, "42");
    EXPECT_TRUE(micro && !camera && chat && byId);
    EXPECT_EQ(link, QString("L"));
    EXPECT_EQ(peer, QString("99"));
    EXPECT_EQ(preferredMicro, std::string("\xff\xfe mic"));
    EXPECT_EQ(externalLink, QString("E"));
    EXPECT_EQ(payload, QString("P"));
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->conversationId, "conv");
    EXPECT_FALSE(setup->joinLink);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode, -5);
    EXPECT_EQ(error->targetDescription, "desc");
}

TEST_F(HandlerSignalTest, UsersInfoBuildsEntitiesBlobsAndDataInOrder)
{
    auto parties = direct(&IpcServerAdapter::gotPartiesInfo);
    auto avatars = direct(&IpcServerAdapter::gotPartiesAvatars);
    auto data = direct(&IpcServerAdapter::gotPartiesData);

    UserInfo first;
    first.userId = "7";
    first.firstNames = {{1, "A"}, {1, "B"}, {9, "C"}};
    first.lastNames = {{0, "L"}};
    first.avatars = {{0, std::string("U"), std::nullopt},
                     {0, std::string(""), std::nullopt},
                     {100, std::nullopt, std::vector<std::uint8_t>{1, 2}},
                     {50, std::nullopt, std::vector<std::uint8_t>{}}};
    first.flag = true;
    UserInfo second;
    second.userId = "7";
    second.gender = 2;
    second.productSpecificData = "{}";
    IpcEvents::handle(m_adapter, UsersInfoDataEvent{std::nullopt, "42", {first, second}});

    ASSERT_EQ(parties->size(), 1u);
    const auto& [reqId, owner, entities] = parties->at(0);
    EXPECT_FALSE(reqId);
    ASSERT_EQ(entities.size(), 2u) << "a user that comes twice is two entities";
    const auto& info = std::get<account::UserInfo>(entities[0].m_entity);
    EXPECT_EQ(info.m_id.getKind(), account::EntityKind::User);
    EXPECT_EQ(info.m_id.getNumericValue(), 7);
    EXPECT_EQ(info.m_firstNames, (account::NameTable{{account::NameCase::Genitive, "B"}, {account::NameCase::Nominative, "C"}}));
    EXPECT_EQ(info.m_gender, 0);
    EXPECT_TRUE(info.m_flagA);
    EXPECT_FALSE(info.m_flagB);
    EXPECT_EQ(entities[0].m_avatarUrl, "U");
    EXPECT_EQ(std::get<account::UserInfo>(entities[1].m_entity).m_gender, 1);
    EXPECT_EQ(entities[1].m_avatarUrl, "");

    const auto& blobs = std::get<0>(avatars->at(0));
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0].size, 100u);
    EXPECT_EQ(*blobs[0].data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(blobs[1].data->empty()) << "an empty image is still a blob";
    EXPECT_EQ(std::get<0>(data->at(0)).size(), 1u);

    // The contact list reads only the plain name, and keeps an absent attribute absent.
    auto contacts = direct(&IpcServerAdapter::gotContactListPage);
    IpcEvents::handle(m_adapter, ContactListPageDataEvent{"c1", "s1", 0, false, {first}});
    const auto& entry = std::get<4>(contacts->at(0)).at(0);
    EXPECT_EQ(entry.firstName, "");
    EXPECT_EQ(entry.lastName, "L");
    EXPECT_FALSE(entry.attribute);
    EXPECT_TRUE(entry.canSelect);
    EXPECT_EQ(entry.avatarUrl, "U");
    EXPECT_EQ(data->size(), 1u) << "no product data, no further signal";
}

TEST_F(HandlerSignalTest, BatchesWithoutImagesOrDataEmitOnlyWhatTheyHave)
{
    auto parties = direct(&IpcServerAdapter::gotPartiesInfo);
    auto avatars = direct(&IpcServerAdapter::gotPartiesAvatars);
    auto contacts = direct(&IpcServerAdapter::gotContactListPage);
    auto data = direct(&IpcServerAdapter::gotPartiesData);

    IpcEvents::handle(m_adapter, UsersInfoDataEvent{"r1", "42", {}});
    IpcEvents::handle(m_adapter, UsersAvatarsDataEvent{"a1", {{"7", {0, std::string("https://a"), std::nullopt}}}});
    IpcEvents::handle(m_adapter, ContactListPageDataEvent{std::nullopt, "s1", 0, true, {}});

    ASSERT_EQ(parties->size(), 1u);
    EXPECT_EQ(std::get<0>(parties->at(0)), QString("r1"));
    EXPECT_TRUE(std::get<2>(parties->at(0)).empty());
    EXPECT_EQ(avatars->size(), 0u);
    ASSERT_EQ(contacts->size(), 1u);
    EXPECT_TRUE(std::get<4>(contacts->at(0)).empty());
    EXPECT_EQ(data->size(), 0u);
}

TEST_F(HandlerSignalTest, QueuedAvatarsShareTheirBytes)
{
    auto avatars = receive(m_adapter, &IpcServerAdapter::gotPartiesAvatars, m_receiver);
    const auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9});
    Q_EMIT m_adapter.gotPartiesAvatars({{QStringLiteral("7"), 64, bytes}});
    ASSERT_TRUE(waitFor([&] { return avatars->size() == 1; }));
    // The queued copy of the blob holds the sender's buffer, not a copy of the image.
    EXPECT_EQ(std::get<0>(avatars->at(0)).at(0).data.get(), bytes.get());
}

} // namespace
