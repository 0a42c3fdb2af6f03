#include "test_support/https_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace rudiv::test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<std::string> HttpsRequest::header(const std::string& name) const
{
    for (const auto& [field, value] : headers) {
        if (beast::iequals(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

struct HttpsTestServer::State {
    State(SslContextPtr serverContext, Handler answer, Behaviour mode)
        : context(std::move(serverContext))
        , handler(std::move(answer))
        , behaviour(mode)
        , acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
        , port(acceptor.local_endpoint().port())
    {
    }

    void acceptLoop()
    {
        while (true) {
            auto socket = std::make_shared<tcp::socket>(io);
            boost::system::error_code error;
            acceptor.accept(*socket, error);
            if (error) {
                return; // shut down by the destructor
            }
            const std::lock_guard lock(mutex);
            ++accepted;
            sockets.push_back(socket);
            if (behaviour == Behaviour::Answer) {
                workers.emplace_back([this, socket] { serve(socket); });
            }
        }
    }

    void serve(const std::shared_ptr<tcp::socket>& socket)
    {
        // The asio stream borrows the socket; the server context outlives every connection.
        asio::ssl::stream<tcp::socket&> stream(*socket, tlsContext);
        SSL_set_SSL_CTX(stream.native_handle(), context.get());
        boost::system::error_code error;
        stream.handshake(asio::ssl::stream_base::server, error);
        if (error) {
            return;
        }
        beast::flat_buffer buffer;
        http::request<http::string_body> message;
        http::read(stream, buffer, message, error);
        if (error) {
            return;
        }
        HttpsRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();
        if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) {
            request.serverName = name;
        }
        Handler current;
        {
            const std::lock_guard lock(mutex);
            received.push_back(request);
            current = handler;
        }
        arrived.notify_all();
        const HttpsAnswer answer = current(request);
        if (answer.release) {
            answer.release->wait();
        }
        http::response<http::string_body> response(static_cast<http::status>(answer.status), 11);
        if (!answer.reason.empty()) {
            response.reason(answer.reason);
        }
        if (!answer.contentType.empty() && !answer.body.empty()) {
            response.set(http::field::content_type, answer.contentType);
        }
        response.body() = answer.body;
        response.prepare_payload();
        http::write(stream, response, error);
        if (!answer.truncate) {
            stream.shutdown(error);
        }
        socket->shutdown(tcp::socket::shutdown_both, error);
    }

    SslContextPtr context;
    // Only a holder for asio's stream; every connection switches to `context` before its handshake.
    asio::ssl::context tlsContext{asio::ssl::context::tls_server};
    Handler handler;
    Behaviour behaviour;
    asio::io_context io;
    tcp::acceptor acceptor;
    std::uint16_t port;
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<HttpsRequest> received;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    std::vector<std::thread> workers;
    int accepted = 0;
    std::thread acceptThread;
};

HttpsTestServer::HttpsTestServer(SslContextPtr context, Handler handler, Behaviour behaviour)
    : m_state(std::make_shared<State>(std::move(context), std::move(handler), behaviour))
{
    m_state->acceptThread = std::thread([state = m_state.get()] { state->acceptLoop(); });
}

HttpsTestServer::~HttpsTestServer()
{
    boost::system::error_code error;
    ::shutdown(m_state->acceptor.native_handle(), SHUT_RDWR);
    m_state->acceptThread.join();
    m_state->acceptor.close(error);
    std::vector<std::thread> workers;
    {
        const std::lock_guard lock(m_state->mutex);
        for (const auto& socket : m_state->sockets) {
            socket->shutdown(tcp::socket::shutdown_both, error);
        }
        workers.swap(m_state->workers);
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

std::uint16_t HttpsTestServer::port() const { return m_state->port; }

void HttpsTestServer::setHandler(Handler handler)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

std::vector<HttpsRequest> HttpsTestServer::requests() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

bool HttpsTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->arrived.wait_for(lock, bound, [&] { return m_state->received.size() >= count; });
}

int HttpsTestServer::acceptedCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->accepted;
}

} // namespace rudiv::test_support
