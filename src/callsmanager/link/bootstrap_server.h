#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/event.h"
#include "rpc/bootstrap.h"
#include "rpc/config.h"

namespace Calls::Native {

// The messenger end of the bootstrap exchange: listens on a port of its own and waits until the
// service reports the RPC port it has bound.
class IBootstrapServer {
public:
    virtual ~IBootstrapServer() = default;
    virtual bool start() = 0;
    virtual std::uint16_t getBootstrapPort() const = 0;
    virtual std::optional<std::uint16_t> waitForRpcPort() = 0;
};

// Seam over the RPC library's bootstrap server.
class ISdkBootstrapServer {
public:
    virtual ~ISdkBootstrapServer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::uint16_t getPort() const = 0;
    virtual void subscribe(std::function<void(const calls::sdk::ServiceEndpointEvent&)> callback) = 0;
};

class ISdkBootstrapServerFactory {
public:
    virtual ~ISdkBootstrapServerFactory() = default;
    virtual std::unique_ptr<ISdkBootstrapServer> create(const calls::sdk::Config& config) = 0;
};

class SdkBootstrapServer final : public ISdkBootstrapServer {
public:
    explicit SdkBootstrapServer(const calls::sdk::Config& config);

    void start() override;
    void stop() override;
    std::uint16_t getPort() const override;
    void subscribe(std::function<void(const calls::sdk::ServiceEndpointEvent&)> callback) override;

private:
    std::unique_ptr<calls::sdk::BootstrapServer> m_server;
};

class SdkBootstrapServerFactory final : public ISdkBootstrapServerFactory {
public:
    std::unique_ptr<ISdkBootstrapServer> create(const calls::sdk::Config& config) override;
};

// Always owned by a shared pointer: the event callback holds it weakly.
class BootstrapServer final : public IBootstrapServer, public std::enable_shared_from_this<BootstrapServer> {
public:
    BootstrapServer(std::unique_ptr<ISdkBootstrapServerFactory> factory, calls::sdk::Config config,
                    std::chrono::milliseconds timeout, std::unique_ptr<Utilities::IEvent> event);
    BootstrapServer(calls::sdk::Config config, std::chrono::milliseconds timeout);
    ~BootstrapServer() override;

    bool start() override;
    std::uint16_t getBootstrapPort() const override;
    // Waits at most the time-out given at construction.
    std::optional<std::uint16_t> waitForRpcPort() override;

private:
    calls::sdk::Config m_config;
    std::unique_ptr<ISdkBootstrapServerFactory> m_factory;
    std::unique_ptr<ISdkBootstrapServer> m_server;
    std::unique_ptr<Utilities::IEvent> m_event;
    std::chrono::milliseconds m_timeout;
};

} // namespace Calls::Native
