// The service process launcher with real child processes: the stand-in service records what it
// was given (command line and standard input) and serves or stays silent as told.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "configuration.h"
#include "fakes.h"
#include "link/rpc_server.h"
#include "rpc/tls_block.h"
#include "platform/logger_records.h"
#include "tls_material.h"

namespace {

using namespace CallsTest;
using namespace Calls::Native;
using testing::ElementsAre;

// Known texts stand for the material: the stand-in only frames and records them.
class TextGenerator final : public Calls::IRpcSSLCertGenerator {
public:
    std::optional<std::string> getRootCert() const override { return root; }
    std::optional<std::string> getClientCert() const override { return clientCert; }
    std::optional<std::string> getClientKey() const override { return clientKey; }
    std::optional<std::string> getServerCert() const override { return serverCert; }
    std::optional<std::string> getServerKey() const override { return serverKey; }

    std::optional<std::string> root = std::string("root certificate");
    std::optional<std::string> serverCert = std::string("server certificate");
    std::optional<std::string> serverKey = std::string("server key");
    std::optional<std::string> clientCert = std::string("client certificate");
    std::optional<std::string> clientKey = std::string("client key");
};

class ProcessStates final : public IServiceStateObserver, public Waitable {
public:
    void onServerStateChanged(ServiceState state) override
    {
        change([&] { (state == ServiceState::Running ? m_running : m_stopped) += 1; });
    }
    bool waitStopped(int count) const
    {
        return waitUntil([&] { return m_stopped >= count; });
    }
    int running() const
    {
        std::lock_guard lock(m_mutex);
        return m_running;
    }

private:
    int m_running = 0;
    int m_stopped = 0;
};

// A bootstrap listener that never hears from the service, or cannot start.
class SilentBootstrap final : public IBootstrapServer {
public:
    explicit SilentBootstrap(bool starts)
        : m_starts(starts)
    {
    }
    bool start() override { return m_starts; }
    std::uint16_t getBootstrapPort() const override { return 9; }
    std::optional<std::uint16_t> waitForRpcPort() override { return std::nullopt; }

private:
    bool m_starts;
};

class SilentBootstrapFactory final : public IBootstrapServerFactory {
public:
    explicit SilentBootstrapFactory(std::optional<bool> starts)
        : m_starts(starts)
    {
    }
    std::shared_ptr<IBootstrapServer> create(calls::sdk::Config, std::chrono::milliseconds) override
    {
        return m_starts ? std::make_shared<SilentBootstrap>(*m_starts) : nullptr;
    }

private:
    std::optional<bool> m_starts;
};

// The bytes the service must find on its standard input: the size, then the block.
std::string expectedInput(const std::vector<std::string>& contents)
{
    std::vector<calls::sdk::TlsItem> items;
    for (std::size_t tag = 0; tag < contents.size(); ++tag) {
        items.push_back({static_cast<calls::sdk::TlsItemTag>(tag), contents[tag]});
    }
    const std::string block = calls::sdk::encodeTlsBlock(items);
    const auto size = calls::sdk::encodeTlsBlockSize(static_cast<std::int64_t>(block.size()));
    return std::string(size.data(), size.size()) + block;
}

class RpcServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        qputenv("CALLS_FAKE_SERVICE_RECORD", recordPath().c_str());
        qputenv("CALLS_FAKE_SERVICE_MODE", "exit");
        switches(false, false);
    }
    void TearDown() override
    {
        qunsetenv("CALLS_FAKE_SERVICE_RECORD");
        qunsetenv("CALLS_FAKE_SERVICE_MODE");
    }

    void switches(bool certificates, bool bootstrap)
    {
        configuration->setUseGrpcCertConfiguration(certificates);
        configuration->setDesktopCallBootstrapEnabled(bootstrap);
    }
    std::unique_ptr<RpcServer> makeServer(std::unique_ptr<IBootstrapServerFactory> bootstrapFactory = nullptr,
                                          std::filesystem::path program = CALLS_FAKE_SERVICE)
    {
        auto generators = std::make_shared<FixedGeneratorFactory>(generator);
        auto server = bootstrapFactory
            ? std::make_unique<RpcServer>(generators, config, configuration, program, settingsPath(), std::move(bootstrapFactory))
            : std::make_unique<RpcServer>(generators, config, configuration, program, settingsPath());
        server->addObserver(states);
        return server;
    }
    std::string recordPath() const { return folder.filePath("record").toStdString(); }
    std::filesystem::path settingsPath() const { return folder.filePath("settings").toStdString(); }

    // What the stand-in recorded: its arguments, and the bytes it read from its standard input.
    std::pair<std::vector<std::string>, std::string> record() const
    {
        std::ifstream file(recordPath(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        const auto text = content.str();
        const auto separator = text.find("--\n");
        std::vector<std::string> arguments;
        std::stringstream lines(text.substr(0, separator));
        for (std::string line; std::getline(lines, line);) {
            arguments.push_back(line);
        }
        return {arguments, separator == std::string::npos ? std::string() : text.substr(separator + 3)};
    }

    Logger::ScopedRecordCapture capture;
    QTemporaryDir folder;
    Journal journal;
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<Configuration> configuration = std::make_shared<Configuration>(settings, settings);
    std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>(journal);
    std::shared_ptr<TextGenerator> generator = std::make_shared<TextGenerator>();
    std::shared_ptr<ProcessStates> states = std::make_shared<ProcessStates>();
};

TEST_F(RpcServerTest, WithBothSwitchesOffTheServiceGetsSixArgumentsAndNothingOnItsInput)
{
    auto server = makeServer();
    EXPECT_FALSE(server->getPid());
    ASSERT_TRUE(server->start());
    EXPECT_EQ(config->getResolvedRpcPort(), std::optional<std::uint16_t>(61415));
    ASSERT_TRUE(states->waitStopped(1));
    EXPECT_EQ(states->running(), 1);
    const auto [arguments, input] = record();
    EXPECT_THAT(arguments, ElementsAre("--settings", settingsPath().string(), "--device-id", "device", "--rpc-port", "61415"));
    EXPECT_TRUE(input.empty());
    EXPECT_FALSE(server->getPid());
    EXPECT_TRUE(std::filesystem::is_directory(settingsPath()));
}

TEST_F(RpcServerTest, WithCertificatesTheServiceReadsItsThreeItemsThenEndOfFile)
{
    switches(true, false);
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(states->waitStopped(1));
    const auto [arguments, input] = record();
    EXPECT_THAT(arguments,
                ElementsAre("--settings", settingsPath().string(), "--device-id", "device", "--rpc-port", "61415", "--rpc-dssl"));
    EXPECT_EQ(input, expectedInput({"root certificate", "server certificate", "server key"}));
}

TEST_F(RpcServerTest, BootstrapServiceReportsItsPortAndTheClientConnectsThere)
{
    switches(false, true);
    qputenv("CALLS_FAKE_SERVICE_MODE", "serve");
    // With certificates off the factory gives the generator without material.
    auto server =
        std::make_unique<RpcServer>(std::make_shared<FixedGeneratorFactory>(std::make_shared<RpcEmptySSLCertGenerator>()), config,
                                    configuration, CALLS_FAKE_SERVICE, settingsPath());
    server->addObserver(states);
    ASSERT_TRUE(server->start());
    const auto pid = server->getPid();
    ASSERT_TRUE(pid);
    const auto [arguments, input] = record();
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[4], "--bootstrap-port");
    ASSERT_TRUE(config->getResolvedRpcPort());
    EXPECT_NE(std::to_string(*config->getResolvedRpcPort()), arguments[5]);
    EXPECT_TRUE(server->stop());
    EXPECT_TRUE(states->waitStopped(1));
    EXPECT_FALSE(server->getPid());
}

