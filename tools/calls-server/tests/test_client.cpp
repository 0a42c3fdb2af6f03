#include "test_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json/parse.hpp>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace rudiv::callsserver::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
namespace json = boost::json;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kHost = "127.0.0.1";

// The calls clients speak TLS 1.2 only and check the server's name against the address they dial.
ssl::context clientTls(const std::string& caPem)
{
    ssl::context tls(ssl::context::tls_client);
    tls.set_options(ssl::context::no_tlsv1_3);
    tls.add_certificate_authority(asio::buffer(caPem));
    tls.set_verify_mode(ssl::verify_peer);
    tls.set_verify_callback(ssl::host_name_verification(kHost));
    return tls;
}

tcp::endpoint serverAt(std::uint16_t port) { return {asio::ip::make_address(kHost), port}; }

template <class Stream>
asio::awaitable<HttpResult> exchangeOn(Stream& stream, std::string_view method, std::string_view target, std::string_view body,
                                       std::string_view contentType, std::uint16_t port)
{
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, std::string(kHost) + ":" + std::to_string(port));
    request.set(http::field::user_agent, "calls-server-test");
    if (!body.empty()) {
        request.set(http::field::content_type, contentType);
        request.body() = std::string(body);
    }
    request.prepare_payload();
    co_await http::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    co_return HttpResult{static_cast<int>(response.result_int()), std::string(response.reason()), std::move(response.body())};
}

template <class T>
T runBounded(asio::io_context& io, asio::awaitable<T> work)
{
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr error, T value) {
        failure = error;
        if (!error)
            result = std::move(value);
    });
    io.run_for(kWaitLimit);
    if (failure)
        std::rethrow_exception(failure);
    if (!result)
        throw std::runtime_error("no answer within the wait limit");
    return std::move(*result);
}

} // namespace

json::object HttpResult::object() const { return boost::json::parse(body).as_object(); }

HttpResult httpExchange(std::uint16_t port, const std::string& caPem, std::string_view method, std::string_view target,
                        std::string_view body, std::string_view contentType)
{
    asio::io_context io;
    if (caPem.empty()) {
        tcp::socket socket(io);
        auto work = [&]() -> asio::awaitable<HttpResult> {
            co_await socket.async_connect(serverAt(port), asio::use_awaitable);
            co_return co_await exchangeOn(socket, method, target, body, contentType, port);
        };
        return runBounded(io, work());
    }
    ssl::context tls = clientTls(caPem);
    ssl::stream<tcp::socket> stream(io, tls);
    auto work = [&]() -> asio::awaitable<HttpResult> {
        co_await stream.next_layer().async_connect(serverAt(port), asio::use_awaitable);
        co_await stream.async_handshake(ssl::stream_base::client, asio::use_awaitable);
        co_return co_await exchangeOn(stream, method, target, body, contentType, port);
    };
    return runBounded(io, work());
}

std::string rawExchange(std::uint16_t port, std::string_view bytes)
{
    asio::io_context io;
    tcp::socket socket(io);
    auto work = [&]() -> asio::awaitable<std::string> {
        co_await socket.async_connect(serverAt(port), asio::use_awaitable);
        if (!bytes.empty())
            co_await asio::async_write(socket, asio::buffer(bytes), asio::use_awaitable);
        std::string read;
        for (;;) {
            std::array<char, 4096> chunk{};
            boost::system::error_code error;
            const std::size_t size =
                co_await socket.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
            read.append(chunk.data(), size);
            if (error)
                co_return read;
        }
    };
    return runBounded(io, work());
}

struct SignalingClient::Impl : std::enable_shared_from_this<SignalingClient::Impl> {
    Impl(const std::string& caPem, bool answerPings)
        : tls(clientTls(caPem))
        , ws(io, tls)
        , answerPings(answerPings)
    {
    }

    asio::awaitable<bool> connect(std::uint16_t port)
    {
        co_await beast::get_lowest_layer(ws).async_connect(serverAt(port), asio::use_awaitable);
        co_await ws.next_layer().async_handshake(ssl::stream_base::client, asio::use_awaitable);
        const std::string host = std::string(kHost) + ":" + std::to_string(port);
        co_await ws.async_handshake(host, target, asio::use_awaitable);
        co_return true;
    }

