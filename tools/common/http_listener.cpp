#include "tool_http/http_listener.h"

#include "tool_http/accept_loop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http.hpp>
#include <spdlog/spdlog.h>

#include <array>

namespace rudiv::toolhttp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct HttpListener::Shared {
    Handler handler;
    ConnectionLimits limits;
    std::size_t active = 0;
};

namespace {

template <class Stream>
struct Exchange {
    Stream stream;
    asio::steady_timer deadline;

    template <class... Args>
    explicit Exchange(tcp::socket socket, Args&... args)
        : stream(std::move(socket), args...)
        , deadline(stream.get_executor())
    {
    }
    tcp::socket& socket() { return beast::get_lowest_layer(stream); }
};

// Closes the connection when the exchange outlives its time; whatever it waits for then fails.
template <class Stream>
void armDeadline(const std::shared_ptr<Exchange<Stream>>& exchange, std::chrono::milliseconds limit)
{
    exchange->deadline.expires_after(limit);
    exchange->deadline.async_wait([weak = std::weak_ptr(exchange)](boost::system::error_code error) {
        if (error)
            return;
        if (const auto alive = weak.lock()) {
            boost::system::error_code ignored;
            alive->socket().close(ignored);
        }
    });
}

constexpr bool isTls(const tcp::socket*) { return false; }
constexpr bool isTls(const ssl::stream<tcp::socket>*) { return true; }

HttpReply callHandler(const HttpListener::Handler& handler, const HttpRequestData& request)
{
    try {
        return handler(request);
    } catch (const std::exception& e) {
        spdlog::error("HttpListener::callHandler(): {} {} failed: {}", request.method,
                      request.target.substr(0, request.target.find('?')), e.what());
        return {500, {}};
    }
}

template <class Stream>
asio::awaitable<void> writeReply(Stream& stream, HttpReply reply)
{
    http::response<http::string_body> response;
    response.version(11);
    response.result(static_cast<unsigned>(reply.status));
    response.set(http::field::server, "rudiv-stand-in");
    if (!reply.body.empty())
        response.set(http::field::content_type, reply.contentType);
    response.keep_alive(false);
    response.body() = std::move(reply.body);
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::use_awaitable);
}

template <class Stream>
asio::awaitable<void> serve(std::shared_ptr<Exchange<Stream>> exchange, std::shared_ptr<HttpListener::Shared> shared)
{
    if constexpr (isTls(static_cast<Stream*>(nullptr))) {
        armDeadline(exchange, shared->limits.handshakeTimeout);
        co_await exchange->stream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
    }
    armDeadline(exchange, shared->limits.exchangeTimeout);

    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(shared->limits.headerLimit));
    parser.body_limit(shared->limits.bodyLimit);
    boost::system::error_code readError;
    co_await http::async_read(exchange->stream, buffer, parser, asio::redirect_error(asio::use_awaitable, readError));
    if (readError) {
        // A request that cannot be read still gets an answer when the connection is there for one.
        if (readError.category() != http::make_error_code(http::error::bad_target).category())
            co_return;
        const int status = readError == http::error::body_limit || readError == http::error::header_limit ? 413 : 400;
        // Named, not a temporary: GCC 12 destroys temporaries of a co_await expression twice.
        HttpReply refusal{status, {}};
        co_await writeReply(exchange->stream, std::move(refusal));
        // Let the client finish sending, so that it reads the answer instead of a reset connection;
        // the exchange deadline and a byte bound end this.
        std::array<char, 16384> sink{};
        std::size_t drained = 0;
        while (drained <= 2 * shared->limits.bodyLimit) {
            boost::system::error_code error;
            drained +=
                co_await exchange->stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, error));
            if (error)
                break;
        }
    } else {
        http::request<http::string_body>& request = parser.get();
        HttpRequestData data{std::string(request.method_string()), std::string(request.target()),
                             std::string(request[http::field::content_type]), std::move(request.body()),
                             std::string(request[http::field::user_agent])};
        HttpReply reply = callHandler(shared->handler, data);
        if (reply.delivery == HttpReply::Delivery::Reset) {
            // Linger zero turns the close into a reset.
            boost::system::error_code ignored;
            exchange->socket().set_option(tcp::socket::linger(true, 0), ignored);
            exchange->socket().close(ignored);
            co_return;
        }
        if (reply.delivery == HttpReply::Delivery::Stall) {
            // The exchange deadline closes the connection; until then the client waits for nothing.
            asio::steady_timer hold(exchange->stream.get_executor());
            hold.expires_after(shared->limits.exchangeTimeout);
            boost::system::error_code ignored;
            co_await hold.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            co_return;
        }
        co_await writeReply(exchange->stream, std::move(reply));
    }

    boost::system::error_code ignored;
    if constexpr (isTls(static_cast<Stream*>(nullptr)))
        co_await exchange->stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
    exchange->socket().shutdown(tcp::socket::shutdown_both, ignored);
    exchange->socket().close(ignored);
}

template <class Stream, class... Args>
void spawnExchange(tcp::socket socket, std::shared_ptr<HttpListener::Shared> shared, Args&... args)
{
    auto exchange = std::make_shared<Exchange<Stream>>(std::move(socket), args...);
    const auto executor = exchange->socket().get_executor();
    ++shared->active;
    asio::co_spawn(executor, serve(exchange, shared), [exchange, shared](std::exception_ptr failure) {
        --shared->active;
        exchange->deadline.cancel();
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            // Clients that vanish or speak nonsense are routine for a server; note and go on.
            spdlog::debug("HttpListener::spawnExchange(): connection ended: {}", e.what());
        }
    });
}

} // namespace

HttpListener::HttpListener(asio::any_io_executor executor, const tcp::endpoint& endpoint, ssl::context* tls, Handler handler,
                           ConnectionLimits limits)
    : m_acceptor(executor, endpoint)
    , m_tls(tls)
    , m_shared(std::make_shared<Shared>(Shared{std::move(handler), limits}))
{
}

HttpListener::~HttpListener() = default;

std::uint16_t HttpListener::port() const { return m_acceptor.local_endpoint().port(); }

void HttpListener::start()
{
    auto serve = [tls = m_tls, shared = m_shared](tcp::socket socket) {
        if (tls)
            spawnExchange<ssl::stream<tcp::socket>>(std::move(socket), shared, *tls);
        else
            spawnExchange<tcp::socket>(std::move(socket), shared);
    };
    asio::co_spawn(m_acceptor.get_executor(),
                   acceptConnections(m_acceptor, m_shared->active, m_shared->limits.maxConnections, "HttpListener", serve),
                   asio::detached);
}

} // namespace rudiv::toolhttp