TEST_F(RpcServerTest, BootstrapAndCertificatesHandTheServiceItsBootstrapClientMaterial)
{
    rudiv::test_support::CertificateAuthority authority("launcher");
    auto material = std::make_shared<AuthorityGenerator>(authority);
    switches(true, true);
    qputenv("CALLS_FAKE_SERVICE_MODE", "serve");
    auto generators = std::make_shared<FixedGeneratorFactory>(material);
    RpcServer server(generators, config, configuration, CALLS_FAKE_SERVICE, settingsPath());
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(config->getResolvedRpcPort());
    const auto [arguments, input] = record();
    EXPECT_EQ(input,
              expectedInput({*material->getRootCert(), *material->getServerCert(), *material->getServerKey(),
                             *material->getClientCert(), *material->getClientKey()}));
    EXPECT_TRUE(server.stop());
}

TEST_F(RpcServerTest, MissingClientMaterialInBootstrapModeFailsWithoutWriting)
{
    switches(true, true);
    generator->clientKey.reset();
    auto server = makeServer(std::make_unique<SilentBootstrapFactory>(true));
    EXPECT_FALSE(server->start());
    // The child waits for its input; it is still running and nothing was written.
    EXPECT_TRUE(server->getPid());
    EXPECT_TRUE(server->stop());
    EXPECT_FALSE(std::filesystem::exists(recordPath()));
}

