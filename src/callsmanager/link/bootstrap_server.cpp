#include "link/bootstrap_server.h"

#include <mutex>
#include <utility>

#include "foundation/check_exception.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/bootstrap_server";
constexpr const char* kCategory = "BootstrapServer";

} // namespace

SdkBootstrapServer::SdkBootstrapServer(const calls::sdk::Config& config)
    : m_server(std::make_unique<calls::sdk::BootstrapServer>(config))
{
}

void SdkBootstrapServer::start() { m_server->start(); }

void SdkBootstrapServer::stop() { m_server->stop(); }

std::uint16_t SdkBootstrapServer::getPort() const { return m_server->getPort(); }

void SdkBootstrapServer::subscribe(std::function<void(const calls::sdk::ServiceEndpointEvent&)> callback)
{
    m_server->subscribe(std::move(callback));
}

std::unique_ptr<ISdkBootstrapServer> SdkBootstrapServerFactory::create(const calls::sdk::Config& config)
{
    return std::make_unique<SdkBootstrapServer>(config);
}

BootstrapServer::BootstrapServer(std::unique_ptr<ISdkBootstrapServerFactory> factory, calls::sdk::Config config,
                                 std::chrono::milliseconds timeout, std::unique_ptr<Utilities::IEvent> event)
    : m_config(std::move(config))
    , m_factory(std::move(factory))
    , m_event(std::move(event))
    , m_timeout(timeout)
{
    if (!m_factory) {
        throw Utilities::CheckException("BootstrapServer: sdk factory is empty!");
    }
    if (!m_event) {
        throw Utilities::CheckException("BootstrapServer: event is empty!");
    }
    // The listener never takes a fixed port.
    m_config.port = 0;
}

BootstrapServer::BootstrapServer(calls::sdk::Config config, std::chrono::milliseconds timeout)
    : BootstrapServer(std::make_unique<SdkBootstrapServerFactory>(), std::move(config), timeout, Utilities::CreateEvent())
{
}

BootstrapServer::~BootstrapServer()
{
    if (m_server) {
        try {
            m_server->stop();
        } catch (...) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "~BootstrapServer", "{}",
                      Utilities::GetCurrentExceptionInfo());
        }
    }
}

bool BootstrapServer::start()
{
    try {
        m_server = m_factory->create(m_config);
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "start", "Failed to create bootstrap server!");
        return false;
    }
    return true;
}

std::uint16_t BootstrapServer::getBootstrapPort() const
{
    if (!m_server) {
        throw Utilities::CheckException("BootstrapServer: sdk server is not created!");
    }
    return m_server->getPort();
}

std::optional<std::uint16_t> BootstrapServer::waitForRpcPort()
{
    if (!m_server) {
        throw Utilities::CheckException("BootstrapServer: sdk server is not created!");
    }
    // A signal left over from an earlier wait of this object must not end this one.
    m_event->wait_for(std::chrono::milliseconds::zero());
    struct PortSlot {
        std::mutex mutex;
        std::optional<std::uint16_t> port;
    };
    const auto slot = std::make_shared<PortSlot>();
    try {
        m_server->subscribe(
            [weakServer = weak_from_this(), weakSlot = std::weak_ptr(slot)](const calls::sdk::ServiceEndpointEvent& event) {
                const auto server = weakServer.lock();
                if (!server) {
                    return;
                }
                if (const auto reported = weakSlot.lock()) {
                    {
                        std::lock_guard lock(reported->mutex);
                        reported->port = event.port;
                    }
                    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "operator()", "SDK reported RPC port via bootstrap: {}",
                              event.port);
                }
                server->m_event->set();
            });
        m_server->start();
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "waitForRpcPort", "Failed to start bootstrap server!");
        return std::nullopt;
    }
    if (!m_event->wait_for(m_timeout)) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "waitForRpcPort",
                  "Timed out waiting for ServiceEndpointEvent from SDK");
        return std::nullopt;
    }
    std::lock_guard lock(slot->mutex);
    return slot->port;
}

} // namespace Calls::Native
