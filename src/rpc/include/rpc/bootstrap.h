#pragma once

// The bootstrap exchange: a service started on a port of its own choosing reports that port to the
// messenger, which listens on a port it handed to the service.

#include "rpc/config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace calls::sdk {

struct ServiceEndpointEvent {
    std::uint16_t port = 0;
};

struct DiscoverArgs {
    std::uint16_t port = 0;
};

// `delivered`: the messenger's bootstrap server answered; `accepted`: it took the port.
// `errorCode` (a calls::sdk::result code) says why when either is false.
struct DiscoverResponse {
    bool delivered = false;
    bool accepted = false;
    std::optional<std::int64_t> errorCode;
};

// Messenger side. Listens from construction on (getPort() works before start()); a port reported
// before start() or before anyone subscribed is kept and delivered then. Subscribers run on the
// server's own callback thread.
class BootstrapServer {
public:
    explicit BootstrapServer(const Config& config);
    ~BootstrapServer();

    BootstrapServer(const BootstrapServer&) = delete;
    BootstrapServer& operator=(const BootstrapServer&) = delete;

    void start();
    void stop();
    std::uint16_t getPort() const;
    void subscribe(std::function<void(const ServiceEndpointEvent&)> callback);

    class Core;

private:
    std::unique_ptr<Core> m_core;
};

// Service side: reports the service's port to the bootstrap server on `Config::port`.
class BootstrapClient {
public:
    explicit BootstrapClient(const Config& config);
    ~BootstrapClient();

    BootstrapClient(const BootstrapClient&) = delete;
    BootstrapClient& operator=(const BootstrapClient&) = delete;

    void start();
    void stop();
    // The callback runs once, on the client's callback thread.
    void discover(DiscoverArgs args, std::function<void(const DiscoverResponse&)> callback);

    class Core;

private:
    std::unique_ptr<Core> m_core;
};

} // namespace calls::sdk