TEST_F(RpcServerTest, MissingServerMaterialIsLoggedAndTheStartGoesOn)
{
    switches(true, false);
    generator->root.reset();
    auto server = makeServer();
    EXPECT_TRUE(server->start());
    const auto records = capture.withCategory("RpcServer");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const auto& record) { return record.message == "Empty certs generated"; }));
    EXPECT_TRUE(server->stop());
}

TEST_F(RpcServerTest, NoPortThroughBootstrapFailsTheStartAndLeavesTheChildRunning)
{
    switches(false, true);
    qputenv("CALLS_FAKE_SERVICE_MODE", "silent");
    auto server = makeServer(std::make_unique<SilentBootstrapFactory>(true));
    EXPECT_FALSE(server->start());
    const auto records = capture.withCategory("RpcServer");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& record) {
        return record.message == "SDK did not report its RPC port via bootstrap";
    }));
    EXPECT_FALSE(config->getResolvedRpcPort());
    EXPECT_TRUE(server->getPid());
    EXPECT_TRUE(server->stop());
}

TEST_F(RpcServerTest, BootstrapListenerThatCannotStartOrBeMadeStartsNoChild)
{
    switches(false, true);
    auto failing = makeServer(std::make_unique<SilentBootstrapFactory>(false));
    EXPECT_FALSE(failing->start());
    EXPECT_FALSE(failing->getPid());
    EXPECT_EQ(capture.withCategory("RpcServer").back().message, "Failed to start bootstrap server!");

    auto missing = makeServer(std::make_unique<SilentBootstrapFactory>(std::nullopt));
    try {
        missing->start();
        FAIL() << "started without a bootstrap server";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "RpcServer: bootstrap server is not created!");
    }
}

TEST_F(RpcServerTest, ProgramThatCannotStartIsReportedWithItsPath)
{
    auto server = makeServer(nullptr, folder.filePath("missing/program").toStdString());
    EXPECT_FALSE(server->start());
    const auto records = capture.withCategory("RpcServer");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().message,
              "Failed to start process with error 0; " + folder.filePath("missing/program").toStdString());
}

TEST_F(RpcServerTest, StopWithoutChildIsTrueAndSilentAndRestartsReuseTheProcessObject)
{
    auto server = makeServer();
    EXPECT_TRUE(server->stop());
    EXPECT_TRUE(capture.withCategory("RpcServer").empty());
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(states->waitStopped(1));
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(states->waitStopped(2));
    // One set of connections: each change was told once.
    EXPECT_EQ(states->running(), 2);
}

