#include "calls_server.h"

#include "control_api.h"
#include "tool_http/http_listener.h"
#include "tool_http/serving.h"
#include "tool_http/tls_context.h"
#include "rest_api.h"
#include "server_state.h"
#include "signaling_hub.h"
#include "signaling_listener.h"
#include "stun_responder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/json/serialize.hpp>
#include <spdlog/spdlog.h>

#include <thread>

namespace rudiv::callsserver {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using toolhttp::HttpListener;
using toolhttp::HttpRequestData;

namespace {

ServerConfig stateConfig(const CallsServerOptions& options)
{
    ServerConfig config;
    config.applicationKeys = options.applicationKeys.empty() ? defaultApplicationKeys() : options.applicationKeys;
    return config;
}

} // namespace

std::vector<std::string> defaultApplicationKeys() { return {"PMXRTQWVZLYJUKEOS", "VGTRZSXQPNYWEKUFL"}; }

// Member order is destruction order in reverse: the listeners go first, then the network context
// with every connection still in it (they leave the hub as they go), and the state last.
struct CallsServer::Impl {
    explicit Impl(const CallsServerOptions& options)
        : state(stateConfig(options))
        , hub(state)
        , rest(state)
        , control(state, hub)
        , tls(toolhttp::makeServerTlsContext(options.certificateChain, options.privateKey))
    {
        const auto loopback = asio::ip::make_address("127.0.0.1");
        const auto executor = io.get_executor();
        stun = std::make_unique<StunResponder>(executor, asio::ip::udp::endpoint(loopback, options.stunPort));
        signaling = std::make_unique<SignalingListener>(executor, tcp::endpoint(loopback, options.signalingPort), tls, hub,
                                                        options.limits);
        restListener = std::make_unique<HttpListener>(
            executor, tcp::endpoint(loopback, options.restPort), &tls,
            [this](const HttpRequestData& request) { return rest.handle(request); }, options.limits);
        controlListener = std::make_unique<HttpListener>(
            executor, tcp::endpoint(loopback, options.controlPort), nullptr,
            [this](const HttpRequestData& request) { return control.handle(request); }, options.limits);
        state.config().signalingPort = signaling->port();
        state.config().stunPort = stun->port();
        for (const auto& [externalId, token] : options.users)
            state.addUser(std::nullopt, externalId, token);

        stun->start();
        signaling->start();
        restListener->start();
        controlListener->start();
    }

    ServerState state;
    SignalingHub hub;
    RestApi rest;
    ControlApi control;
    ssl::context tls;
    asio::io_context io;
    std::unique_ptr<StunResponder> stun;
    std::unique_ptr<SignalingListener> signaling;
    std::unique_ptr<HttpListener> restListener;
    std::unique_ptr<HttpListener> controlListener;
    std::unique_ptr<asio::signal_set> signals;
    std::thread thread;
};

CallsServer::CallsServer(const CallsServerOptions& options)
    : m_impl(std::make_unique<Impl>(options))
{
}

CallsServer::~CallsServer()
{
    stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

CallsServerPorts CallsServer::ports() const
{
    return {m_impl->restListener->port(), m_impl->signaling->port(), m_impl->controlListener->port(), m_impl->stun->port()};
}

std::string CallsServer::portsJson() const
{
    const CallsServerPorts p = ports();
    return boost::json::serialize(
        boost::json::object{{"rest", p.rest}, {"signaling", p.signaling}, {"control", p.control}, {"stun", p.stun}});
}

void CallsServer::run() { toolhttp::runUntilStopped(m_impl->io, "CallsServer"); }

void CallsServer::runInBackground()
{
    m_impl->thread = std::thread([this] { run(); });
}

void CallsServer::stop() { m_impl->io.stop(); }

void CallsServer::stopOnTerminationSignals() { m_impl->signals = toolhttp::stopOnTerminationSignals(m_impl->io); }

} // namespace rudiv::callsserver
