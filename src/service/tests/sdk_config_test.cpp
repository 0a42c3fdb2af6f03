#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controller/sdk_config.h"
#include "settings/local_settings.h"
#include "settings/path_manager.h"
#include "settings_folder.h"
#include "utils/locale.h"

namespace {

// The configuration keeps process-wide copies of the texts it was first built with, and the device
// id is process-wide too: each case starts as the first build in a process and leaves both as it
// found them.
class SdkConfigTest : public ::testing::Test {
protected:
    void SetUp() override { Controllers::Detail::forgetKeptTextsForTests(); }
    void TearDown() override
    {
        Controllers::Detail::forgetKeptTextsForTests();
        Utils::setDeviceId(m_deviceId);
    }

    static void store(const QString& key, const QVariant& value) { SettingsFolder::set(key, value); }

    std_utils::SinglePtr<SDK::SDKConfig> build()
    {
        m_settings = std_utils::makeSingle<Settings::LocalSettings>();
        m_paths = std::make_unique<DesktopAppModels::PathManager>(QDir(m_folder.path()), QDir(m_folder.path()),
                                                                  std_utils::WeakPtr<Settings::LocalSettings>(m_settings));
        return Controllers::buildSdkConfig(*m_settings, *m_paths);
    }

    const QString m_deviceId = Utils::deviceId();
    SettingsFolder m_folder;
    std_utils::SinglePtr<Settings::LocalSettings> m_settings;
    std::unique_ptr<DesktopAppModels::PathManager> m_paths;
};

TEST_F(SdkConfigTest, LibraryLevelsDefaultWithoutADebugGroup)
{
    EXPECT_EQ(Controllers::readLibraryLogLevels(), (Controllers::LibraryLogLevels{1, 1, 6, 2}));
    store(QStringLiteral("debug/sdkLogLevel"), 4);
    store(QStringLiteral("debug/circlesLogLevel"), 0);
    EXPECT_EQ(Controllers::readLibraryLogLevels(), (Controllers::LibraryLogLevels{4, 1, 6, 0}));
}

TEST_F(SdkConfigTest, EmptySettingsGiveTheStartUpValues)
{
    const auto config = build();
    EXPECT_EQ(config->platform, "DESKTOP");
    EXPECT_EQ(config->productCode, "orvane");
    EXPECT_EQ(config->osName, "linux");
    EXPECT_EQ(config->transportPreference, 0);
    EXPECT_FALSE(config->transparentAudioEnabled);
    EXPECT_EQ(config->audio.audioDeviceWinDefaultKind, 0);
    EXPECT_FALSE(config->audio.audioUnitMacEnabled);
    EXPECT_FALSE(config->audio.audioUnitMacConfig.has_value());
    EXPECT_FALSE(config->network.sslVerify.certVerifyConfig.enabled);
    EXPECT_EQ(config->logsFolder, m_paths->getLogsFolder());
    EXPECT_EQ(config->authSettingsFile, m_paths->getAuthSettingsFile());
    EXPECT_EQ(config->fixedSwitches, (std::array<bool, 6>{true, false, false, false, false, true}));
    EXPECT_EQ(config->constants.clientAppId, "com.zired.service.native.1");
}

TEST_F(SdkConfigTest, StoredSettingsReachTheConfiguration)
{
    store(QStringLiteral("network/sslVerifyEnabled"), true);
    store(QStringLiteral("network/sslVerifySignaling"), true);
    store(QStringLiteral("network/transportPreference"), 2);
    store(QStringLiteral("audioSettings/enableTransparentAudio"), true);
    store(QStringLiteral("audioSettings/audioDeviceWinDefaultKind"), QStringLiteral("SYSTEM"));
    store(QStringLiteral("audioSettings/aecEnabled"), false);
    store(QStringLiteral("debug/processingSide"), QStringLiteral("server"));
    const auto config = build();
    EXPECT_TRUE(config->network.sslVerify.certVerifyConfig.enabled);
    EXPECT_FALSE(config->network.sslVerify.certVerifyConfig.verifyRevocation);
    EXPECT_TRUE(config->network.sslVerify.apiVerifyConfig.signaling);
    EXPECT_EQ(config->transportPreference, 2);
    EXPECT_TRUE(config->transparentAudioEnabled);
    EXPECT_EQ(config->audio.audioDeviceWinDefaultKind, 1);
    EXPECT_TRUE(config->audio.aecEnabled.isSet());
    EXPECT_FALSE(config->audio.aecEnabled.value());
    EXPECT_EQ(config->debug.processingSide, std::optional<QString>(QStringLiteral("server")));
}

TEST_F(SdkConfigTest, UnknownWindowsDeviceKindGivesZero)
{
    store(QStringLiteral("audioSettings/audioDeviceWinDefaultKind"), QStringLiteral("NOT_A_KIND"));
    EXPECT_EQ(build()->audio.audioDeviceWinDefaultKind, 0);
}

TEST_F(SdkConfigTest, DeviceIdGivenBeforeStartUpIsTheNetworkOne)
{
    Utils::setDeviceId(QStringLiteral("from-command-line"));
    EXPECT_EQ(build()->network.deviceId, "from-command-line");
}

} // namespace