TEST_F(RpcServerTest, CertificateSwitchChangesTakeEffectAtTheNextStart)
{
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(states->waitStopped(1));
    switches(true, false);
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(states->waitStopped(2));
    EXPECT_EQ(record().second, expectedInput({"root certificate", "server certificate", "server key"}));
    switches(false, false);
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(states->waitStopped(3));
    EXPECT_TRUE(record().second.empty());
}

TEST_F(RpcServerTest, KillTerminatesOnlyThisUsersProcessesOfTheProgram)
{
    qputenv("CALLS_FAKE_SERVICE_MODE", "serve");
    qunsetenv("CALLS_FAKE_SERVICE_RECORD");
    // A program of its own, so that no other test's service is hit.
    const auto program = std::filesystem::path(folder.filePath("stale-service").toStdString());
    std::filesystem::copy_file(CALLS_FAKE_SERVICE, program);
    QProcess stale;
    stale.start(QString::fromStdString(program.string()),
                {"--settings", folder.path(), "--device-id", "stale", "--rpc-port", "0"});
    ASSERT_TRUE(stale.waitForStarted());
    // Mentions the program on its command line but runs another one.
    QProcess decoy;
    decoy.start("/bin/sleep", {"600", QString::fromStdString(program.string())});
    ASSERT_TRUE(decoy.waitForStarted());

    auto server = makeServer();
    server->killProcess(program);
    EXPECT_TRUE(stale.waitForFinished(static_cast<int>(std::chrono::milliseconds(kWait).count())));
    EXPECT_EQ(decoy.state(), QProcess::Running);
    decoy.kill();
    decoy.waitForFinished();

    capture.clear();
    server->killProcess(folder.filePath("no/such/program").toStdString());
    server->killProcess({});
    const auto messages = capture.withCategory("RpcServer");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, "Path doesn't exist; " + folder.filePath("no/such/program").toStdString());
    EXPECT_EQ(messages[1].message, "Path doesn't exist; ");
}

TEST_F(RpcServerTest, SettingsPathThatIsAFileIsLeftAlone)
{
    {
        std::ofstream(settingsPath()) << "file";
    }
    auto server = makeServer();
    EXPECT_TRUE(std::filesystem::is_regular_file(settingsPath()));
    EXPECT_TRUE(capture.withCategory("RpcServer").empty());
    EXPECT_EQ(server->arguments(1234, false).size(), 6);
    EXPECT_EQ(server->arguments(1234, true)[4], "--bootstrap-port");
}

TEST(RpcServerConstructionTest, RefusesMissingPartsAndRelativePaths)
{
    Journal journal;
    auto settings = std::make_shared<FakeSettings>();
    auto configuration = std::make_shared<Configuration>(settings, settings);
    auto config = std::make_shared<FakeConfig>(journal);
    auto generators = std::make_shared<FixedGeneratorFactory>(nullptr);
    EXPECT_EQ(checkMessage([&] { RpcServer(generators, nullptr, configuration, "/bin/true", "/tmp"); }),
              "RpcServer: config is empty!");
    EXPECT_EQ(checkMessage([&] { RpcServer(generators, config, nullptr, "/bin/true", "/tmp"); }),
              "RpcServer: configuration is empty!");
    EXPECT_EQ(checkMessage([&] { RpcServer(generators, config, configuration, "bin/true", "/tmp"); }),
              "RpcServer: path isn't absolute!");
    EXPECT_EQ(checkMessage([&] { RpcServer(generators, config, configuration, "/bin/true", "tmp"); }),
              "RpcServer: settings path isn't absolute!");
    EXPECT_EQ(checkMessage([&] { RpcServer(generators, config, configuration, "/bin/true", "/tmp", nullptr); }),
              "RpcServer: bootstrap server factory is empty!");
}

} // namespace
