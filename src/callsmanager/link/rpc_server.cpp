#include "link/rpc_server.h"

#include <QByteArray>
#include <QDataStream>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "foundation/check_exception.h"
#include "log.h"
#include "rpc/tls_block.h"
#include "stream_lifetimes.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_server";
constexpr const char* kCategory = "RpcServer";

class BootstrapServerFactory final : public IBootstrapServerFactory {
public:
    std::shared_ptr<IBootstrapServer> create(calls::sdk::Config config, std::chrono::milliseconds timeout) override
    {
        return std::make_shared<BootstrapServer>(std::move(config), timeout);
    }
};

QString toQString(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

// The executable of a process, or nothing when it cannot be read (another user's process, a
// kernel thread, a process that has just ended).
std::optional<std::string> executableOf(const std::string& procEntry)
{
    std::string target(4096, '\0');
    const auto length = ::readlink((procEntry + "/exe").c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    // A program replaced on disk since the process started still names the same binary path.
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

// Processes of this user running the program at `path`; never this process.
std::vector<pid_t> processesRunning(const std::filesystem::path& path)
{
    std::error_code error;
    const auto program = std::filesystem::weakly_canonical(path, error).string();
    const auto self = ::getpid();
    const auto user = ::getuid();
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parseError != std::errc{} || end != name.data() + name.size() || pid == self) {
            continue;
        }
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) != 0 || status.st_uid != user) {
            continue;
        }
        if (const auto executable = executableOf(entry.path().string()); executable && *executable == program) {
            found.push_back(pid);
        }
    }
    return found;
}

} // namespace

RpcServer::RpcServer(std::shared_ptr<IRpcCertGeneratorFactory> certGeneratorFactory, std::shared_ptr<IConfig> config,
                     std::shared_ptr<IConfiguration> configuration, std::filesystem::path programPath,
                     std::filesystem::path settingsPath, std::unique_ptr<IBootstrapServerFactory> bootstrapServerFactory)
    : m_certGeneratorFactory(std::move(certGeneratorFactory))
    , m_config(std::move(config))
    , m_configuration(std::move(configuration))
    , m_programPath(std::move(programPath))
    , m_settingsPath(std::move(settingsPath))
    , m_bootstrapServerFactory(std::move(bootstrapServerFactory))
{
    if (!m_config) {
        throw Utilities::CheckException("RpcServer: config is empty!");
    }
    if (!m_configuration) {
        throw Utilities::CheckException("RpcServer: configuration is empty!");
    }
    if (!m_programPath.has_root_directory()) {
        throw Utilities::CheckException("RpcServer: path isn't absolute!");
    }
    if (!m_settingsPath.has_root_directory()) {
        throw Utilities::CheckException("RpcServer: settings path isn't absolute!");
    }
    if (!m_bootstrapServerFactory) {
        throw Utilities::CheckException("RpcServer: bootstrap server factory is empty!");
    }
    createFolderIfNotExists();

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("RpcServerProcess"));
    m_threadContext = new QObject;
    m_threadContext->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_threadContext, &QObject::deleteLater);
    m_thread->start();
}

RpcServer::RpcServer(std::shared_ptr<IRpcCertGeneratorFactory> certGeneratorFactory, std::shared_ptr<IConfig> config,
                     std::shared_ptr<IConfiguration> configuration, std::filesystem::path programPath,
                     std::filesystem::path settingsPath)
    : RpcServer(std::move(certGeneratorFactory), std::move(config), std::move(configuration), std::move(programPath),
                std::move(settingsPath), std::make_unique<BootstrapServerFactory>())
{
}

template <class F>
auto RpcServer::onProcessThread(F work) const
{
    if (QThread::currentThread() == m_thread.get()) {
        return work();
    }
    std::optional<std::invoke_result_t<F&>> result;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_threadContext,
        [&] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

RpcServer::~RpcServer()
{
    const auto shutDown = [this] {
        try {
            stopOnProcessThread();
        } catch (...) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "~RpcServer", "{}", Utilities::GetCurrentExceptionInfo());
        }
        m_process.reset();
        return true;
    };
    if (QThread::currentThread() == m_thread.get()) {
        // Released by the last observer call on the process thread: the thread cannot wait for
        // itself, so it is left to end and be deleted on its own.
        shutDown();
        m_thread->quit();
        std::thread([thread = m_thread.release()] {
            thread->wait();
            delete thread;
        }).detach();
        return;
    }
    onProcessThread(shutDown);
    m_thread->quit();
    m_thread->wait();
}

