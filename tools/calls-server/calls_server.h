#pragma once

#include "tool_http/connection_limits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rudiv::callsserver {

using toolhttp::ConnectionLimits;

struct CallsServerOptions {
    // PEM texts of the TLS certificate chain and its private key.
    std::string certificateChain;
    std::string privateKey;
    // Ports on 127.0.0.1; 0 picks a free one.
    std::uint16_t restPort = 0;
    std::uint16_t signalingPort = 0;
    std::uint16_t controlPort = 0;
    std::uint16_t stunPort = 0;
    // Application keys that the REST API accepts.
    std::vector<std::string> applicationKeys;
    // Users made at start: external id and auth token.
    std::vector<std::pair<std::string, std::string>> users;
    ConnectionLimits limits;
};

struct CallsServerPorts {
    std::uint16_t rest = 0;
    std::uint16_t signaling = 0;
    std::uint16_t control = 0;
    std::uint16_t stun = 0;
};

// The local stand-in of the calls servers: REST over HTTPS, signaling over WSS, a STUN responder
// and the test control port, all on 127.0.0.1 and one network thread.
class CallsServer {
public:
    // Binds every port; throws when a port or the TLS material cannot be used.
    explicit CallsServer(const CallsServerOptions& options);
    ~CallsServer();

    CallsServerPorts ports() const;
    // The ports as one JSON line: {"rest":..,"signaling":..,"control":..,"stun":..}.
    std::string portsJson() const;

    // Serves on the calling thread until stop().
    void run();
    // Serves on a thread of its own until stop() or destruction.
    void runInBackground();
    // Callable from any thread.
    void stop();
    // SIGINT and SIGTERM stop the server.
    void stopOnTerminationSignals();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The application keys of the calls service's two service types.
std::vector<std::string> defaultApplicationKeys();

} // namespace rudiv::callsserver
