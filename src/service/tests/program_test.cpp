#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <signal.h>

#include <fstream>

#include "ipc_link_fixture.h"
#include "owner_process.h"
#include "report_stand_in.h"
#include "rpc/bootstrap.h"
#include "test_support/pki.h"

// The program itself, started under a virtual X server as the messenger would start it.
namespace {

// The block behind its size, as the messenger writes them.
QByteArray sized(qint64 size, const QByteArray& body)
{
    const auto bytes = calls::sdk::encodeTlsBlockSize(size);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())) + body;
}

QString programPath() { return QString::fromLocal8Bit(qgetenv("RUDIV_BINARY_DIR")) + QStringLiteral("/bin/rudiv-erivoru"); }

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest()
    {
        static int argc = 1;
        static char name[] = "service_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            m_application = std::make_unique<QCoreApplication>(argc, argv);
        }
    }

    // Starts the program with `options`; `input` is written to its standard input, which is then
    // closed unless `keepInputOpen`.
    void start(QStringList options, const QByteArray& input = {}, bool keepInputOpen = false)
    {
        // The X authority file lives in the test's folder: left to itself, xvfb-run makes and removes a
        // folder of its own, and a failed removal under load replaces the program's exit code with 5.
        QStringList arguments{QStringLiteral("-a"), QStringLiteral("-f")};
        arguments << m_folder.filePath(QStringLiteral("Xauthority")) << programPath();
        arguments << QStringLiteral("--settings") << m_folder.path();
        arguments += options;
        arguments.prepend(QStringLiteral("xvfb-run"));
        arguments = m_wrapper + arguments;
        m_process.setProgram(arguments.takeFirst());
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted(10000));
        if (!input.isEmpty()) {
            m_process.write(input);
            m_process.waitForBytesWritten(10000);
        }
        if (!keepInputOpen) {
            m_process.closeWriteChannel();
        }
    }

    // The exit code, or -1 when the program is still running after the limit.
    int waitForExit(int limitMs = 60000)
    {
        if (!m_process.waitForFinished(limitMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

    QString log() const
    {
        QFile file(QDir(m_folder.path()).filePath(QStringLiteral("log.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits until the log holds `text`, at most `limitMs`.
    bool waitForLog(const QString& text, int limitMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!log().contains(text)) {
            if (timer.elapsed() > limitMs || m_process.state() == QProcess::NotRunning) {
                return log().contains(text);
            }
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    std::string output() { return m_process.readAll().toStdString(); }

    QTemporaryDir m_folder;
    QProcess m_process;
    // A program that runs the start, such as a namespace of its own.
    QStringList m_wrapper;

private:
    std::unique_ptr<QCoreApplication> m_application;
};

struct BadCommandLine {
    const char* name;
    QStringList options;
};

class BadCommandLineTest : public ProgramTest, public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(BadCommandLineTest, ExitsWithOneAndBuildsNothing)
{
    start(GetParam().options);
    EXPECT_EQ(waitForExit(), 1) << output();
    EXPECT_FALSE(QFile::exists(QDir(m_folder.path()).filePath(QStringLiteral("log.txt"))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLineTest,
    ::testing::Values(BadCommandLine{"port_out_of_range", {QStringLiteral("--rpc-port"), QStringLiteral("70000")}},
                      BadCommandLine{"owner_not_a_number", {QStringLiteral("--owner-pid"), QStringLiteral("x")}},
                      BadCommandLine{"unknown_option", {QStringLiteral("--no-such-option")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, StartsAndEndsWhenItsOwnerIsGone)
{
    OwnerProcess owner;
    start({QStringLiteral("--rpc-port"), QStringLiteral("0"), QStringLiteral("--rpc-plaintext"), QStringLiteral("--owner-pid"),
           QString::number(owner.pid())});
    ASSERT_TRUE(waitForLog(QStringLiteral("Starting ZIRED"))) << output() << log().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("Creating IpcServerAdapter with pre-defined port 0, "
                                          "allowExternalClients = false, disableSSL = true, SSL config. size = 0")))
        << log().toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running) << "it serves until its owner is gone";

    owner.end();
    EXPECT_EQ(waitForExit(), 1) << output();
    EXPECT_TRUE(log().contains(QStringLiteral("AppController::checkOwnerProcess(): PID ") + QString::number(owner.pid())))
        << log().toStdString();
}

// Listening TCP sockets on `port` as "address:port" in the kernel's hex notation, IPv4 and IPv6.
std::vector<std::string> listenersOn(std::uint16_t port)
{
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // fields: sl, local address, remote address, state ("0A" is LISTEN), ...
            if (fields.size() > 3 && fields[3] == "0A" &&
                fields[1].endsWith(":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0'))) {
                found.push_back(fields[1].toStdString());
            }
        }
    }
    return found;
}

// Plain TCP only when it is asked for, and then only on the loopback address.
TEST_F(ProgramTest, ServesPlainTcpOnLoopbackOnlyWhenAskedFor)
{
    calls::sdk::Config plain;
    plain.plaintext = true;
    calls::sdk::BootstrapServer bootstrap(plain);
    auto endpoints = makeInbox<calls::sdk::ServiceEndpointEvent>();
    bootstrap.subscribe(endpoints->sink());
    bootstrap.start();

    OwnerProcess owner;
    start({QStringLiteral("--bootstrap-port"), QString::number(bootstrap.getPort()), QStringLiteral("--rpc-plaintext"),
           QStringLiteral("--rpc-dssl"), QStringLiteral("--owner-pid"), QString::number(owner.pid())});
    ASSERT_TRUE(endpoints->waitBlocking(1)) << output() << log().toStdString();
    const std::uint16_t port = endpoints->at(0).port;

    // 127.0.0.1, ::ffff:127.0.0.1 or ::1; a wildcard address would let other hosts in.
    const std::vector<std::string> loopback{"0100007F", "0000000000000000FFFF00000100007F", "00000000000000000000000001000000"};
    const auto listeners = listenersOn(port);
    ASSERT_FALSE(listeners.empty());
    for (const auto& listener : listeners) {
        EXPECT_NE(std::find(loopback.begin(), loopback.end(), listener.substr(0, listener.find(':'))), loopback.end())
            << listener;
    }

    calls::sdk::Config clientConfig = plain;
    clientConfig.port = port;
    calls::sdk::Client messenger(clientConfig);
    messenger.start();
    auto status = makeInbox<calls::sdk::StatusNotification>();
    ASSERT_NE(messenger.getStatus({}, status->sink()), 0u);
    ASSERT_TRUE(status->waitBlocking(1));
    EXPECT_EQ(status->at(0).health, 1);
    messenger.stop();

    owner.end();
    EXPECT_EQ(waitForExit(), 1) << output();
    bootstrap.stop();
}

// The messenger's side of a real start: the program reads its TLS material from standard input,
// reports its port through the bootstrap exchange, serves the messenger over mutual TLS and answers
// a call request that it cannot serve with a failure.
TEST_F(ProgramTest, ServesTheMessengerOverMutualTlsFoundThroughBootstrap)
{
    rudiv::test_support::CertificateAuthority authority("Program Test");
    const auto server = authority.issueServer();
    const auto client = authority.issueClient();
    calls::sdk::BootstrapServer bootstrap(authority.serverConfig(authority.issueServer()));
    auto endpoints = makeInbox<calls::sdk::ServiceEndpointEvent>();
    bootstrap.subscribe(endpoints->sink());
    bootstrap.start();

    const QByteArray block = QByteArray::fromStdString(calls::sdk::encodeTlsBlock(authority.tlsMaterial(server, &client)));
    OwnerProcess owner;
    start({QStringLiteral("--bootstrap-port"), QString::number(bootstrap.getPort()), QStringLiteral("--rpc-dssl"),
           QStringLiteral("--owner-pid"), QString::number(owner.pid())},
          sized(block.size(), block));
    ASSERT_TRUE(endpoints->waitBlocking(1)) << output() << log().toStdString();

    calls::sdk::Client messenger(authority.clientConfig(client, endpoints->at(0).port));
    messenger.start();
    auto status = makeInbox<calls::sdk::StatusNotification>();
    ASSERT_NE(messenger.getStatus({}, status->sink()), 0u);
    ASSERT_TRUE(status->waitBlocking(1));
    EXPECT_EQ(status->at(0).health, 1);

    // The calls SDK tells the client capabilities at start and on request.
    EXPECT_TRUE(status->at(0).internalParams);
    auto params = makeInbox<calls::sdk::GetInternalParamsResponse>();
    ASSERT_NE(messenger.getInternalParams({"KEY", false, false, false, false}, params->sink()), 0u);
    ASSERT_TRUE(params->waitBlocking(1));
    EXPECT_EQ(params->at(0).apiError, 0);
    EXPECT_FALSE(params->at(0).errorCode);

    calls::sdk::StartCallToPeerArgs call;
    call.userId = "42";
    call.peerId = "99";
    auto started = makeInbox<calls::sdk::StartCallResponse>();
    ASSERT_NE(messenger.startCallToUser(call, started->sink()), 0u);
    ASSERT_TRUE(started->waitBlocking(1));
    ASSERT_TRUE(started->at(0).requestId);
    auto calls = makeInbox<calls::sdk::CallNotification>();
    ASSERT_NE(messenger.subscribeToCallStream({started->at(0).requestId, std::nullopt}, calls->sink()), 0u);
    // The request reaches the calls SDK, whose calls fail their initialisation while the program
    // has no calls core (CALL_INIT_FAILURE, shown with its post-call case); the messenger hears it.
    ASSERT_TRUE(calls->waitBlocking(1));
    const auto failure = calls->items().back();
    ASSERT_TRUE(failure.event);
    EXPECT_FALSE(std::holds_alternative<calls::sdk::CallNotFound>(*failure.event));
    EXPECT_EQ(failure.errorCode, 504);
    messenger.stop();

    owner.end();
    EXPECT_EQ(waitForExit(), 1) << output();
    bootstrap.stop();
}

struct TlsCase {
    const char* name;
    QStringList options;
    QByteArray input;
    bool keepInputOpen;
    int exitCode;
    const char* logged;
};

class TlsStartTest : public ProgramTest, public ::testing::WithParamInterface<TlsCase> {};

// TLS that was asked for but cannot be had never turns into a plaintext link.
TEST_P(TlsStartTest, RefusesToServeWithoutUsableMaterial)
{
    const auto& param = GetParam();
    start(param.options, param.input, param.keepInputOpen);
    EXPECT_EQ(waitForExit(), param.exitCode) << output();
    EXPECT_TRUE(log().contains(QString::fromLatin1(param.logged))) << log().toStdString();
    EXPECT_FALSE(log().contains(
        QStringLiteral("Creating IpcServerAdapter with pre-defined port 7, allowExternalClients = false, disableSSL = true")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsStartTest,
    ::testing::Values(TlsCase{"short_size",
                              {QStringLiteral("--rpc-port"), QStringLiteral("7"), QStringLiteral("--rpc-dssl")},
                              QByteArray("12345"),
                              false,
                              1,
                              "readIpcSslConfig(): failed to read the size, got 5 bytes"},
                      TlsCase{"oversized",
                              {QStringLiteral("--rpc-port"), QStringLiteral("7"), QStringLiteral("--rpc-dssl")},
                              sized(qint64{1} << 40, "x"),
                              false,
                              1,
                              "readIpcSslConfig(): got a bad size = 1099511627776"},
                      TlsCase{"truncated",
                              {QStringLiteral("--rpc-port"), QStringLiteral("7"), QStringLiteral("--rpc-dssl")},
                              sized(100, QByteArray(40, 'x')),
                              false,
                              1,
                              "readIpcSslConfig(): partial read, actual size = 40"},
                      TlsCase{"malformed",
                              {QStringLiteral("--rpc-port"), QStringLiteral("7"), QStringLiteral("--rpc-dssl")},
                              sized(16, QByteArray(16, 'x')),
                              false,
                              1,
                              "processIpcSslConfig(): bad framing"},
                      TlsCase{"no_material",
                              {QStringLiteral("--rpc-port"), QStringLiteral("7")},
                              QByteArray(),
                              false,
                              1,
                              "Failed to create the RPC server:"}),
    [](const auto& info) { return std::string(info.param.name); });

// The process ids of the program's children named `name`.
std::vector<pid_t> childrenNamed(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray comm = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == parent && comm.toStdString() == name) {
            found.push_back(pid);
        }
    }
    return found;
}

// A crash of the program is uploaded by its next start: the dump, the log lines before the crash
// with their secrets filtered, the user and the kind. The next start runs in a user and mount
// namespace of its own, where the reporting service's built-in host is this machine and the test
// authority is the system's.
TEST_F(ProgramTest, ACrashIsUploadedByTheNextStart)
{
    const QString root = m_folder.path();
    const rudiv::test_support::CertificateAuthority authority("Crash Reports");
    rudiv::test_support::CertificateSpec spec;
    // The SDK's two built-in hosts.
    spec.commonName = "reports.pellix.invalid";
    spec.dnsNames = {"reports.pellix.invalid", "reports-ru.pellix.invalid"};
    const rudiv::test_support::Identity identity = authority.issue(spec);
    const auto writeFile = [&root](const char* name, const std::string& content) {
        const std::string path = QDir(root).filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    const std::string certificate = writeFile("server.pem", identity.certificate);
    const std::string key = writeFile("server.key", identity.privateKey);
    const std::string bundle = writeFile("bundle.pem", authority.rootPem());
    const std::string hosts = writeFile("hosts", "127.0.0.1 localhost reports.pellix.invalid reports-ru.pellix.invalid\n");
    ReportStandIn standIn({"--cert", certificate, "--key", key, "--report-port", "443"});
    // The SDK's built-in upload address has no port: the stand-in must own 443 (the tests run as root).
    ASSERT_TRUE(standIn.started()) << "port 443 cannot be bound here";
    ASSERT_EQ(QProcess::execute(QStringLiteral("unshare"),
                                {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                 QStringLiteral("true")}),
              0)
        << "no user and mount namespaces here";

    calls::sdk::Config plain;
    plain.plaintext = true;
    OwnerProcess owner;
    {
        calls::sdk::BootstrapServer bootstrap(plain);
        auto endpoints = makeInbox<calls::sdk::ServiceEndpointEvent>();
        bootstrap.subscribe(endpoints->sink());
        bootstrap.start();
        start({QStringLiteral("--bootstrap-port"), QString::number(bootstrap.getPort()), QStringLiteral("--rpc-plaintext"),
               QStringLiteral("--owner-pid"), QString::number(owner.pid())});
        ASSERT_TRUE(endpoints->waitBlocking(1)) << output() << log().toStdString();
        calls::sdk::Config clientConfig = plain;
        clientConfig.port = endpoints->at(0).port;
        calls::sdk::Client messenger(clientConfig);
        messenger.start();
        auto login = makeInbox<calls::sdk::LoginResponse>();
        ASSERT_NE(messenger.login({"1001", "user-token", 0}, login->sink()), 0u);
        calls::sdk::PushCallMetadataArgs metadata;
        metadata.callId = "c1";
        metadata.callDescription = "planted token=crash-secret-42";
        auto pushed = makeInbox<calls::sdk::PushCallMetadataResponse>();
        ASSERT_NE(messenger.pushCallMetadata(metadata, pushed->sink()), 0u);
        ASSERT_TRUE(waitForLog(QStringLiteral("AppController::onActiveAccountChanged()"))) << log().toStdString();
        ASSERT_TRUE(waitForLog(QStringLiteral("planted token="))) << log().toStdString();
        messenger.stop();
        bootstrap.stop();
    }
    const std::vector<pid_t> service = childrenNamed(static_cast<pid_t>(m_process.processId()), "rudiv-erivoru");
    ASSERT_EQ(service.size(), 1u);
    ASSERT_EQ(::kill(service.front(), SIGSEGV), 0);
    // xvfb-run ends with the program's status: killed by the signal.
    EXPECT_EQ(waitForExit(), 128 + SIGSEGV) << output();

    m_wrapper = {QStringLiteral("unshare"),
                 QStringLiteral("--user"),
                 QStringLiteral("--map-root-user"),
                 QStringLiteral("--mount"),
                 QStringLiteral("sh"),
                 QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$0\" /etc/hosts && mount --bind \"$1\" /etc/ssl/certs/ca-certificates.crt && "
                                "shift && exec \"$@\""),
                 QString::fromStdString(hosts),
                 QString::fromStdString(bundle)};
    start({QStringLiteral("--rpc-port"), QStringLiteral("0"), QStringLiteral("--rpc-plaintext"), QStringLiteral("--owner-pid"),
           QString::number(owner.pid())});
    const auto crash = standIn.waitForEntry("/api/crash/uploadNative");
    ASSERT_TRUE(crash) << output() << log().toStdString();

    const auto* dump = ReportStandIn::part(*crash, "file");
    ASSERT_TRUE(dump);
    EXPECT_EQ(std::string(dump->at("head").as_string()).substr(0, 8), "4d444d50") << "a minidump";
    // A fatal native report, not a non-fatal one.
    const auto* type = ReportStandIn::part(*crash, "type");
    const auto* level = ReportStandIn::part(*crash, "logLevel");
    ASSERT_TRUE(type && level);
    EXPECT_EQ(type->at("text"), "NATIVE");
    EXPECT_EQ(level->at("text"), "CRASH");
    const auto* logs = ReportStandIn::part(*crash, "logs");
    ASSERT_TRUE(logs);
    const std::string lines(logs->at("text").as_string());
    EXPECT_NE(lines.find("planted token=[filtered out]"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("crash-secret-42"), std::string::npos);
    const auto* bean = ReportStandIn::part(*crash, "uploadBean");
    ASSERT_TRUE(bean);
    bool userTagged = false;
    for (const auto& tag : bean->at("json").at("tags").as_array()) {
        userTagged = userTagged || tag.as_string() == "user_id=1001";
    }
    EXPECT_TRUE(userTagged) << boost::json::serialize(*bean);

    owner.end();
    EXPECT_EQ(waitForExit(), 1) << output();
}

} // namespace
