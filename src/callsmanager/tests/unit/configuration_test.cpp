#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>

#include "calls_path.h"
#include "configuration.h"
#include "link/cert_generator.h"
#include "link/connection_config.h"
#include "fakes.h"
#include "platform/logger_records.h"

namespace {

using namespace CallsTest;
namespace AppSettingId = AppSettings::AppSettingId;
using Calls::Native::Config;
using Calls::Native::Configuration;
using CoreTypes::Settings::SettingValue;

Calls::Native::PortRangeConfig servicePorts() { return {{61415, 51215, 58675}, 10}; }

std::vector<std::uint16_t> walk(Config& config, int switches)
{
    std::vector<std::uint16_t> ports{config.getPort()};
    for (int index = 0; index < switches; ++index) {
        config.switchToNextPort();
        ports.push_back(config.getPort());
    }
    return ports;
}

TEST(ConfigTest, WithoutRememberedPortWalksTheBlocksInOrderAndStartsOver)
{
    auto settings = std::make_shared<FakeSettings>();
    Config config("device", servicePorts(), settings, settings);
    const auto ports = walk(config, 30);
    std::vector<std::uint16_t> expected;
    for (const std::uint16_t start : {61415, 51215, 58675}) {
        for (std::uint16_t offset = 0; offset < 10; ++offset) {
            expected.push_back(static_cast<std::uint16_t>(start + offset));
        }
    }
    expected.push_back(61415);
    EXPECT_EQ(ports, expected);
    EXPECT_EQ(std::get<std::uint64_t>(*settings->settingValue(AppSettingId::SdkPort)), 61415u);
    EXPECT_EQ(config.getDeviceId(), "device");
    EXPECT_FALSE(config.getResolvedRpcPort());
    config.setResolvedRpcPort(4000);
    EXPECT_EQ(config.getResolvedRpcPort(), std::optional<std::uint16_t>(4000));
}

struct RememberedCase {
    std::optional<SettingValue> stored;
    std::vector<std::uint16_t> firstPorts;
    const char* logged;
};

class RememberedPortTest : public testing::TestWithParam<RememberedCase> {};

TEST_P(RememberedPortTest, FirstPortFollowsWhatTheSettingsRemember)
{
    Logger::ScopedRecordCapture capture;
    auto settings = std::make_shared<FakeSettings>();
    if (GetParam().stored) {
        settings->set(AppSettingId::SdkPort, *GetParam().stored);
    }
    Config config("device", servicePorts(), settings, settings);
    EXPECT_EQ(walk(config, static_cast<int>(GetParam().firstPorts.size()) - 1), GetParam().firstPorts);
    const auto records = capture.withCategory("Config");
    if (GetParam().logged == nullptr) {
        EXPECT_TRUE(records.empty());
    } else {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, GetParam().logged);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stored, RememberedPortTest,
    testing::Values(RememberedCase{SettingValue(std::uint64_t{51220}), {51220, 51221, 51222, 51223, 51224, 58675}, nullptr},
                    RememberedCase{SettingValue(std::uint64_t{58684}), {61415, 61416}, nullptr},
                    RememberedCase{SettingValue(std::uint64_t{8080}), {61415, 61416}, "port from storage not found in range!"},
                    // A damaged value must not keep the service from ever starting.
                    RememberedCase{
                        SettingValue(std::uint64_t{70000}), {61415}, "sdk port in settings storage is not a port: 70000"},
                    RememberedCase{SettingValue(std::string("61420")), {61415}, "Incorrect type of sdk port in settings storage"},
                    RememberedCase{std::nullopt, {61415}, "Could not read sdk port value from application settings storage"}));

TEST(ConfigTest, RefusesMissingSettingsAndAnEmptyDeviceId)
{
    auto settings = std::make_shared<FakeSettings>();
    EXPECT_THROW(Config("device", servicePorts(), nullptr, settings), Utilities::CheckException);
    EXPECT_THROW(Config("device", servicePorts(), settings, nullptr), Utilities::CheckException);
    EXPECT_THROW(Config("", servicePorts(), settings, settings), Utilities::CheckException);
}

struct SwitchCase {
    std::optional<SettingValue> stored;
    bool certificates;
    bool bootstrap;
    const char* logged;
};

class SwitchReadTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchReadTest, ReadsBothSwitchesAndFallsBackToTheirDefaultsWithALogLine)
{
    Logger::ScopedRecordCapture capture;
    auto settings = std::make_shared<FakeSettings>();
    Configuration configuration(settings, settings);
    if (GetParam().stored) {
        settings->set(AppSettingId::UseGrpcCert, *GetParam().stored);
        settings->set(AppSettingId::DesktopCallBootstrap, *GetParam().stored);
    }
    EXPECT_EQ(configuration.getUseGrpcCertConfiguration(), GetParam().certificates);
    EXPECT_EQ(configuration.getDesktopCallBootstrapEnabled(), GetParam().bootstrap);
    const auto records = capture.withCategory("Configuration");
    if (GetParam().logged == nullptr) {
        EXPECT_TRUE(records.empty());
        return;
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message,
              std::string(GetParam().logged) + "UseGrpcCert" +
                  (GetParam().stored ? " in settings storage" : " value from application settings storage"));
    EXPECT_EQ(records[1].message,
              std::string(GetParam().logged) + "DesktopCallBootstrap" +
                  (GetParam().stored ? " in settings storage" : " value from application settings storage"));
}

