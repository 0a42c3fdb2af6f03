#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "coroutine_test_support.h"
#include "fake_settings_storage.h"
#include "foundation/check_exception.h"
#include "platform/logger_records.h"
#include "settings/app_settings.h"

namespace {

using namespace AppSettings;
using CoreTypes::Settings::SettingValue;

class RecordingObserver : public IAppSettingsObserver {
public:
    void onSettingsChanged(AppSettingId::Id id, SettingValue value) override { calls.emplace_back(id, std::move(value)); }
    std::vector<std::pair<AppSettingId::Id, SettingValue>> calls;
};

class AppSettingsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSettingsStorage> m_storage = std::make_shared<FakeSettingsStorage>();
};

TEST_F(AppSettingsTest, DefaultsTableIsInIdOrder)
{
    const auto defaults = getDefaults();
    ASSERT_EQ(defaults.size(), 22u);
    EXPECT_EQ(defaults[AppSettingId::SdkPort].key, "calls/sdk_port");
    EXPECT_EQ(defaults[AppSettingId::Theme].defaultValue, SettingValue(std::uint64_t{2}));
    EXPECT_EQ(defaults[AppSettingId::CurrentAccountIndex].defaultValue, SettingValue(std::int64_t{-1}));
    EXPECT_EQ(defaults[AppSettingId::OutputVolume].defaultValue, SettingValue(1.0));
}

TEST_F(AppSettingsTest, AFreshStorageGivesTheDefaults)
{
    const auto provider = SettingsProvider::create(m_storage);
    const Snapshot snapshot = provider->settings();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 22u);
    for (std::size_t i = 0; i < snapshot->size(); ++i) {
        EXPECT_EQ((*snapshot)[i].id, getDefaults()[i].id);
        EXPECT_EQ((*snapshot)[i].key, getDefaults()[i].key);
        EXPECT_EQ((*snapshot)[i].value, getDefaults()[i].defaultValue);
    }
    for (const auto id : {AppSettingId::SessionId, AppSettingId::BaseDownloadPath, AppSettingId::LastDownloadPath}) {
        EXPECT_EQ(provider->settingValue(id), std::nullopt) << id;
    }
    EXPECT_EQ(provider->settingValue(static_cast<AppSettingId::Id>(22)), std::nullopt);
    EXPECT_EQ(provider->settingValue(static_cast<AppSettingId::Id>(1000)), std::nullopt);
}

TEST_F(AppSettingsTest, AStoredValueReplacesTheDefaultWhateverItsAlternative)
{
    m_storage->put("calls/sdk_port", std::uint64_t{8443});
    m_storage->put("audio/output_volume", std::string("loud"));
    const auto provider = SettingsProvider::create(m_storage);
    EXPECT_EQ(provider->settingValue(AppSettingId::SdkPort), SettingValue(std::uint64_t{8443}));
    EXPECT_EQ(provider->settingValue(AppSettingId::OutputVolume), SettingValue(std::string("loud")));
}

TEST_F(AppSettingsTest, EverySetNotifiesAndWritesEvenWithTheSameValue)
{
    const auto provider = SettingsProvider::create(m_storage);
    auto first = std::make_shared<RecordingObserver>();
    auto second = std::make_shared<RecordingObserver>();
    provider->attachObserver(first);
    provider->attachObserver(second);
    first->calls.clear();
    second->calls.clear();

    provider->set(AppSettingId::DesktopCallBootstrap, true);
    ASSERT_EQ(first->calls.size(), 1u);
    EXPECT_EQ(first->calls[0], std::make_pair(AppSettingId::DesktopCallBootstrap, SettingValue(true)));
    EXPECT_EQ(second->calls.size(), 1u);
    ASSERT_EQ(m_storage->asyncWrites.size(), 1u);
    EXPECT_EQ(m_storage->asyncWrites[0], std::make_pair(std::string("calls/desktopCallBootstrap"), SettingValue(true)));
    EXPECT_EQ(provider->settingValue(AppSettingId::DesktopCallBootstrap), SettingValue(true));

    provider->set(AppSettingId::DesktopCallBootstrap, true);
    EXPECT_EQ(first->calls.size(), 2u);
    EXPECT_EQ(m_storage->asyncWrites.size(), 2u);
}

TEST_F(AppSettingsTest, AttachingReplaysEveryValueOnceAndStoresTheObserverOnce)
{
    const auto provider = SettingsProvider::create(m_storage);
    auto observer = std::make_shared<RecordingObserver>();
    provider->attachObserver(observer);
    ASSERT_EQ(observer->calls.size(), 19u);
    EXPECT_EQ(observer->calls.front().first, AppSettingId::Language);
    EXPECT_EQ(observer->calls.back().first, AppSettingId::CurrentAccountIndex);
    EXPECT_TRUE(std::is_sorted(observer->calls.begin(), observer->calls.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));

    provider->attachObserver(observer);
    EXPECT_EQ(observer->calls.size(), 38u);
    observer->calls.clear();
    provider->set(AppSettingId::Pattern, std::uint64_t{3});
    EXPECT_EQ(observer->calls.size(), 1u);

    provider->detachObserver(observer);
    provider->set(AppSettingId::Pattern, std::uint64_t{4});
    EXPECT_EQ(observer->calls.size(), 1u);
}

