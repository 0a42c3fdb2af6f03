// The service's account for the calls SDK: the account with its registry, the in-call factories,
// the purge of a user's files, the toggles source and the live stream model.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "account/account_stubs.h"
#include "account/app_data.h"
#include "account/orvane_account.h"
#include "account/orvane_account_factory.h"
#include "account/orvane_live_stream_data_model.h"
#include "account/orvane_participants_data_model.h"
#include "account/orvane_toggles_stub.h"
#include "ipc_test_support.h"
#include "message_capture.h"
#include "sdk/account/account_settings.h"
#include "sdk/account/in_call_data_models_factory.h"
#include "settings/path_manager.h"

namespace {

using account::ToggleName;
using account::ToggleValue;

void writeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

// The service's folders in a temporary folder, which is also the calls SDK's data folder.
class AccountBridgeTest : public QtAppTest {
protected:
    void SetUp() override
    {
        QtAppTest::SetUp();
        AppData::setPathToAppData(m_folder.path());
    }
    void TearDown() override
    {
        AppData::setPathToAppData(QString());
        QtAppTest::TearDown();
    }

    std::unique_ptr<account::OrvaneAccountImpl> makeAccount(const QString& userId, bool anonym)
    {
        account::OrvaneAccountFactoryImpl factory(adapter, paths);
        auto registry =
            factory.createDataModelsRegistry(account::AccountKey(QStringLiteral("{k-") + userId + "}"), userId, anonym, settings);
        return std::unique_ptr<account::OrvaneAccountImpl>(dynamic_cast<account::OrvaneAccountImpl*>(registry.release()));
    }

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    QTemporaryDir m_folder;
    SignalOnlyAdapter adapter;
    DesktopAppModels::PathManager paths{QDir(m_folder.path()), QDir(m_folder.path()), {}};
    Settings::AccountSettings settings{QDir(m_folder.path()).filePath("auth.json"), "app"};
};

TEST_F(AccountBridgeTest, TheFactoryMakesTheAccountItIsAskedForAndALoginModelThatDoesNothing)
{
    account::OrvaneAccountFactoryImpl factory(adapter, paths);
    const account::AccountKey key(QStringLiteral("{user-key}"));
    auto registry = factory.createDataModelsRegistry(key, QStringLiteral("42"), false, settings);

    ASSERT_TRUE(registry);
    account::Account& account = registry->getAccount();
    EXPECT_EQ(account.getKey(), key);
    EXPECT_EQ(account.getUserId(), QStringLiteral("42"));
    EXPECT_FALSE(account.isAnonym());
    EXPECT_FALSE(registry->isLogoutProcessing());

    auto login = factory.createLoginModel();
    ASSERT_TRUE(dynamic_cast<account::LoginModelStub*>(login.get()));
    QSignalSpy loggedIn(login.get(), &account::LoginModel::gotLoggedIn);
    login->doLogin();
    login->deeplinkAuth(QStringLiteral("link"));
    EXPECT_EQ(loggedIn.count(), 0);
}

TEST_F(AccountBridgeTest, PurgeRemovesOnlyTheUsersFilesAndNothingForTheAnonymousAccount)
{
    struct Case {
        const char* name;
        bool anonym;
        bool removed;
    };
    for (const Case& c : {Case{"user", false, true}, Case{"anonymous", true, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(m_folder.path()).mkpath("cache_42/avatars"));
        writeFile(path("cache_42/avatars/a.png"));
        writeFile(path("config_42.json"));
        writeFile(path("webrtc_settings_42.json"));
        writeFile(path("webrtc_settings_42_exp.json"));
        // Another user's files whose names begin like this user's.
        ASSERT_TRUE(QDir(m_folder.path()).mkpath("cache_420"));
        writeFile(path("config_420.json"));
        writeFile(path("webrtc_settings_420.json"));

        makeAccount(QStringLiteral("42"), c.anonym)->purge();

        EXPECT_EQ(QDir(path("cache_42")).exists(), !c.removed);
        EXPECT_EQ(QFile::exists(path("config_42.json")), !c.removed);
        EXPECT_EQ(QFile::exists(path("webrtc_settings_42.json")), !c.removed);
        EXPECT_EQ(QFile::exists(path("webrtc_settings_42_exp.json")), !c.removed);
        EXPECT_TRUE(QDir(path("cache_420")).exists());
        EXPECT_TRUE(QFile::exists(path("config_420.json")));
        EXPECT_TRUE(QFile::exists(path("webrtc_settings_420.json")));
    }
}

TEST_F(AccountBridgeTest, PurgeWithoutFilesOfTheUserReportsNothing)
{
    MessageCapture messages;
    makeAccount(QStringLiteral("42"), false)->purge();
    EXPECT_TRUE(messages.all(QtCriticalMsg).isEmpty());
}

TEST_F(AccountBridgeTest, PurgeNeverLeavesTheServicesFoldersWhateverTheUserId)
{
    // "cache_" + "/../victim" would name the folder "victim" beside the users' cache folders.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath("cache_"));
    ASSERT_TRUE(QDir(m_folder.path()).mkpath("victim"));
    writeFile(path("victim/kept.txt"));
    MessageCapture messages;

    makeAccount(QStringLiteral("/../victim"), false)->purge();

    EXPECT_TRUE(QFile::exists(path("victim/kept.txt")));
    EXPECT_TRUE(messages.hasCritical("cannot name a file"));
}

TEST_F(AccountBridgeTest, TheTogglesFileOfAUserLiesInTheDataFolder)
{
    EXPECT_EQ(account::getTogglesDir(), QDir(m_folder.path()));
    EXPECT_EQ(account::getPathToServerTogglesJson(QStringLiteral("42")), path("config_42.json"));
}

TEST_F(AccountBridgeTest, LogoutDoesNothingOnceTheAccountIsLoggingOut)
{
    auto account = makeAccount(QStringLiteral("42"), false);
    account->enableLogoutProcessingFlag();
    account->logout();
    EXPECT_TRUE(account->isLogoutProcessing());
}

TEST_F(AccountBridgeTest, TheRegistryOffersOnlyTokenProviderWatchTogetherAndToggles)
{
    auto account = makeAccount(QStringLiteral("42"), false);

    EXPECT_FALSE(account->getSelfDataModel().isValid());
    EXPECT_FALSE(account->getSelfDataModel().isValid());
    EXPECT_FALSE(account->getChatsDataModel().isValid());
    EXPECT_FALSE(account->getQueuePoll().isValid());
    EXPECT_FALSE(account->getStatsService().isValid());

    EXPECT_TRUE(account->getCallTokenProvider().isValid());
    EXPECT_EQ(account->getToggles().get(), account->getToggles().get());
    const account::OrvaneAccountImpl& constAccount = *account;
    EXPECT_EQ(constAccount.getToggles().get(), account->getToggles().get());
    EXPECT_TRUE(dynamic_cast<account::OrvaneTogglesStub*>(account->getToggles().get()));

    auto videos = account->getWatchTogetherVideos();
    ASSERT_TRUE(videos.isValid());
    EXPECT_FALSE(videos.ref().getInfoCacheRef().getVideoInfoById(calls::MovieKeyCommon()));
    EXPECT_FALSE(videos.ref().getInfoCacheRef().requestLoadingDataByRecommended(1, std::nullopt));
    EXPECT_FALSE(videos.ref().getPreviewCacheRef().getVideoPreviewById(calls::MovieKeyCommon()));
}

TEST_F(AccountBridgeTest, EachCallGetsItsOwnInCallFactory)
{
    std::vector<SDK::ApiUserIdVec> asked;
    QObject::connect(&adapter, &IpcServerAdapter::notifyNeedPartiesInfo,
                     [&](const QString&, const QString& ownerId, const SDK::ApiUserIdVec& ids) {
                         EXPECT_EQ(ownerId, QStringLiteral("42"));
                         asked.push_back(ids);
                     });
    auto account = makeAccount(QStringLiteral("42"), false);
    auto first = account->createDataModelsFactory(QStringLiteral("call-1"));
    auto second = account->createDataModelsFactory(QStringLiteral("call-2"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());

    auto fromFirst = first->createParticipantsDataModel();
    first.reset();

    auto participants = second->createParticipantsDataModel();
    ASSERT_TRUE(participants);
    EXPECT_TRUE(second->isTracked(participants->getId()));
    participants->update({account::EntityId(std::string("7"), account::EntityKind::User)}, false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], SDK::ApiUserIdVec{"7"});
    // The model of the destroyed factory outlives it and still works.
    fromFirst->update({account::EntityId(std::string("8"), account::EntityKind::User)}, false);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(account->createDataModelsFactory(QStringLiteral("call-3")));
}

TEST_F(AccountBridgeTest, TheInCallFactoryOffersParticipantsJoinLinkAndLiveStreamModelsOnly)
{
    auto account = makeAccount(QStringLiteral("42"), false);
    auto factory = account->createDataModelsFactory(QStringLiteral("call"));

    EXPECT_FALSE(factory->createCallDataModel());
    EXPECT_FALSE(factory->createEditedNamesDataModel());

    auto joinLink = factory->createJoinLinkDataModel();
    ASSERT_TRUE(joinLink);
    EXPECT_TRUE(factory->isTracked(joinLink->getId()));
    EXPECT_FALSE(joinLink->getInfo(false));

    auto seven = factory->createLiveStreamDataModel(7);
    auto eight = factory->createLiveStreamDataModel(8);
    ASSERT_TRUE(seven && eight);
    EXPECT_NE(seven.get(), eight.get());
    EXPECT_NE(seven->getId(), eight->getId());
    EXPECT_TRUE(seven->getInfo());
    EXPECT_TRUE(eight->getInfo());
    seven->deactivate();
    EXPECT_FALSE(seven->getInfo());
    EXPECT_TRUE(eight->getInfo());
}

TEST_F(AccountBridgeTest, TheLiveStreamModelConfirmsFromTheEventLoop)
{
    auto account = makeAccount(QStringLiteral("42"), false);
    auto factory = account->createDataModelsFactory(QStringLiteral("call"));
    auto model = factory->createLiveStreamDataModel(1);
    QSignalSpy started(model.get(), &account::LiveStreamDataModel::gotRecordStart);
    QSignalSpy deleted(model.get(), &account::LiveStreamDataModel::gotVideoDeleteResult);

    model->requestStartStreaming(
        RurudApi::InitialStreamInfo{QStringLiteral("Evening"), 5, static_cast<account::RecordStreamType>(1)});
    model->requestVideoDelete(10, 20);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_FALSE(model->isVideoDeleteSupported());

    ASSERT_TRUE(waitFor([&] { return started.count() == 1 && deleted.count() == 1; }));
    const QList<QVariant> start = started.at(0);
    EXPECT_FALSE(start.at(0).value<std::optional<account::VideoId>>());
    EXPECT_EQ(start.at(1).value<std::optional<int64_t>>(), std::optional<int64_t>(5));
    EXPECT_EQ(start.at(2).value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("Evening")));
    EXPECT_EQ(start.at(3).value<account::RecordStreamType>(), static_cast<account::RecordStreamType>(1));
    const QList<QVariant> deletion = deleted.at(0);
    EXPECT_EQ(deletion.at(0).value<int64_t>(), 10);
    EXPECT_EQ(deletion.at(1).value<int64_t>(), 20);
    EXPECT_EQ(deletion.at(2).value<account::VideoDeleteResult>(), account::VideoDeleteResult::Success);
}

TEST_F(AccountBridgeTest, ALiveStreamModelHandsOutSpectatorModelsOnlyWhileActive)
{
    auto account = makeAccount(QStringLiteral("42"), false);
    auto factory = account->createDataModelsFactory(QStringLiteral("call"));
    auto model = factory->createLiveStreamDataModel(1);

    auto first = model->subscribeLiveSpectatorsDataModel(3);
    auto second = model->subscribeLiveSpectatorsDataModel(3);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);

