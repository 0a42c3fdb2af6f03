#include "test_support/websocket_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rudiv::test_support {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

TestCertificate makeServer(const TestCertificate& authority)
{
    CertificateSpec spec;
    spec.commonName = TrustedTestServerIdentity::kCallsHostName;
    spec.dnsNames = {TrustedTestServerIdentity::kCallsHostName};
    spec.ipAddresses = {"127.0.0.1"};
    return makeCertificate(spec, &authority);
}

TestCertificate makeAuthority(const char* name)
{
    CertificateSpec spec;
    spec.commonName = name;
    spec.isCa = true;
    return makeCertificate(spec);
}

// Blocks until the predicate holds or the bound passes.
template <class T>
std::optional<T> popWithin(std::mutex& mutex, std::condition_variable& changed, std::deque<T>& queue,
                           std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, bound, [&] { return !queue.empty(); }))
        return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

} // namespace

TrustedTestServerIdentity::TrustedTestServerIdentity()
    : m_authority(makeAuthority("Calls Test Authority"))
    , m_server(makeServer(m_authority))
    , m_strangerAuthority(makeAuthority("Stranger Authority"))
    , m_strangerServer(makeServer(m_strangerAuthority))
{
    char path[] = "/tmp/rudiv-test-ca-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot create the trusted authority file");
    ::close(fd);
    m_file = path;
    std::ofstream(m_file) << m_authority.pem();
    if (const char* previous = std::getenv("SSL_CERT_FILE"))
        m_previous = previous;
    setenv("SSL_CERT_FILE", m_file.c_str(), 1);
}