TEST_F(AppSettingsTest, AnObserverWhoseOwnerIsGoneIsSkipped)
{
    const auto provider = SettingsProvider::create(m_storage);
    auto gone = std::make_shared<RecordingObserver>();
    auto alive = std::make_shared<RecordingObserver>();
    provider->attachObserver(gone);
    provider->attachObserver(alive);
    gone.reset();
    alive->calls.clear();
    provider->set(AppSettingId::Theme, std::uint64_t{1});
    provider->detachObserver(std::weak_ptr<IAppSettingsObserver>());
    provider->set(AppSettingId::Theme, std::uint64_t{0});
    EXPECT_EQ(alive->calls.size(), 2u);
}

TEST_F(AppSettingsTest, EarlierChangesSurviveWhileTheirWritesAreStillPending)
{
    const auto provider = SettingsProvider::create(m_storage);
    m_storage->applyAsyncWrites = false;
    provider->set(AppSettingId::SdkPort, std::uint64_t{7000});
    provider->set(AppSettingId::UseGrpcCert, true);
    EXPECT_EQ(provider->settingValue(AppSettingId::SdkPort), SettingValue(std::uint64_t{7000}));
    EXPECT_EQ(provider->settingValue(AppSettingId::UseGrpcCert), SettingValue(true));
}

TEST_F(AppSettingsTest, ChangesOfOtherWritersAreReadWhenTheSnapshotIsRebuilt)
{
    const auto provider = SettingsProvider::create(m_storage);
    m_storage->put("statistic/session_id", std::string("from elsewhere"));
    provider->set(AppSettingId::Theme, std::uint64_t{0});
    EXPECT_EQ(provider->settingValue(AppSettingId::SessionId), SettingValue(std::string("from elsewhere")));
}

TEST_F(AppSettingsTest, AnIdOutsideTheTableIsRefused)
{
    const auto provider = SettingsProvider::create(m_storage);
    auto observer = std::make_shared<RecordingObserver>();
    provider->attachObserver(observer);
    observer->calls.clear();
    Logger::ScopedRecordCapture logs;
    provider->set(static_cast<AppSettingId::Id>(22), true);
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_TRUE(m_storage->asyncWrites.empty());
    EXPECT_EQ(logs.withCategory("SettingsProvider").size(), 1u);
}

TEST_F(AppSettingsTest, ConstructionChecks)
{
    try {
        SettingsProvider provider(nullptr, getDefaults());
        FAIL();
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "SettingsProvider: app settings storage pointer is nullptr");
    }
    try {
        SettingsProvider provider(m_storage, {});
        FAIL();
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "SettingsProvider: app settings defaults is empty");
    }
}

TEST_F(AppSettingsTest, AProviderBeforeInitHasNoSnapshot)
{
    SettingsProvider provider(m_storage, getDefaults());
    Logger::ScopedRecordCapture logs;
    EXPECT_EQ(provider.settings(), nullptr);
    EXPECT_EQ(provider.settingValue(AppSettingId::Language), std::nullopt);
    const auto records = logs.withCategory("SettingsProvider");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Settings not initialized!");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
}

TEST_F(AppSettingsTest, TheManagerHandsOutOneProvider)
{
    const auto manager = AppSettings::create(m_storage);
    const auto provider = manager->getSettingsProvider();
    const auto reader = manager->getSettingsReader();
    const auto writer = manager->getSettingsWriter();
    writer->set(AppSettingId::AutoCorrect, true);
    EXPECT_EQ(reader->settingValue(AppSettingId::AutoCorrect), SettingValue(true));
    EXPECT_EQ((*provider->settings())[AppSettingId::AutoCorrect].value, SettingValue(true));
}

TEST(AppSettingsOnAFileTest, ASetValueReachesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto storage = Storage::createSettingsStorage(dir.filePath(QStringLiteral("app.ini")).toStdString(), 1234);
    const auto provider = SettingsProvider::create(storage);
    provider->set(AppSettingId::SdkPort, std::uint64_t{50051});
    EXPECT_EQ(test_support::runTask(storage->getValueAsync("calls/sdk_port")), SettingValue(std::uint64_t{50051}));
    EXPECT_EQ(SettingsProvider::create(storage)->settingValue(AppSettingId::SdkPort), SettingValue(std::uint64_t{50051}));
}

} // namespace
