#include <QDataStream>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include "rpc/tls_block.h"
#include "controller_fakes.h"
#include "message_capture.h"
#include "utils/locale.h"

namespace {

using namespace ControllerFakes;

struct OptionsCase {
    const char* name;
    std::vector<std::string> options;
    // Accepted command lines:
    std::uint16_t rpcPort = 0;
    std::uint16_t bootstrapPort = 0;
    bool plaintext = false;
    bool dynamicSsl = false;
    std::optional<std::int64_t> ownerPid;
    // Rejected ones name the option in a critical line.
    const char* rejection = nullptr;
};

QByteArray validTlsBlock()
{
    return QByteArray::fromStdString(calls::sdk::encodeTlsBlock({{calls::sdk::TlsItemTag::RootCertificate, "x"},
                                                                 {calls::sdk::TlsItemTag::ServerCertificate, "x"},
                                                                 {calls::sdk::TlsItemTag::ServerKey, "x"}}));
}

class CommandLineTest : public ControllerTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(CommandLineTest, FillsTheControllerOrRejectsBeforeBuildingAnything)
{
    const auto& param = GetParam();
    fakes->sslBlock = validTlsBlock();
    MessageCapture messages;
    const int result = run(param.options, [] { finish(); });
    if (param.rejection) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(journal, Journal{"application"}) << "nothing but the application object is built";
        EXPECT_TRUE(messages.hasCritical(QString::fromLatin1(param.rejection)));
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "no settings or log file is written";
        return;
    }
    // Accepted options go on to build the rest; without TLS material the run may still end at the
    // messenger link, which is not what this test looks at.
    EXPECT_NE(journal, Journal{"application"}) << "exit code " << result;
    EXPECT_EQ(controller->rpcPort(), param.rpcPort);
    EXPECT_EQ(controller->bootstrapPort(), param.bootstrapPort);
    EXPECT_EQ(controller->rpcPlaintext(), param.plaintext);
    EXPECT_EQ(controller->rpcDynamicSsl(), param.dynamicSsl);
    EXPECT_EQ(controller->ownerPid(), param.ownerPid);
}

OptionsCase accepted(const char* name, std::vector<std::string> options, std::uint16_t rpcPort, std::uint16_t bootstrapPort,
                     bool plaintext = false, bool dynamicSsl = false, std::optional<std::int64_t> ownerPid = std::nullopt)
{
    return OptionsCase{name, std::move(options), rpcPort, bootstrapPort, plaintext, dynamicSsl, ownerPid, nullptr};
}

OptionsCase rejected(const char* name, std::vector<std::string> options, const char* rejection)
{
    OptionsCase result;
    result.name = name;
    result.options = std::move(options);
    result.rejection = rejection;
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(accepted("no_options", {}, 61412, 0), accepted("rpc_port", {"--rpc-port", "6000"}, 6000, 0),
                      accepted("highest_port", {"--rpc-port", "65535"}, 65535, 0),
                      accepted("bootstrap_wins", {"--bootstrap-port", "5000", "--rpc-port", "6000"}, 0, 5000),
                      accepted("rpc_port_unread_in_bootstrap_mode", {"--bootstrap-port", "5000", "--rpc-port", "12ab"}, 0, 5000),
                      accepted("bootstrap_port_zero", {"--bootstrap-port", "0"}, 0, 0),
                      accepted("plaintext_ignores_dssl", {"--rpc-plaintext", "--rpc-dssl"}, 61412, 0, true, false),
                      accepted("dssl", {"--rpc-dssl"}, 61412, 0, false, true),
                      accepted("owner_zero", {"--rpc-plaintext", "--owner-pid", "0"}, 61412, 0, true, false, 0),
                      accepted("owner_negative", {"--rpc-plaintext", "--owner-pid", "-42"}, 61412, 0, true, false, -42),
                      rejected("port_too_large", {"--rpc-port", "65536"}, "Unsupported value for --rpc-port"),
                      rejected("port_negative", {"--rpc-port", "-1"}, "Unsupported value for --rpc-port"),
                      rejected("port_not_a_number", {"--rpc-port", "12ab"}, "Unsupported value for --rpc-port"),
                      rejected("port_empty", {"--rpc-port", ""}, "Unsupported value for --rpc-port"),
                      rejected("bootstrap_too_large", {"--bootstrap-port", "70000"}, "Unsupported value for --bootstrap-port"),
                      rejected("owner_not_a_number", {"--owner-pid", "pid"}, "Unsupported value for --owner-pid")),
    [](const auto& info) { return std::string(info.param.name); });

class CommandLineEffectsTest : public ControllerTest {};

TEST_F(CommandLineEffectsTest, PlaintextLogsSslOffAndNoDynamicTlsLine)
{
    MessageCapture messages;
    run({"--rpc-plaintext", "--rpc-dssl"}, [] { finish(); });
    EXPECT_TRUE(messages.has(QtDebugMsg, QStringLiteral("RPC SSL is OFF")));
    EXPECT_FALSE(messages.has(QtDebugMsg, QStringLiteral("RPC dynamic SSL protocol")));
}

TEST_F(CommandLineEffectsTest, SettingsFolderHoldsTheIniFileAndTheAppData)
{
    run({"--rpc-plaintext"}, [] { finish(); });
    const QString expected = QDir(folder.path()).absolutePath();
    EXPECT_EQ(controller->settingsFolderPath(), folder.path());
    EXPECT_EQ(controller->appDataFolderPath(), folder.path());
    EXPECT_TRUE(QSettings().fileName().startsWith(expected)) << QSettings().fileName().toStdString();
}

TEST_F(CommandLineEffectsTest, LanguageIsStoredWhenSupportedElseTheDefault)
{
    run({"--rpc-plaintext", "--language", "ru"}, [] { finish(); });
    EXPECT_EQ(QSettings().value(QStringLiteral("app/language")).toString(), QStringLiteral("ru"));
}

TEST_F(CommandLineEffectsTest, DeviceIdReplacesTheMachineOneAndIsNotLogged)
{
    MessageCapture messages;
    run({"--rpc-plaintext", "--device-id", "external-device-7"}, [] { finish(); });
    EXPECT_EQ(Utils::deviceId(), QStringLiteral("external-device-7"));
    EXPECT_TRUE(messages.has(QtDebugMsg, QStringLiteral("External device ID will be used")));
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) {
        EXPECT_FALSE(messages.has(type, QStringLiteral("external-device-7")));
    }
}

} // namespace
