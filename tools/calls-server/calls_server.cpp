#include "calls_server.h"

#include "control_api.h"
#include "http_listener.h"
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

namespace {

ssl::context makeTlsContext(const CallsServerOptions& options)
{
    ssl::context tls(ssl::context::tls_server);
    // TLS 1.2 and 1.3; the calls clients insist on 1.2.
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                    ssl::context::no_tlsv1_1);
    tls.use_certificate_chain(asio::buffer(options.certificateChain));
    tls.use_private_key(asio::buffer(options.privateKey), ssl::context::pem);
    return tls;
}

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
        , tls(makeTlsContext(options))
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

void CallsServer::run()
{
    const auto guard = asio::make_work_guard(m_impl->io);
    for (;;) {
        try {
            m_impl->io.run();
            return;
        } catch (const std::exception& e) {
            // One broken exchange must not end the server for everyone else.
            spdlog::error("CallsServer::run(): {}", e.what());
        }
    }
}

void CallsServer::runInBackground()
{
    m_impl->thread = std::thread([this] { run(); });
}

void CallsServer::stop() { m_impl->io.stop(); }

void CallsServer::stopOnTerminationSignals()
{
    m_impl->signals = std::make_unique<asio::signal_set>(m_impl->io, SIGINT, SIGTERM);
    m_impl->signals->async_wait([this](boost::system::error_code error, int) {
        if (!error)
            stop();
    });
}

} // namespace rudiv::callsserver