bool RpcServer::start()
{
    return onProcessThread([this] { return startOnProcessThread(); });
}

bool RpcServer::stop()
{
    return onProcessThread([this] { return stopOnProcessThread(); });
}

std::optional<std::int64_t> RpcServer::getPid() const
{
    return onProcessThread([this]() -> std::optional<std::int64_t> {
        if (m_process && m_process->state() == QProcess::Running) {
            return m_process->processId();
        }
        return std::nullopt;
    });
}

void RpcServer::addObserver(std::weak_ptr<IServiceStateObserver> observer) { m_observers.attach(std::move(observer)); }

void RpcServer::removeObserver(std::weak_ptr<IServiceStateObserver> observer) { m_observers.detach(std::move(observer)); }

QString RpcServer::settingsPath() const { return toQString(m_settingsPath); }

QList<QString> RpcServer::arguments(std::uint16_t port, bool bootstrap) const
{
    QList<QString> arguments{QStringLiteral("--settings"), settingsPath(), QStringLiteral("--device-id"),
                             QString::fromStdString(m_config->getDeviceId())};
    if (bootstrap) {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "arguments", "using bootstrap-port");
        arguments << QStringLiteral("--bootstrap-port");
    } else {
        arguments << QStringLiteral("--rpc-port");
    }
    arguments << QString::number(port);
    if (m_configuration->getUseGrpcCertConfiguration()) {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "arguments", "using dssl");
        arguments << QStringLiteral("--rpc-dssl");
    }
    return arguments;
}

bool RpcServer::startOnProcessThread()
{
    const auto generator = m_certGeneratorFactory->getRpcCertGenerator();
    const bool bootstrap = m_configuration->getDesktopCallBootstrapEnabled();

    std::uint16_t port = 0;
    std::shared_ptr<IBootstrapServer> bootstrapServer;
    if (!bootstrap) {
        port = m_config->getPort();
        m_config->setResolvedRpcPort(port);
    } else {
        calls::sdk::Config config;
        config.host = "localhost";
        config.port = 0;
        config.statusStreamTimeToLive = ::Config::getStatusStreamTimeToLive();
        config.callSessionStreamTimeToLive = ::Config::getCallSessionStreamTimeToLive();
        config.dataStreamTimeToLive = ::Config::getDataStreamTimeToLive();
        config.rootCertificate = generator->getRootCert();
        config.certificate = generator->getServerCert();
        config.privateKey = generator->getServerKey();
        bootstrapServer = m_bootstrapServerFactory->create(std::move(config), kBootstrapTimeout);
        if (!bootstrapServer) {
            throw Utilities::CheckException("RpcServer: bootstrap server is not created!");
        }
        if (!bootstrapServer->start()) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "start", "Failed to start bootstrap server!");
            return false;
        }
        port = bootstrapServer->getBootstrapPort();
    }

    if (!m_process) {
        m_process = std::make_unique<QProcess>();
        connectSignals();
        m_process->setProgram(toQString(m_programPath));
    }
    m_process->setArguments(arguments(port, bootstrap));
    // Each start decides anew whether the child's input is written; a redirection to the null
    // device left by an earlier start would otherwise stay.
    m_process->setStandardInputFile(QString());
    m_process->setStandardOutputFile(QString());
    m_process->setStandardErrorFile(QString());
    const bool writeMaterial = m_configuration->getUseGrpcCertConfiguration();
    // Without the read flag the child's output goes to the null device and can never fill a pipe.
    m_process->start(writeMaterial ? (QIODeviceBase::WriteOnly | QIODeviceBase::Unbuffered) : QIODeviceBase::Unbuffered);
    if (!m_process->waitForStarted(static_cast<int>(kStartTimeout.count()))) {
        CALLS_LOG_PATH(Logger::Severity::Error, kCategory, kSource, "start",
                       fmt::format("Failed to start process with error {}; ", static_cast<int>(m_process->error())),
                       m_programPath);
        return false;
    }

    if (m_configuration->getUseGrpcCertConfiguration()) {
        if (!handOverTlsMaterial(*generator, bootstrap)) {
            return false;
        }
    } else {
        // Nothing is written, and the child's input ends at once instead of staying open for ever.
        m_process->closeWriteChannel();
    }

    if (bootstrap) {
        const auto rpcPort = bootstrapServer->waitForRpcPort();
        if (!rpcPort) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "start", "SDK did not report its RPC port via bootstrap");
            return false;
        }
        m_config->setResolvedRpcPort(*rpcPort);
    }
    return true;
}

