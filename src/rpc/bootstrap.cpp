#include "rpc/bootstrap.h"
#include "rpc/types.h"

#include "executor.h"
#include "log.h"
#include "operations.h"
#include "proto/link.grpc.pb.h"
#include "wire_types.h"
#include "result.h"
#include "transport.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace calls::sdk {

using detail::log;

namespace {

constexpr auto kShutdownGrace = std::chrono::seconds(2);
// The messenger listens before it starts the service, so a report either arrives at once or not
// at all; the deadline only bounds a peer that accepts and never answers.
constexpr auto kDiscoverDeadline = std::chrono::seconds(10);

} // namespace

// ---- BootstrapServer ----

class BootstrapServer::Core final : public wire::Bootstrap::CallbackService {
public:
    explicit Core(const Config& config)
    {
        detail::initGrpc();
        grpc::ServerBuilder builder;
        int selectedPort = 0;
        const detail::Security security = detail::configureServer(builder, config, &selectedPort);
        builder.RegisterService(this);
        m_server = builder.BuildAndStart();
        if (!m_server || selectedPort <= 0)
            throw std::runtime_error(detail::listenFailure(config));
        m_port = static_cast<std::uint16_t>(selectedPort);
        log(LogLevel::Info, "BootstrapServer::BootstrapServer(): listening on 127.0.0.1:{} with {}", m_port,
            detail::securityName(security));
    }

    ~Core() override { stop(); }

    std::uint16_t port() const { return m_port; }

    void start()
    {
        const std::lock_guard lock(m_mutex);
        if (m_started || m_stopped)
            return;
        m_started = true;
        deliverLocked();
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopped)
                return;
            m_stopped = true;
        }
        m_server->Shutdown(std::chrono::system_clock::now() + kShutdownGrace);
    }

    void subscribe(std::function<void(const ServiceEndpointEvent&)> callback)
    {
        const std::lock_guard lock(m_mutex);
        m_subscribers.push_back(std::move(callback));
        deliverLocked();
    }

    grpc::ServerUnaryReactor* Discover(grpc::CallbackServerContext* context, const wire::DiscoverRequest* request,
                                       wire::DiscoverReply* reply) override
    {
        grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
        if (request->port() == 0 || request->port() > 0xFFFF) {
            log(LogLevel::Warning, "BootstrapServer::discover(): refused port {}", request->port());
            reply->set_accepted(false);
            reply->set_error_code(result::InvalidRequest);
            reactor->Finish(grpc::Status::OK);
            return reactor;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopped) {
                reactor->Finish(detail::serviceStopping());
                return reactor;
            }
            // Kept until someone listens: the service may report before the messenger subscribes.
            m_endpoint = ServiceEndpointEvent{static_cast<std::uint16_t>(request->port())};
            deliverLocked();
        }
        log(LogLevel::Info, "BootstrapServer::discover(): the service reported port {}", request->port());
        reply->set_accepted(true);
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }

private:
    void deliverLocked()
    {
        if (!m_started || m_stopped || !m_endpoint || m_subscribers.empty())
            return;
        const ServiceEndpointEvent event = *m_endpoint;
        m_endpoint.reset();
        m_executor.post([subscribers = m_subscribers, event] {
            for (const auto& subscriber : subscribers) {
                if (subscriber)
                    subscriber(event);
            }
        });
    }

    std::mutex m_mutex;
    std::uint16_t m_port = 0;
    bool m_started = false;
    bool m_stopped = false;
    std::optional<ServiceEndpointEvent> m_endpoint;
    std::vector<std::function<void(const ServiceEndpointEvent&)>> m_subscribers;
    std::unique_ptr<grpc::Server> m_server;
    detail::SerialExecutor m_executor{"BootstrapServer"};
};

BootstrapServer::BootstrapServer(const Config& config)
    : m_core(std::make_unique<Core>(config))
{
}

BootstrapServer::~BootstrapServer() = default;

void BootstrapServer::start() { m_core->start(); }
void BootstrapServer::stop() { m_core->stop(); }
std::uint16_t BootstrapServer::getPort() const { return m_core->port(); }

void BootstrapServer::subscribe(std::function<void(const ServiceEndpointEvent&)> callback)
{
    m_core->subscribe(std::move(callback));
}

// ---- BootstrapClient ----

class BootstrapClient::Core {
public:
    explicit Core(const Config& config)
        : m_port(config.port)
    {
        detail::initGrpc();
        m_channel = detail::makeChannel(config);
        m_stub = wire::Bootstrap::NewStub(m_channel);
    }

    void start() { m_operations.start(); }
    void stop() { m_operations.stop(m_executor); }
    bool onCallbackThread() const { return m_executor.isCurrentThread(); }

    void discover(DiscoverArgs args, std::function<void(const DiscoverResponse&)> callback)
    {
        struct Call final : detail::OperationBook::Operation {
            wire::DiscoverRequest request;
            wire::DiscoverReply reply;
            std::function<void(const DiscoverResponse&)> callback;
        };
        auto call = std::make_shared<Call>();
        call->request.set_port(args.port);
        call->callback = std::move(callback);
        if (!m_operations.track(call, "discover")) {
            m_executor.post([call] {
                if (call->callback)
                    call->callback(DiscoverResponse{false, false, result::ServiceStopped});
            });
            return;
        }
        call->context.set_deadline(std::chrono::system_clock::now() + kDiscoverDeadline);
        log(LogLevel::Info, "BootstrapClient::discover(): reporting port {} to port {}", args.port, m_port);
        // Ends on the callback thread, for the reason given in Client::Core::unary.
        m_stub->async()->Discover(&call->context, &call->request, &call->reply, [this, call](grpc::Status status) mutable {
            DiscoverResponse response;
            response.delivered = status.ok();
            if (status.ok()) {
                response.accepted = call->reply.accepted();
                if (call->reply.has_error_code())
                    response.errorCode = call->reply.error_code();
            } else {
                response.errorCode = detail::resultCode(status);
                log(LogLevel::Warning, "BootstrapClient::discover(): not delivered: {}", status.error_message());
            }
            m_executor.post([this, call = std::move(call), response] {
                if (!call->cancelled && call->callback)
                    call->callback(response);
                call->callback = nullptr;
                m_operations.release(call->id);
            });
        });
    }

private:
    const std::uint16_t m_port;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<wire::Bootstrap::Stub> m_stub;
    detail::OperationBook m_operations;
    detail::SerialExecutor m_executor{"BootstrapClient"};
};

BootstrapClient::BootstrapClient(const Config& config)
    : m_core(std::make_unique<Core>(config))
{
}

BootstrapClient::~BootstrapClient() { detail::dispose(std::move(m_core)); }

void BootstrapClient::start() { m_core->start(); }
void BootstrapClient::stop() { m_core->stop(); }

void BootstrapClient::discover(DiscoverArgs args, std::function<void(const DiscoverResponse&)> callback)
{
    m_core->discover(args, std::move(callback));
}

} // namespace calls::sdk