    asio::awaitable<void> readLoop()
    {
        try {
            for (;;) {
                beast::flat_buffer buffer;
                co_await ws.async_read(buffer, asio::use_awaitable);
                std::string text = beast::buffers_to_string(buffer.data());
                if (answerPings && text == "ping")
                    write("pong");
                std::lock_guard lock(mutex);
                if (text == "ping")
                    ++pings;
                all.push_back(text);
                boost::system::error_code error;
                json::value parsed = json::parse(text, error);
                if (!error && parsed.is_object())
                    unread.push_back(std::move(parsed.as_object()));
                changed.notify_all();
            }
        } catch (const std::exception&) {
        }
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }

    // On the client's thread: one write at a time, in order.
    void write(std::string text)
    {
        outbox.push_back(std::move(text));
        if (outbox.size() == 1)
            writeFront();
    }

    void writeFront()
    {
        ws.text(true);
        ws.async_write(asio::buffer(outbox.front()), [self = shared_from_this()](boost::system::error_code error, std::size_t) {
            self->outbox.pop_front();
            if (!error && !self->outbox.empty())
                self->writeFront();
        });
    }

    template <class Condition>
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound, Condition condition)
    {
        return changed.wait_for(lock, bound, condition);
    }

    asio::io_context io;
    ssl::context tls;
    websocket::stream<ssl::stream<tcp::socket>> ws;
    bool answerPings;
    std::string target;
    std::deque<std::string> outbox;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> all;
    std::deque<json::object> unread;
    int pings = 0;
    bool closed = false;
};

SignalingClient::SignalingClient(std::uint16_t port, const std::string& caPem, const std::string& target, bool answerPings)
    : m_impl(std::make_shared<Impl>(caPem, answerPings))
{
    m_impl->target = target;
    runBounded(m_impl->io, m_impl->connect(port));
    m_impl->io.restart();
    asio::co_spawn(m_impl->io, m_impl->readLoop(), [impl = m_impl](std::exception_ptr) {});
    m_impl->thread = std::thread([impl = m_impl] { impl->io.run(); });
}

SignalingClient::~SignalingClient()
{
    // Closing the socket ends every operation, so that the client's thread runs out of work.
    asio::post(m_impl->io, [impl = m_impl] {
        boost::system::error_code ignored;
        beast::get_lowest_layer(impl->ws).close(ignored);
    });
    if (!waitClosed())
        m_impl->io.stop();
    m_impl->thread.join();
    // Handlers hold the client: what the thread left undone (the close above, when the server had
    // ended the connection and the thread its loop) runs here, so that none is left holding it.
    m_impl->io.restart();
    m_impl->io.run_for(kWaitLimit);
}

void SignalingClient::send(std::string text)
{
    asio::post(m_impl->io, [impl = m_impl, text = std::move(text)]() mutable { impl->write(std::move(text)); });
}

std::optional<json::object> SignalingClient::next(const Predicate& predicate, std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_impl->mutex);
    std::optional<json::object> found;
    m_impl->waitUntil(lock, bound, [&] {
        for (auto it = m_impl->unread.begin(); it != m_impl->unread.end(); ++it) {
            if (predicate(*it)) {
                found = std::move(*it);
                m_impl->unread.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<json::object> SignalingClient::nextNamed(std::string_view key, std::string_view name,
                                                       std::chrono::milliseconds bound)
{
    return next(
        [&](const json::object& message) {
            const json::value* value = message.if_contains(key);
            return value && value->is_string() && value->as_string() == name;
        },
        bound);
}

bool SignalingClient::waitForPings(int count, std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->waitUntil(lock, bound, [&] { return m_impl->pings >= count; });
}

bool SignalingClient::waitClosed(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->waitUntil(lock, bound, [&] { return m_impl->closed; });
}

std::vector<std::string> SignalingClient::received() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->all;
}

} // namespace rudiv::callsserver::test
