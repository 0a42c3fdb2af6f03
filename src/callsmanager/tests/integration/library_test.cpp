// The shipped library as the messenger uses it: loaded on its own, it starts a service program
// found beside the host, reaches Running through bootstrap, follows the status, and brings a new
// service up when the running one is killed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "callsmanager/calls_manager.h"
#include "platform/logger_records.h"
#include "child_processes.h"
#include "virtual_display.h"
#include "host_settings.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kWait = 60s;

class NameProvider final : public Calls::ICallsExecutableNameProvider {
public:
    explicit NameProvider(std::string name)
        : m_name(std::move(name))
    {
    }
    std::string getExecutableName() const override { return m_name; }

private:
    std::string m_name;
};

class Statistics final : public Calls::ICallsStatisticSender {
public:
    void sendServiceStartStatistic(std::int64_t, bool failed) override { (failed ? failures : successes) += 1; }
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
};

// What the service reports, as the messenger's observer of the service parameters sees it.
class Parameters final : public Calls::ISdkParamsObserver {
public:
    void onSdkParamChanged(Calls::SdkParamId id, Calls::SdkParamValue value) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (id == Calls::SdkParamId::ServiceConnected) {
                m_connected.push_back(std::get<bool>(value));
            }
            m_values.insert_or_assign(id, std::move(value));
        }
        m_changed.notify_all();
    }
    // True once ServiceConnected has been reported `times` times with `value`.
    bool waitConnected(bool value, int times)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait,
                                  [&] { return std::count(m_connected.begin(), m_connected.end(), value) >= times; });
    }
    std::optional<Calls::SdkParamValue> value(Calls::SdkParamId id) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_values.find(id);
        return found == m_values.end() ? std::nullopt : std::optional(found->second);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_connected;
    std::map<Calls::SdkParamId, Calls::SdkParamValue> m_values;
};

template <class Predicate>
bool eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A service program of its own beside the host, so that the library's kill of stale copies hits
// no other test's service.
class ServiceProgram {
public:
    ServiceProgram(const fs::path& source, std::string name)
        : m_name(std::move(name))
        , m_folder(fs::path(QCoreApplication::applicationDirPath().toStdString()) / m_name)
    {
        fs::create_directories(m_folder / "bin");
        fs::copy_file(source, path(), fs::copy_options::overwrite_existing);
    }
    ~ServiceProgram() { fs::remove_all(m_folder); }
    const std::string& name() const { return m_name; }
    fs::path path() const { return m_folder / "bin" / m_name; }

private:
    std::string m_name;
    fs::path m_folder;
};

std::unique_ptr<Calls::ICallsManager> createManager(const QTemporaryDir& folder, const std::string& name,
                                                    std::shared_ptr<Calls::ICallsStatisticSender> statistics,
                                                    Calls::CallsServiceType type = Calls::CallsServiceType::Main,
                                                    std::optional<bool> useCertificates = false)
{
    auto settings = std::make_shared<CallsTest::FakeSettings>();
    settings->set(AppSettings::AppSettingId::DesktopCallBootstrap, true);
    // Unset: the messenger never stored the switch, and the library's default applies.
    if (useCertificates) {
        settings->set(AppSettings::AppSettingId::UseGrpcCert, *useCertificates);
    }
    return Calls::createCallsManager(folder.filePath("settings").toStdString(),
                                     std::make_shared<CallsTest::FakeAppSettingsManager>(settings),
                                     std::make_unique<NameProvider>(name), std::move(statistics), type);
}

std::string internalParams(Calls::ICallsManager& manager)
{
    std::promise<std::string> answer;
    manager.getCallController()->requestInternalParams({}, [&](std::string text) { answer.set_value(std::move(text)); });
    auto future = answer.get_future();
    EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
    return future.get();
}

// The TCP ports `pid` listens on, from its socket descriptors and the kernel's socket tables.
std::set<std::uint16_t> listeningPorts(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(entry.path(), linkError).string();
        if (target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    std::set<std::uint16_t> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && inodes.count(inode)) {
                ports.insert(static_cast<std::uint16_t>(std::stoul(local.substr(local.rfind(':') + 1), nullptr, 16)));
            }
        }
    }
    return ports;
}

