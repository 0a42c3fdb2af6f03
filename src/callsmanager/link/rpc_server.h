#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <QList>
#include <QProcess>
#include <QString>

#include "callsmanager/configuration.h"
#include "link/cert_generator.h"
#include "link/connection_config.h"
#include "link/bootstrap_server.h"
#include "link/service_state.h"

class QThread;
class QObject;

namespace Calls::Native {

class IBootstrapServerFactory {
public:
    virtual ~IBootstrapServerFactory() = default;
    virtual std::shared_ptr<IBootstrapServer> create(calls::sdk::Config config, std::chrono::milliseconds timeout) = 0;
};

// Owns the calls service program as a child process: decides its RPC port (from the port range or
// through bootstrap), builds its command line, starts it, hands it the TLS material on its
// standard input, and tells its observers when it runs and when it has stopped.
//
// The process object lives on a thread of its own with an event loop, so that the end of the child
// is noticed whatever the caller's thread does; every operation on it runs there and blocks its
// caller until done.
class RpcServer final : public IService, public IProcess {
public:
    static constexpr std::chrono::milliseconds kStartTimeout{10000};
    static constexpr std::chrono::milliseconds kWriteTimeout{30000};
    static constexpr std::chrono::milliseconds kBootstrapTimeout{10000};
    static constexpr std::chrono::milliseconds kStopTimeout{10000};

    RpcServer(std::shared_ptr<IRpcCertGeneratorFactory> certGeneratorFactory, std::shared_ptr<IConfig> config,
              std::shared_ptr<IConfiguration> configuration, std::filesystem::path programPath,
              std::filesystem::path settingsPath, std::unique_ptr<IBootstrapServerFactory> bootstrapServerFactory);
    RpcServer(std::shared_ptr<IRpcCertGeneratorFactory> certGeneratorFactory, std::shared_ptr<IConfig> config,
              std::shared_ptr<IConfiguration> configuration, std::filesystem::path programPath,
              std::filesystem::path settingsPath);
    ~RpcServer() override;

    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // True when the child has started, its TLS material went out and, with bootstrap, it reported
    // its RPC port. A false start leaves a started child running until stop().
    bool start() override;
    // Kills the child and waits up to 10 s for its end; true when no child was ever started.
    bool stop() override;
    void addObserver(std::weak_ptr<IServiceStateObserver> observer) override;
    void removeObserver(std::weak_ptr<IServiceStateObserver> observer) override;

    std::optional<std::int64_t> getPid() const override;
    // Terminates the processes of this user whose executable is the program at `path`.
    void killProcess(const std::filesystem::path& path) override;

    QList<QString> arguments(std::uint16_t port, bool bootstrap) const;
    QString settingsPath() const;

private:
    template <class F>
    auto onProcessThread(F work) const;
    bool startOnProcessThread();
    bool stopOnProcessThread();
    bool handOverTlsMaterial(const IRpcSSLCertGenerator& generator, bool bootstrap);
    void connectSignals();
    void processNewProcessState(QProcess::ProcessState state);
    void createFolderIfNotExists() const;

    std::shared_ptr<IRpcCertGeneratorFactory> m_certGeneratorFactory;
    std::shared_ptr<IConfig> m_config;
    std::shared_ptr<IConfiguration> m_configuration;
    std::filesystem::path m_programPath;
    std::filesystem::path m_settingsPath;
    std::unique_ptr<QProcess> m_process;
    ServiceStateObserverComposer m_observers;
    std::unique_ptr<IBootstrapServerFactory> m_bootstrapServerFactory;
    std::unique_ptr<QThread> m_thread;
    QObject* m_threadContext = nullptr;
};

} // namespace Calls::Native