TrustedTestServerIdentity::~TrustedTestServerIdentity()
{
    if (m_previous)
        setenv("SSL_CERT_FILE", m_previous->c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
    std::remove(m_file.c_str());
}

SslContextPtr TrustedTestServerIdentity::serverContext() const { return makeServerContext(m_server, {}); }

SslContextPtr TrustedTestServerIdentity::untrustedServerContext() const { return makeServerContext(m_strangerServer, {}); }

using WsStream = websocket::stream<net::ssl::stream<beast::tcp_stream>>;

struct WebSocketTestServer::State : std::enable_shared_from_this<State> {
    struct Connection : std::enable_shared_from_this<Connection> {
        Connection(State& owner, tcp::socket socket)
            : state(owner)
            , stream(beast::tcp_stream(std::move(socket)), owner.sslContext)
        {
        }

        void start()
        {
            if (state.behaviour == Behaviour::SilentTcp)
                return;
            stream.next_layer().async_handshake(net::ssl::stream_base::server,
                                                [self = shared_from_this()](beast::error_code error) {
                                                    if (!error)
                                                        self->readUpgrade();
                                                });
        }

        void readUpgrade()
        {
            http::async_read(stream.next_layer(), buffer, request,
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                                 if (error)
                                     return;
                                 Upgrade upgrade;
                                 upgrade.target = std::string(self->request.target());
                                 for (const auto& field : self->request)
                                     upgrade.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
                                 self->state.record(self->state.upgrades, std::move(upgrade));
                                 if (self->state.behaviour == Behaviour::SilentTls)
                                     return;
                                 websocket::permessage_deflate deflate;
                                 deflate.server_enable = true;
                                 self->stream.set_option(deflate);
                                 self->accepting = true;
                                 self->stream.async_accept(self->request, [self](beast::error_code acceptError) {
                                     self->accepting = false;
                                     auto held = std::exchange(self->held, {});
                                     if (acceptError)
                                         return;
                                     self->open = true;
                                     for (auto& text : held)
                                         self->write(std::move(text));
                                     self->read();
                                 });
                             });
        }

        void read()
        {
            stream.async_read(readBuffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
                if (error) {
                    if (error == websocket::error::closed)
                        self->state.record(self->state.closes, static_cast<std::uint16_t>(self->stream.reason().code));
                    self->open = false;
                    return;
                }
                auto text = beast::buffers_to_string(self->readBuffer.data());
                self->readBuffer.consume(self->readBuffer.size());
                if (self->state.behaviour == Behaviour::Echo)
                    self->write(text);
                if (self->state.responder) {
                    for (auto& answer : self->state.responder(text))
                        self->write(std::move(answer));
                }
                self->state.record(self->state.messages, std::move(text));
                self->read();
            });
        }

        void write(std::string text)
        {
            outgoing.push_back(std::move(text));
            if (outgoing.size() == 1)
                writeFront();
        }

        void writeFront()
        {
            stream.text(true);
            stream.async_write(net::buffer(outgoing.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
                self->outgoing.pop_front();
                if (!error && !self->outgoing.empty())
                    self->writeFront();
            });
        }

        State& state;
        WsStream stream;
        beast::flat_buffer buffer;
        beast::flat_buffer readBuffer;
        http::request<http::string_body> request;
        std::deque<std::string> outgoing;
        // The client may see the upgrade answered before the accept completes here; what a test
        // sends in between waits for it.
        std::vector<std::string> held;
        bool accepting = false;
        bool open = false;
    };

    State(SslContextPtr context, Behaviour initial)
        : sslContext(context.release())
        , acceptor(loop, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0))
        , behaviour(initial)
    {
    }

    template <class T>
    void record(std::deque<T>& queue, T value)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(value));
        }
        changed.notify_all();
    }

    void accept()
    {
        acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
            if (error)
                return;
            ++self->accepted;
            auto connection = std::make_shared<Connection>(*self, std::move(socket));
            self->connections.push_back(connection);
            connection->start();
            self->accept();
        });
    }

    template <class F>
    void onLoop(F f)
    {
        std::promise<void> done;
        net::post(loop, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    net::io_context loop;
    net::ssl::context sslContext;
    tcp::acceptor acceptor;
    std::atomic<Behaviour> behaviour;
    // Touched on the loop only.
    Responder responder;
    std::atomic<int> accepted{0};
    std::vector<std::shared_ptr<Connection>> connections;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> messages;
    std::deque<Upgrade> upgrades;
    std::deque<std::uint16_t> closes;
    std::thread thread;
};

WebSocketTestServer::WebSocketTestServer(SslContextPtr context, Behaviour behaviour)
    : m_state(std::make_shared<State>(std::move(context), behaviour))
{
    m_state->accept();
    m_state->thread = std::thread([state = m_state.get()] { state->loop.run(); });
}

WebSocketTestServer::~WebSocketTestServer()
{
    auto& state = *m_state;
    state.loop.stop();
    state.thread.join();
    // Let every pending operation finish with an error, so that no handler keeps the state alive.
    beast::error_code ignored;
    state.acceptor.close(ignored);
    for (const auto& connection : state.connections)
        beast::get_lowest_layer(connection->stream).socket().close(ignored);
    state.connections.clear();
    state.loop.restart();
    state.loop.run();
}

std::uint16_t WebSocketTestServer::port() const { return m_state->acceptor.local_endpoint().port(); }

void WebSocketTestServer::setBehaviour(Behaviour behaviour) { m_state->behaviour = behaviour; }

void WebSocketTestServer::setResponder(Responder responder)
{
    m_state->onLoop([&] { m_state->responder = std::move(responder); });
}

void WebSocketTestServer::send(const std::string& text)
{
    m_state->onLoop([&] {
        for (const auto& connection : m_state->connections) {
            if (connection->open)
                connection->write(text);
            else if (connection->accepting)
                connection->held.push_back(text);
        }
    });
}

void WebSocketTestServer::close(std::uint16_t code)
{
    m_state->onLoop([&] {
        for (const auto& connection : m_state->connections) {
            if (connection->open)
                connection->stream.async_close(websocket::close_reason(code), [connection](beast::error_code) {});
        }
    });
}

void WebSocketTestServer::dropConnections()
{
    m_state->onLoop([&] {
        for (const auto& connection : m_state->connections) {
            beast::error_code ignored;
            beast::get_lowest_layer(connection->stream).socket().close(ignored);
        }
    });
}

std::optional<std::string> WebSocketTestServer::waitForMessage(std::chrono::milliseconds bound)
{
    return popWithin(m_state->mutex, m_state->changed, m_state->messages, bound);
}

std::optional<WebSocketTestServer::Upgrade> WebSocketTestServer::waitForUpgrade(std::chrono::milliseconds bound)
{
    return popWithin(m_state->mutex, m_state->changed, m_state->upgrades, bound);
}

std::optional<std::uint16_t> WebSocketTestServer::waitForClose(std::chrono::milliseconds bound)
{
    return popWithin(m_state->mutex, m_state->changed, m_state->closes, bound);
}

int WebSocketTestServer::acceptedCount() const { return m_state->accepted.load(); }

} // namespace rudiv::test_support