INSTANTIATE_TEST_SUITE_P(Values, SwitchReadTest,
                         testing::Values(SwitchCase{SettingValue(true), true, true, nullptr},
                                         SwitchCase{SettingValue(false), false, false, nullptr},
                                         SwitchCase{std::nullopt, true, false, "Could not read "},
                                         SwitchCase{SettingValue(std::uint64_t{1}), true, false, "Incorrect type of "}));

TEST(ConfigurationTest, SettersWriteTheBoolUnderTheirKeys)
{
    auto settings = std::make_shared<FakeSettings>();
    Configuration configuration(settings, settings);
    configuration.setUseGrpcCertConfiguration(true);
    configuration.setDesktopCallBootstrapEnabled(false);
    EXPECT_EQ(settings->settingValue(AppSettingId::UseGrpcCert), SettingValue(true));
    EXPECT_EQ(settings->settingValue(AppSettingId::DesktopCallBootstrap), SettingValue(false));
    EXPECT_TRUE(configuration.getUseGrpcCertConfiguration());
}

TEST(ConfigurationTest, RefusesAnEmptyReaderFirst)
{
    try {
        Configuration(nullptr, nullptr);
        FAIL() << "accepted empty settings";
    } catch (const Utilities::CheckException& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("ISettingsReader"));
    }
}

TEST(CertGeneratorFactoryTest, KeepsTheGeneratorWhileTheSwitchKeepsItsValue)
{
    auto settings = std::make_shared<FakeSettings>();
    auto configuration = std::make_shared<Configuration>(settings, settings);
    configuration->setUseGrpcCertConfiguration(false);
    Calls::Native::RpcCertGeneratorFactory factory(configuration);
    const auto first = factory.getRpcCertGenerator();
    EXPECT_EQ(factory.getRpcCertGenerator(), first);
    EXPECT_FALSE(first->getRootCert());
    EXPECT_FALSE(first->getClientKey());
    configuration->setUseGrpcCertConfiguration(true);
    EXPECT_NE(factory.getRpcCertGenerator(), first);
}

struct PathCase {
    std::u16string directory;
    std::string name;
    std::string path;
};

class ProgramPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ProgramPathTest, IsTheNameFolderWithBinAndTheNameAgain)
{
    EXPECT_EQ(Calls::Native::programPathIn(GetParam().directory, GetParam().name).string(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramPathTest,
                         testing::Values(PathCase{u"/opt/app", "svc", "/opt/app/svc/bin/svc"},
                                         PathCase{u"/", "svc", "/svc/bin/svc"},
                                         PathCase{u"/opt/\u0437\u0432\u043e\u043d\u043e\u043a", "svc",
                                                  "/opt/\xd0\xb7\xd0\xb2\xd0\xbe\xd0\xbd\xd0\xbe\xd0\xba/svc/bin/svc"}));

TEST(CallsPathTest, BinaryPathResolvesLinksAndIsEmptyForAMissingProgram)
{
    Logger::ScopedRecordCapture capture;
    const auto expected = Calls::Native::callsSDKPath("calls-path-test-service");
    EXPECT_EQ(expected.parent_path().parent_path().parent_path().string(), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_TRUE(Calls::Native::callsBinaryPath("calls-path-test-service").empty());
    const auto records = capture.withCategory("CallsPath");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(records[0].message, testing::StartsWith("binary path is invalid, error - No such file or directory; "));
    EXPECT_THAT(records[0].message, testing::EndsWith(expected.string()));

    // A program reached through a link resolves to its target.
    const auto link = Calls::Native::callsSDKPath("calls-path-test-link");
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(CALLS_FAKE_SERVICE, link);
    EXPECT_EQ(Calls::Native::callsBinaryPath("calls-path-test-link"), std::filesystem::canonical(CALLS_FAKE_SERVICE));
    std::filesystem::remove_all(link.parent_path().parent_path());
}

} // namespace