// Whether a TLS client without a certificate gets any answer from the server on `port`. A server
// that demands client certificates fails the handshake or, with TLS 1.3, alerts on the first read.
bool exchangesWithoutClientCertificate(std::uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return false;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_alpn_protos(context, reinterpret_cast<const unsigned char*>("\x02h2"), 3);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, socket);
    bool answered = false;
    if (SSL_connect(ssl) == 1) {
        static const char preface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n\0\0\0\4\0\0\0\0\0";
        char reply[64];
        answered = SSL_write(ssl, preface, sizeof(preface) - 1) > 0 && SSL_read(ssl, reply, sizeof(reply)) > 0;
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(socket);
    return answered;
}

fs::path fakeService()
{
    return fs::path(QCoreApplication::applicationDirPath().toStdString()) / "calls-fake-service" / "bin" / "calls-fake-service";
}

TEST(CallsLibraryTest, ServiceComesUpIsFollowedAndIsBroughtBackAfterItIsKilled)
{
    QTemporaryDir folder;
    ServiceProgram program(fakeService(), "calls-service-" + std::to_string(::getpid()));
    auto statistics = std::make_shared<Statistics>();
    auto manager = createManager(folder, program.name(), statistics);
    ASSERT_NE(manager, nullptr);
    auto parameters = std::make_shared<Parameters>();
    manager->attachSdkParamsObserver(parameters);

    ASSERT_TRUE(parameters->waitConnected(true, 1));
    EXPECT_TRUE(eventually([&] { return statistics->successes.load() == 1; }));
    ASSERT_TRUE(eventually([&] { return parameters->value(Calls::SdkParamId::MicrophonesSetV2).has_value(); }));
    EXPECT_EQ(parameters->value(Calls::SdkParamId::MicrophonesSetV2),
              Calls::SdkParamValue(std::vector<OvTypes::Calls::MediaDeviceInfo>{{"mic-1", "Microphone", true, false}}));
    EXPECT_EQ(internalParams(*manager), "appKey=PMXRTQWVZLYJUKEOS");

    const auto first = CallsTest::childrenRunning(program.path());
    ASSERT_EQ(first.size(), 1u);
    ::kill(*first.begin(), SIGKILL);
    // The process ends: the machine starts a new one and follows its status stream.
    ASSERT_TRUE(parameters->waitConnected(true, 2));
    const auto second = CallsTest::childrenRunning(program.path());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(*second.begin(), *first.begin());
    EXPECT_EQ(internalParams(*manager), "appKey=PMXRTQWVZLYJUKEOS");

    // The stop returns once the service state machine has stopped the process itself.
    manager->stop();
    EXPECT_TRUE(CallsTest::childrenRunning(program.path()).empty());
    manager.reset();
}

