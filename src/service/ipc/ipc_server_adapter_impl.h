#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "ipc/ipc_server_adapter.h"
#include "rpc/config.h"
#include "rpc/tls_block.h"

namespace calls::sdk {
class BootstrapClient;
class Server;
} // namespace calls::sdk

// The RPC server of the messenger link could not be created; the service cannot serve and ends.
class IpcServerCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The messenger link over the calls-service RPC library: owns its server and, in bootstrap mode,
// the client that reports the server's port to the messenger. The only place that knows the
// library. Created, started, stopped and destroyed on the main thread.
class IpcServerAdapterImpl final : public IpcServerAdapter {
    Q_OBJECT

public:
    // `port`: the messenger's bootstrap port in bootstrap mode (the server then takes a free port),
    // else the port to listen on; the server listens on loopback only. `material`: the TLS material
    // the messenger handed over on standard input.
    // Throws IpcServerCreationError, after logging why, when the server cannot be created: also when
    // no plaintext link was asked for and the material lacks the root or the server's certificate or
    // key, since the server could not tell the messenger from any local client.
    IpcServerAdapterImpl(std::uint16_t port, bool bootstrapping, bool disableSSL,
                         const std::optional<calls::sdk::TlsMaterial>& material);
    ~IpcServerAdapterImpl() override;

    void start() override;
    void stop() override;

    // The port the server listens on; also when the system chose it.
    std::uint16_t serverPort() const;

    // Writes a line of the RPC library into the service log, prefixed "[ipc]"; levels beyond the
    // library's five are dropped.
    static void writeLibraryLine(calls::sdk::LogLevel level, const std::string& message);

private:
    void subscribeForIpcServerEventsWithSignalsForApp();
    void forwardAppNotificationsToIpcServer();

    std::unique_ptr<calls::sdk::Server> m_server;
    std::unique_ptr<calls::sdk::BootstrapClient> m_bootstrapClient;
};