    model->deactivate();
    EXPECT_FALSE(model->subscribeLiveSpectatorsDataModel(3));
}

TEST(OrvaneTogglesStubTest, AnswersFromItsFixedTable)
{
    const std::vector<std::pair<ToggleName, QString>> table = {
        {ToggleName::call_df_atten_lim_par_desktop, "25"},
        {ToggleName::call_webrtc_audiodelay_desktop, "25"},
        {ToggleName::call_noise_reduction_auto_mode, "strong"},
        {ToggleName::call_screen_share_base_bitrate, "800"},
        {ToggleName::call_screen_share_max_qp, "10"},
        {ToggleName::call_screen_share_msg_size_kb, "64"},
        {ToggleName::call_video_encoders_config,
         R"({"values":{"WINDOWS_X86_64":"default","MACOS_X86_64":"native","MACOS_ARM":"native","DEFAULT":"default"}})"},
        {ToggleName::call_fast_screen_share,
         R"({"values":{"WINDOWS_X86_64":"disabled", "MACOS_X86_64":"disabled", "DEFAULT":"enabled"}})"},
        {ToggleName::call_all_hands_down, "25"},
        {ToggleName::call_use_texture_uploader_std, "25"},
    };
    account::OrvaneTogglesStub toggles;
    for (const auto& [name, text] : table) {
        SCOPED_TRACE(account::toggleNameToString(name).toStdString());
        const ToggleValue value = toggles.getToggle(name);
        ASSERT_TRUE(value.isEnabled());
        EXPECT_EQ(value.get(), text);
        EXPECT_EQ(toggles.getToggleRaw(name), std::optional<ToggleValue>(value));
    }
    EXPECT_FALSE(toggles.getToggle(ToggleName::call_debug_menu).isEnabled());
}

TEST(OrvaneTogglesStubTest, LeavesTwoTogglesUnsetAndIgnoresLocalOverrides)
{
    account::OrvaneTogglesStub toggles;
    QSignalSpy updated(&toggles, &account::Toggles::gotUpdated);

    EXPECT_FALSE(toggles.getToggleRaw(ToggleName::call_inbound_nisqa));
    EXPECT_FALSE(toggles.getToggleRaw(ToggleName::call_ice_renomination));
    const std::optional<ToggleValue> debugMenu = toggles.getToggleRaw(ToggleName::call_debug_menu);
    ASSERT_TRUE(debugMenu);
    EXPECT_FALSE(debugMenu->isEnabled());

    toggles.setLocalToggle(ToggleName::call_screen_share_max_qp, ToggleValue(true, QStringLiteral("99")));
    EXPECT_EQ(toggles.getToggle(ToggleName::call_screen_share_max_qp).get(), QStringLiteral("10"));
    EXPECT_FALSE(toggles.isLocal(ToggleName::call_screen_share_max_qp));
    toggles.unsetLocalToggle(ToggleName::call_screen_share_max_qp);
    toggles.resetLocalToggles();
    EXPECT_EQ(updated.count(), 0);
}

} // namespace
