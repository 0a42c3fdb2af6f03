#include <QDataStream>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include "controller_fakes.h"
#include "ipc_test_support.h"
#include "message_capture.h"

namespace {

using namespace ControllerFakes;

// Entries of `journal` that are in `wanted`, in journal order.
Journal onlyThese(const Journal& journal, const Journal& wanted)
{
    Journal result;
    for (const auto& entry : journal) {
        if (contains(wanted, entry)) {
            result.push_back(entry);
        }
    }
    return result;
}

class StartupTest : public ControllerTest {};

TEST_F(StartupTest, BuildsInOrderRunsTheLoopAndTakesDownInReverse)
{
    const int threads = static_cast<int>(Controllers::AppController::callsCoreThreadCount(std::thread::hardware_concurrency()));
    const int result = run({"--rpc-plaintext"}, [] { finish(); });
    EXPECT_EQ(result, 0);

    const Journal order = {
        "application",
        "crashReportingLogSink",
        "logging(-)",
        "crashReporting",
        "diagnosticsComposer",
        "callsCore.start(" + std::to_string(threads) + ")",
        "ipcServerAdapter(61412,fixed,plaintext,0)",
        "accountManager(com.zired.service.native.1)",
        "contractsFactory(accounts,ipc)",
        "callsSdk",
        "windowManager",
        "callManager(windows)",
        "quitHandler",
        "notifyHealthy(true)",
        "ipc.start",
        "messengerIntegration",
        "accounts.start",
        "crash.setUserId(u1)",
        "sdk.resetStatEventsReceiver",
        "exec",
        "ipc.stop",
        "callsCore.shutDown",
    };
    EXPECT_EQ(onlyThese(journal, order), order);
    EXPECT_FALSE(contains(journal, "readIpcSslConfig")) << "plaintext never reads standard input";
    EXPECT_EQ(fakes->sdkConfigProduct, "orvane");
    EXPECT_EQ(fakes->logsFolder, QDir(folder.path()).absolutePath());
}

TEST_F(StartupTest, WritesTheBannerWhateverTheLevel)
{
    MessageCapture messages;
    run({"--rpc-plaintext"}, [] { finish(); });
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("Starting ZIRED \"26.33.0\"")))
        << messages.all(QtInfoMsg).join('\n').toStdString();
}

TEST_F(StartupTest, BootstrapPortMakesTheAdapterDiscoverItsPort)
{
    MessageCapture messages;
    run({"--rpc-plaintext", "--bootstrap-port", "5000"}, [] { finish(); });
    EXPECT_TRUE(contains(journal, "ipcServerAdapter(5000,bootstrap,plaintext,0)"));
    EXPECT_TRUE(messages.has(QtInfoMsg,
                             QStringLiteral("Creating IpcServerAdapter with bootstrapping at port 5000, "
                                            "allowExternalClients = false, disableSSL = true, SSL config. size = 0")));
}

TEST_F(StartupTest, PlaintextSettingWinsOverDynamicTlsAndStandardInputStaysUnread)
{
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        QSettings settings;
        settings.setValue(QStringLiteral("debug/rpcSecurityMode"), QStringLiteral("PLAINTEXT"));
    }
    run({"--rpc-dssl"}, [] { finish(); });
    EXPECT_FALSE(contains(journal, "readIpcSslConfig"));
    EXPECT_TRUE(contains(journal, "ipcServerAdapter(61412,fixed,plaintext,0)"));
}

TEST_F(StartupTest, DynamicTlsHandsTheBlockToTheAdapter)
{
    fakes->sslBlock = tlsBlock({{0, "root"}, {1, "cert"}, {2, "key"}});
    MessageCapture messages;
    EXPECT_EQ(run({"--rpc-dssl"}, [] { finish(); }), 0);
    const std::string size = std::to_string(fakes->sslBlock->size());
    EXPECT_TRUE(contains(journal, "ipcServerAdapter(61412,fixed,tls,3)"));
    EXPECT_TRUE(
        messages.has(QtInfoMsg, QStringLiteral("disableSSL = false, SSL config. size = ") + QString::fromStdString(size)));
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> options;
    std::optional<QByteArray> block;
    int exitCode;
    const char* critical;
};