TEST(CallsLibraryTest, TheLibraryLogsThroughTheProcessWideLogger)
{
    // The messenger sets logging up once, through libdesktopkit; libcalls has no logger of its own.
    Logger::ScopedRecordCapture capture;
    QTemporaryDir folder;
    ServiceProgram program(fakeService(), "calls-service-log-" + std::to_string(::getpid()));
    auto manager = createManager(folder, program.name(), std::make_shared<Statistics>());
    ASSERT_NE(manager, nullptr);
    auto parameters = std::make_shared<Parameters>();
    manager->attachSdkParamsObserver(parameters);
    ASSERT_TRUE(parameters->waitConnected(true, 1));
    const auto entered = [&](std::string_view state) {
        for (const Logger::Record& record : capture.records()) {
            if (record.category == "StateSwitcher" && record.message.starts_with("onEnterState: state = ") &&
                record.message.substr(22).starts_with(state)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(eventually([&] { return entered("Running,"); }));
    manager->stop();
    manager.reset();

    std::vector<std::string> states;
    bool refused = false;
    for (const Logger::Record& record : capture.records()) {
        if (record.category == "StateSwitcher" && record.message.starts_with("onEnterState: state = ")) {
            states.push_back(record.message.substr(22, record.message.find(',') - 22));
        }
        refused = refused || record.message.find("transition") != std::string::npos;
    }
    // Whether the first entry, at start-up, is seen depends on when the switcher began to listen.
    if (!states.empty() && states.front() == "NotRunning") {
        states.erase(states.begin());
    }
    EXPECT_EQ(
        states,
        (std::vector<std::string>{"RunRpcServer", "RunRpcClient", "Running", "StopRpcClient", "StopRpcServer", "NotRunning"}));
    EXPECT_FALSE(refused);
}

TEST(CallsLibraryTest, AlternativeServiceTypeAsksWithItsOwnKey)
{
    QTemporaryDir folder;
    ServiceProgram program(fakeService(), "calls-service-alt-" + std::to_string(::getpid()));
    auto manager = createManager(folder, program.name(), std::make_shared<Statistics>(), Calls::CallsServiceType::Alternative);
    ASSERT_NE(manager, nullptr);
    auto parameters = std::make_shared<Parameters>();
    manager->attachSdkParamsObserver(parameters);
    ASSERT_TRUE(parameters->waitConnected(true, 1));
    EXPECT_EQ(internalParams(*manager), "appKey=VGTRZSXQPNYWEKUFL");
    manager->stop();
}

TEST(CallsLibraryTest, UnknownServiceTypeGivesNoManager)
{
    QTemporaryDir folder;
    EXPECT_EQ(createManager(folder, "calls-no-service", std::make_shared<Statistics>(), static_cast<Calls::CallsServiceType>(7)),
              nullptr);
}

TEST(CallsLibraryTest, RealServiceComesUpUnderAVirtualDisplay)
{
    const fs::path built = fs::path(CALLS_BUILD_DIR) / "bin" / "rudiv-erivoru";
    // scripts/test builds the service and scripts/setup installs Xvfb: either missing is a broken machine.
    ASSERT_TRUE(fs::exists(built)) << "rudiv-erivoru is not built in " << CALLS_BUILD_DIR << "/bin";
    CallsTest::VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb could not be started (scripts/setup installs the xvfb package)";
    qputenv("DISPLAY", QByteArray::fromStdString(display.display()));
    qunsetenv("QT_QPA_PLATFORM");
    QTemporaryDir folder;

    // The library expects the program beside the host; a link keeps the service's own library path.
    const auto name = "rudiv-erivoru";
    const fs::path folderBesideHost = fs::path(QCoreApplication::applicationDirPath().toStdString()) / name / "bin";
    fs::create_directories(folderBesideHost);
    fs::remove(folderBesideHost / name);
    fs::create_symlink(built, folderBesideHost / name);
    auto statistics = std::make_shared<Statistics>();
    // Default settings: the link runs on the library's own certificates, and only on them.
    auto manager = createManager(folder, name, statistics, Calls::CallsServiceType::Main, std::nullopt);
    ASSERT_NE(manager, nullptr);
    auto parameters = std::make_shared<Parameters>();
    manager->attachSdkParamsObserver(parameters);
    ASSERT_TRUE(parameters->waitConnected(true, 1));
    // The status's device lists follow the connection flag.
    EXPECT_TRUE(eventually([&] { return parameters->value(Calls::SdkParamId::MicrophonesSet).has_value(); }));

    const auto first = CallsTest::childrenRunning(fs::canonical(built));
    ASSERT_EQ(first.size(), 1u);

    // Another local process without a certificate of the library's root gets nothing.
    const auto ports = listeningPorts(*first.begin());
    ASSERT_FALSE(ports.empty());
    for (const std::uint16_t port : ports) {
        EXPECT_FALSE(exchangesWithoutClientCertificate(port)) << "port " << port;
    }
    ::kill(*first.begin(), SIGKILL);
    ASSERT_TRUE(parameters->waitConnected(true, 2));
    manager->stop();
    fs::remove_all(folderBesideHost.parent_path());
}

} // namespace