bool RpcServer::handOverTlsMaterial(const IRpcSSLCertGenerator& generator, bool bootstrap)
{
    const auto root = generator.getRootCert();
    const auto serverCertificate = generator.getServerCert();
    const auto serverKey = generator.getServerKey();
    if (!root || !serverCertificate || !serverKey) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "handOverTlsMaterial", "Empty certs generated");
        return true;
    }
    calls::sdk::TlsMaterial material{.rootCertificate = root, .serverCertificate = serverCertificate, .serverKey = serverKey};
    if (bootstrap) {
        material.clientCertificate = generator.getClientCert();
        material.clientKey = generator.getClientKey();
        if (!material.clientCertificate || !material.clientKey) {
            return false;
        }
    }
    const QByteArray block = QByteArray::fromStdString(calls::sdk::encodeTlsBlock(material));
    const auto size = calls::sdk::encodeTlsBlockSize(block.size());

    auto written = m_process->write(size.data(), static_cast<qint64>(size.size()));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "handOverTlsMaterial", "Sent bytes to a child process:{}", written);
    if (!m_process->waitForBytesWritten(static_cast<int>(kWriteTimeout.count()))) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "handOverTlsMaterial",
                  "Failed to send the data size to a child process, error:{}", m_process->errorString().toStdString());
        return false;
    }
    written = m_process->write(block);
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "handOverTlsMaterial", "Sent bytes to a child process:{}", written);
    if (!m_process->waitForBytesWritten(static_cast<int>(kWriteTimeout.count()))) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "handOverTlsMaterial",
                  "Failed to send the data to a child process, error: {}", m_process->errorString().toStdString());
        return false;
    }
    m_process->closeWriteChannel();
    return true;
}

void RpcServer::connectSignals()
{
    QObject::connect(m_process.get(), &QProcess::stateChanged, m_process.get(),
                     [this](QProcess::ProcessState state) { processNewProcessState(state); });
    if (m_configuration->getUseGrpcCertConfiguration()) {
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                         [process = m_process.get()] { process->readAllStandardOutput(); });
        QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                         [process = m_process.get()] { process->readAllStandardError(); });
    }
}

void RpcServer::processNewProcessState(QProcess::ProcessState state)
{
    switch (state) {
    case QProcess::NotRunning:
        m_observers.onServerStateChanged(ServiceState::Stopped);
        break;
    case QProcess::Running:
        m_observers.onServerStateChanged(ServiceState::Running);
        break;
    case QProcess::Starting:
        break;
    }
}

bool RpcServer::stopOnProcessThread()
{
    if (!m_process) {
        return true;
    }
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "stop", "killing SDK process");
    m_process->kill();
    return m_process->waitForFinished(static_cast<int>(kStopTimeout.count()));
}

void RpcServer::killProcess(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        CALLS_LOG_PATH(Logger::Severity::Error, kCategory, kSource, "killProcess", "Path doesn't exist; ", path);
        return;
    }
    if (!std::filesystem::exists(status)) {
        CALLS_LOG_PATH(Logger::Severity::Error, kCategory, kSource, "killProcess",
                       fmt::format("Failed to check existence with message {}; ", error.message()), path);
        return;
    }
    // Only processes of this user whose executable is this very program: a pattern over command
    // lines would also hit unrelated processes that merely mention the path.
    for (const auto pid : processesRunning(path)) {
        CALLS_LOG_PATH(Logger::Severity::Info, kCategory, kSource, "killProcess",
                       fmt::format("Killing SDK process {} started from ", pid), path);
        ::kill(pid, SIGTERM);
    }
}

void RpcServer::createFolderIfNotExists() const
{
    std::error_code error;
    const auto status = std::filesystem::status(m_settingsPath, error);
    if (std::filesystem::exists(status)) {
        return;
    }
    if (!std::filesystem::create_directories(m_settingsPath, error)) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "createFolderIfNotExists", "{}", error.message());
    }
}

} // namespace Calls::Native