class RefusedStartupTest : public ControllerTest, public ::testing::WithParamInterface<RefusedCase> {};

// TLS asked for but not usable never falls back to plaintext; no material at all is refused like
// a server that cannot be created.
TEST_P(RefusedStartupTest, EndsWithoutServingAndTakesDownWhatWasBuilt)
{
    const auto& param = GetParam();
    fakes->sslBlock = param.block;
    MessageCapture messages;
    EXPECT_EQ(run(param.options, [] { finish(); }), param.exitCode);
    EXPECT_TRUE(entriesStartingWith(journal, "ipcServerAdapter(").empty());
    EXPECT_FALSE(contains(journal, "exec"));
    EXPECT_TRUE(contains(journal, "callsCore.shutDown"));
    EXPECT_TRUE(messages.hasCritical(QString::fromLatin1(param.critical)))
        << messages.all(QtCriticalMsg).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStartupTest,
    ::testing::Values(
        RefusedCase{
            "dssl_without_block", {"--rpc-dssl"}, std::nullopt, 1, "the TLS material of the messenger link could not be read"},
        RefusedCase{"dssl_empty_block", {"--rpc-dssl"}, QByteArray(), 1, "processIpcSslConfig(): empty data frame"},
        RefusedCase{"dssl_bad_marker", {"--rpc-dssl"}, tlsBlock({{0, "root"}}, 42), 1, "processIpcSslConfig(): bad framing"},
        RefusedCase{
            "dssl_zero_length", {"--rpc-dssl"}, tlsBlock({{0, "root"}, {1, ""}}), 1, "processIpcSslConfig(): bad frame size"},
        RefusedCase{"dssl_length_beyond_the_block",
                    {"--rpc-dssl"},
                    tlsBlock({{0, "root", 5}}),
                    1,
                    "processIpcSslConfig(): frame size is larger than actual data buffer"},
        RefusedCase{"dssl_unsupported_item",
                    {"--rpc-dssl"},
                    tlsBlock({{0, "root"}, {1, "cert"}, {2, "key"}, {9, "x"}}),
                    1,
                    "processIpcSslConfig(): unsupported frame type"},
        RefusedCase{"dssl_without_server_key",
                    {"--rpc-dssl"},
                    tlsBlock({{0, "root"}, {1, "cert"}}),
                    1,
                    "Failed to create the RPC server:"},
        RefusedCase{"tls_without_material", {}, std::nullopt, 1, "Failed to create the RPC server:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, QuitRequestClosesTheCallWindowInstead)
{
    run({"--rpc-plaintext"}, [this] {
        fakes->quitHandler();
        finish();
    });
    EXPECT_TRUE(contains(journal, "callManager.onCallWindowClosed(none)"));
}

TEST_F(StartupTest, InitSetsTheQtEnvironmentAndIniSettings)
{
    controller->init();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
    EXPECT_EQ(qgetenv("QT_TLS_BACKEND"), "openssl");
    EXPECT_EQ(qgetenv("QT_LOGGING_RULES"), "qt.qpa.gl=true");
    EXPECT_EQ(qgetenv("QT_NO_SUBTRACTOPAQUESIBLINGS"), "1");
    EXPECT_EQ(QSettings::defaultFormat(), QSettings::IniFormat);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("ZIRED"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

TEST(CallsCoreThreadCount, AtLeastTwoThreadsOneFewerThanTheMachineHas)
{
    const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}};
    for (const auto& [hardware, expected] : cases) {
        EXPECT_EQ(Controllers::AppController::callsCoreThreadCount(hardware), expected) << hardware;
    }
}

} // namespace
