#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <type_traits>

#include "app/build_config.h"
#include "message_capture.h"
#include "settings_folder.h"

namespace {

struct TextCase {
    const char* label;
    QString actual;
    const char* expected;
};

class BuildTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(BuildTextTest, HasItsBuildValue) { EXPECT_EQ(GetParam().actual, QString::fromUtf8(GetParam().expected)); }

INSTANTIATE_TEST_SUITE_P(
    Values, BuildTextTest,
    ::testing::Values(
        TextCase{"app_version", Config::appVersion().toString(), "26.33.0"},
        TextCase{"app_version_extended", Config::appVersionExtended().toString(), "26.33.0.79349"},
        TextCase{"app_id", QString::fromLatin1(Config::Ui::appId()), "com.zired.service.native.1"},
        TextCase{"statistics_platform", QString::fromLatin1(Config::Ui::statisticsApiPlatformName()), "rurud_calls_desktop"},
        TextCase{"package_name", QString::fromLatin1(Config::Ui::packageName()), "rudiv-erivoru"},
        TextCase{"product_name", QString::fromLatin1(Config::Ui::productNameEn()), "ZIRED"},
        TextCase{"avatars_cache", Config::Cache::avatarsCacheDirectory().toString(), "avatars_cache"},
        TextCase{"users_cache", Config::Cache::usersCacheFile().toString(), "users_cache.json"},
        TextCase{"friendly_name_cache", Config::Cache::friendlyNameCacheFile().toString(), "friendly_name_cache.json"},
        TextCase{"reactions_cache", Config::Cache::reactionsCacheDirectory().toString(), "reactions_cache"},
        TextCase{"chat_host_is_project_host", Config::projectChatHostname().toString(), "rudiv.invalid"},
        TextCase{"terms_page", Config::urlTerms().toString(), "https://rudiv.invalid/licence"},
        TextCase{"privacy_page", Config::urlPrivacyPolicy().toString(), "https://rudiv.invalid/privacy"},
        TextCase{"join_link_word", Config::deeplinkJoinCall().toString(), "join"},
        TextCase{"no_common_scheme", Config::deeplinkSchemeCommon().toString(), ""},
        TextCase{"no_update_url", Config::urlAutoUpdateLatest().toString(), ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BuildValuesTest, RpcPortIsAnUnsigned16BitValue)
{
    static_assert(std::is_same_v<decltype(Config::Zired::rpcPort()), std::uint16_t>);
    EXPECT_EQ(Config::Zired::rpcPort(), 0xEFE4);
}

TEST(BuildValuesTest, UpdatesAreOffAndNeverDue)
{
    EXPECT_EQ(Config::appUpdateIntervalSecs(), std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(Config::isAutoUpdateEnabled());
    EXPECT_FALSE(Config::scheduledUpdateEnabledDefault());
    EXPECT_TRUE(Config::isRurudCalls());
    EXPECT_EQ(Config::maxParticipantsCount(), 128);
}

TEST(BuildValuesTest, OsNameIsQtsPrettyProductName)
{
    EXPECT_EQ(Config::device(), QSysInfo::prettyProductName());
    EXPECT_EQ(&Config::device(), &Config::device());
}

TEST(BuildValuesTest, DeviceIdIsTakenOnce)
{
    const QString& first = Config::deviceId();
    EXPECT_EQ(&Config::deviceId(), &first);
    EXPECT_EQ(Config::deviceId(), first);
}

struct DeviceIdCase {
    const char* label;
    QByteArray machineUniqueId;
    // Absent: there is no machine-id file.
    std::optional<QByteArray> fileContent;
    const char* expected;
};

class DeviceIdTest : public ::testing::TestWithParam<DeviceIdCase> {};

TEST_P(DeviceIdTest, ComesFromQtOrTheMachineIdFile)
{
    const DeviceIdCase& param = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("machine-id"));
    if (param.fileContent) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*param.fileContent);
    }
    MessageCapture messages;

    EXPECT_EQ(Config::Detail::readDeviceId(param.machineUniqueId, path), QString::fromUtf8(param.expected));

    const bool failedToOpen = param.machineUniqueId.isEmpty() && !param.fileContent;
    if (failedToOpen) {
        EXPECT_EQ(messages.all(QtCriticalMsg),
                  QStringList{QStringLiteral("failed to open %1: No such file or directory").arg(path)});
    } else {
        EXPECT_TRUE(messages.all(QtCriticalMsg).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DeviceIdTest,
                         ::testing::Values(DeviceIdCase{"qt_id_wins", "4f1c0a", QByteArray("ffff\n"), "4f1c0a"},
                                           DeviceIdCase{"qt_id_without_file", "4f1c0a", std::nullopt, "4f1c0a"},
                                           DeviceIdCase{"file_with_newline", "", QByteArray("0123abcd\n"), "0123abcd"},
                                           DeviceIdCase{"first_token_of_file", "", QByteArray(" \n id-1 id-2\n"), "id-1"},
                                           DeviceIdCase{"utf8_token", "",
                                                        QByteArray("m\xc3\xa4"
                                                                   "chine"),
                                                        "m\xc3\xa4"
                                                        "chine"},
                                           DeviceIdCase{"empty_file", "", QByteArray(""), ""},
                                           DeviceIdCase{"no_file", "", std::nullopt, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

struct HostsCase {
    const char* label;
    std::vector<std::pair<const char*, QVariant>> stored;
    const char* dozova;
    const char* vuradad;
    const char* chat;
};

class CustomConfigTest : public ::testing::TestWithParam<HostsCase> {
protected:
    SettingsFolder m_folder;
};

TEST_P(CustomConfigTest, ReadsTheDebugHosts)
{
    for (const auto& [key, value] : GetParam().stored) {
        SettingsFolder::set(QString::fromLatin1(key), value);
    }
    const Config::CustomConfig config;
    EXPECT_EQ(config.dozovaHost, QString::fromLatin1(GetParam().dozova));
    EXPECT_EQ(config.vuradadHost, QString::fromLatin1(GetParam().vuradad));
    EXPECT_EQ(config.chatHost, QString::fromLatin1(GetParam().chat));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, CustomConfigTest,
    ::testing::Values(
        HostsCase{"defaults", {}, "api.rudiv.invalid", "stat.rudiv.invalid", "rudiv.invalid"},
        HostsCase{"other_group_ignored",
                  {{"network/DozovaHost", QStringLiteral("elsewhere.test")}},
                  "api.rudiv.invalid",
                  "stat.rudiv.invalid",
                  "rudiv.invalid"},
        HostsCase{"all_overridden",
                  {{"debug/DozovaHost", QStringLiteral("api.local.test")},
                   {"debug/VuradadHost", QStringLiteral("stat.local.test")},
                   {"debug/ChatHost", QStringLiteral("chat.local.test")}},
                  "api.local.test",
                  "stat.local.test",
                  "chat.local.test"},
        HostsCase{"one_overridden",
                  {{"debug/ChatHost", QStringLiteral("127.0.0.1:8443")}},
                  "api.rudiv.invalid",
                  "stat.rudiv.invalid",
                  "127.0.0.1:8443"},
        HostsCase{"number_read_as_text", {{"debug/DozovaHost", 42}}, "42", "stat.rudiv.invalid", "rudiv.invalid"},
        HostsCase{"empty_entry_kept_empty", {{"debug/DozovaHost", QString()}}, "", "stat.rudiv.invalid", "rudiv.invalid"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ApiHostNameTest, IsReadOnceForTheProcess)
{
    SettingsFolder folder;
    const QString first = Config::DozovaApi::apiHostName();
    SettingsFolder::set(QStringLiteral("debug/DozovaHost"), QStringLiteral("later.test"));
    EXPECT_EQ(Config::DozovaApi::apiHostName(), first);
    EXPECT_NE(Config::DozovaApi::apiHostName(), QStringLiteral("later.test"));
}

} // namespace
