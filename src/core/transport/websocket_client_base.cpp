#include "core/transport/websocket_client_base.h"

#include "core/transport/dns_proxy.h"
#include "core/transport/log_with_detail.h"
#include "core/transport/ssl_client_context.h"
#include "foundation/exception_log.h"
#include "foundation/ssl_certificates.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <array>

namespace calls {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

using WsStream = websocket::stream<transport::SslStream>;

constexpr std::string_view kEnqueued = "enqueued";
constexpr std::string_view kDone = "done";

spdlog::logger& log() { return *spdlog::default_logger_raw(); }

bool unlimited(std::chrono::nanoseconds duration) { return duration == std::chrono::nanoseconds::max(); }

std::chrono::steady_clock::duration websocketTimeout(std::chrono::nanoseconds duration)
{
    return unlimited(duration) ? websocket::stream_base::none()
                               : std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration);
}

template <class Clock>
typename Clock::time_point saturatedFromNow(typename Clock::duration delay)
{
    const auto now = Clock::now();
    if (delay > Clock::time_point::max() - now)
        return Clock::time_point::max();
    return now + delay;
}

void setDeadline(beast::tcp_stream& stream, std::chrono::nanoseconds duration)
{
    if (unlimited(duration))
        stream.expires_never();
    else
        stream.expires_after(duration);
}

std::string_view portForScheme(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws")
        return "80";
    if (scheme == "https" || scheme == "wss")
        return "443";
    return {};
}

std::string_view frameName(websocket::frame_type kind)
{
    switch (kind) {
    case websocket::frame_type::close:
        return "close";
    case websocket::frame_type::ping:
        return "ping";
    case websocket::frame_type::pong:
        return "pong";
    }
    return {};
}

// Built here, not through attachStacktrace, so that callers can still catch the system_error.
void setWriteError(boost::promise<void>& promise, const error_code& error)
{
    promise.set_exception(boost::enable_error_info(boost::system::system_error(error, error.message()))
                          << std_utils::Traced(boost::stacktrace::stacktrace()));
}

} // namespace

std::string_view WebSocketClientBase::toString(Step step)
{
    static constexpr std::array<std::string_view, 11> names = {
        "DNS resolve",     "TCP proxy connect", "TCP connect",  "SSL handshake",      "WebSocket handshake", "WebSocket read",
        "WebSocket write", "Socket read",       "Socket write", "WebSocket shutdown", "SSL shutdown",
    };
    const auto index = static_cast<std::size_t>(step);
    return index < names.size() ? names[index] : std::string_view();
}

// One outgoing message.
class WebSocketClientBase::WriteTask : public std::enable_shared_from_this<WriteTask> {
public:
    static std::shared_ptr<WriteTask> create(WebSocketClientBase& client, boost::promise<void> promise, std::string payload,
                                             std::string description, bool internal)
    {
        return std::make_shared<WriteTask>(client, std::move(promise), std::move(payload), std::move(description), internal);
    }

    WriteTask(WebSocketClientBase& client, boost::promise<void> promise, std::string payload, std::string description,
              bool internal)
        : m_client(client)
        , m_promise(std::move(promise))
        , m_payload(std::move(payload))
        , m_description(std::move(description))
        , m_internal(internal)
    {
    }

    void complete()
    {
        m_client.m_ioStrandGuard.assertIsCurrent();
        m_promise.set_value();
        m_error.clear();
        m_finished = true;
    }

    void fail(const error_code& error)
    {
        m_client.m_ioStrandGuard.assertIsCurrent();
        setWriteError(m_promise, error);
        m_error = error;
        m_finished = true;
    }

    // Counted from now: time spent waiting in the queue counts.
    void startTimeout(std::chrono::nanoseconds timeout)
    {
        if (m_client.m_ioContext.stopped())
            return;
        m_timer.emplace(m_client.m_ioContext);
        m_timer->expires_at(saturatedFromNow<std::chrono::system_clock>(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(timeout)));
        m_timer->async_wait(net::bind_executor(m_client.m_ioStrand, [weak = weak_from_this()](const error_code& error) {
            if (error == net::error::operation_aborted)
                return;
            const auto task = weak.lock();
            if (!task)
                return;
            task->m_client.m_ioStrandGuard.assertIsCurrent();
            if (task->m_finished)
                return;
            log().error("Sending {} failed: timeout", task->m_description);
            task->fail(beast::error::timeout);
        }));
    }

    bool finished() const { return m_finished; }
    const std::string& payload() const { return m_payload; }
    const std::string& description() const { return m_description; }
    bool internal() const { return m_internal; }

private:
    WebSocketClientBase& m_client;
    boost::promise<void> m_promise;
    error_code m_error;
    bool m_finished = false;
    std::optional<net::system_timer> m_timer;
    std::string m_payload;
    std::string m_description;
    bool m_internal;
};

// One connection attempt, from DNS resolution to shutdown. It lives as long as one of its pending
// operations holds it.
class WebSocketClientBase::Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(WebSocketClientBase& client)
        : m_client(client)
        , m_dnsProxy(net::make_strand(client.m_ioContext))
        , m_stream(beast::tcp_stream(net::make_strand(client.m_ioContext)), client.m_sslContext->context())
        , m_idleTimer(client.m_ioContext)
        , m_buffer(kMaxMessageSize)
    {
        transport::configureSslStream(m_stream.next_layer(), *client.m_sslContext, nullptr);
        m_stream.read_message_max(kMaxMessageSize);
        m_stream.control_callback(
            [this](websocket::frame_type kind, beast::string_view payload) { onControlFrame(kind, payload); });
        m_onDown = [this] {
            auto onDown = std::move(m_onDown);
            m_onDown = nullptr;
            deliver([](WebSocketClientBase& owner) { owner.onSessionDown(); });
        };
    }

    ~Session()
    {
        if (m_onDown)
            m_onDown();
    }

    void start(std_utils::URL url, std::optional<std::vector<std::string>> addresses)
    {
        m_url = std::move(url);
        if (addresses)
            m_dnsProxy.addName(m_url.host(), std::move(*addresses));
        std_utils::ssl::setVerifiedHostName(m_stream.next_layer().native_handle(), m_url.host().c_str());
        resolveAsync();
    }

    void write(std::shared_ptr<WriteTask> task)
    {
        net::dispatch(m_client.m_ioStrand, [self = shared_from_this(), task = std::move(task)]() mutable {
            self->m_client.m_ioStrandGuard.assertIsCurrent();
            auto& queue = self->m_client.m_writeQueue;
            const bool wasEmpty = queue.empty();
            queue.push_back(std::move(task));
            if (self->m_open && wasEmpty)
                self->doWriteAsync();
        });
    }

    void closeAsync(std::uint16_t code)
    {
        m_dnsProxy.cancel();
        m_idleTimer.cancel();
        net::dispatch(m_client.m_ioStrand, [self = shared_from_this(), code] {
            self->m_client.m_ioStrandGuard.assertIsCurrent();
            if (!self->m_stream.is_open()) {
                self->shutdownAsync();
                return;
            }
            if (!self->m_open) {
                log().warn("{} {}", toString(Step::WebSocketShutdown), "in progress");
                return;
            }
            log().info("{} {}", toString(Step::WebSocketShutdown), kEnqueued);
            const auto& config = self->m_client.m_config;
            websocket::stream_base::timeout timeout{websocketTimeout(config.closeTimeout), websocketTimeout(config.idleTimeout),
                                                    false};
            self->m_stream.set_option(timeout);
            self->m_stream.async_close(websocket::close_reason(code), [self](const error_code& error) { self->onClose(error); });
            self->m_open = false;
        });
    }

private:
    // Calls the hook on the control strand, unless the client is going.
    template <class Hook>
    void deliver(Hook hook)
    {
        auto& client = m_client;
        if (client.m_destroying.load())
            return;
        if (client.m_strand.running_in_this_thread()) {
            hook(client);
            return;
        }
        net::dispatch(client.m_strand, [&client, hook] {
            if (!client.m_destroying.load())
                hook(client);
        });
    }

    bool handleStepError(Step step, const error_code& error, std::optional<std::string> name = std::nullopt)
    {
        const std::string stepName = name ? *name : std::string(toString(step));
        if (error == websocket::error::closed || error == net::error::operation_aborted) {
            log().info("On {}: {}", stepName, error.message());
            return false;
        }
        log().error("On {}: {}", stepName, error.message());
        return m_client.onStepFailed(step, error);
    }

    void resolveAsync()
    {
        const std::string port = m_url.port().empty() ? std::string(portForScheme(m_url.scheme())) : m_url.port();
        log().info("{} {}; {}", toString(Step::DnsResolve), kEnqueued, fmt::format("host:port is {}:{}", m_url.host(), port));
        m_dnsProxy.asyncResolve(m_url.host(), port,
                                [self = shared_from_this()](const error_code& error, DNSProxy::Results results) {
                                    if (self->m_client.m_proxyHost)
                                        self->onProxyResolve(error, std::move(results));
                                    else
                                        self->onResolve(error, std::move(results));
                                });
    }

    void onResolve(const error_code& error, DNSProxy::Results results)
    {
        if (error && !handleStepError(Step::DnsResolve, error))
            return;
        log().info("{} {}", toString(Step::DnsResolve), kDone);
        log().info("{} {}", toString(Step::TcpConnect), kEnqueued);
        auto& tcpStream = beast::get_lowest_layer(m_stream);
        setDeadline(tcpStream, m_client.m_config.connectTimeout);
        tcpStream.async_connect(results,
                                [self = shared_from_this()](const error_code& connectError, const tcp::endpoint& endpoint) {
                                    self->onConnect(connectError, endpoint);
                                });
    }

    void onProxyResolve(const error_code& error, DNSProxy::Results results)
    {
        if (error && !handleStepError(Step::DnsResolve, error))
            return;
        log().info("{} {}", toString(Step::DnsResolve), kDone);
        log().info("{} {}", toString(Step::TcpProxyConnect), kEnqueued);
        tcp::endpoint target;
        if (!results.empty())
            target = results.begin()->endpoint();
        error_code parseError;
        const auto proxyAddress = net::ip::make_address_v4(*m_client.m_proxyHost, parseError);
        if (results.empty() || parseError) {
            // Neither a target nor a proxy to tunnel through: the connect step fails at once.
            handleStepError(Step::TcpProxyConnect,
                            results.empty() ? make_error_code(net::error::not_found)
                                            : make_error_code(boost::system::errc::invalid_argument));
            return;
        }
        auto& tcpStream = beast::get_lowest_layer(m_stream);
        setDeadline(tcpStream, m_client.m_config.connectTimeout);
        const std::array<tcp::endpoint, 1> proxy = {tcp::endpoint(proxyAddress, m_client.m_proxyPort)};
        tcpStream.async_connect(proxy, [self = shared_from_this(), target](const error_code& connectError, const tcp::endpoint&) {
            self->onProxyConnect(connectError, target);
        });
    }

    void onProxyConnect(const error_code& error, tcp::endpoint target)
    {
        if (error && !handleStepError(Step::TcpProxyConnect, error))
            return;
        const auto address = target.address().to_string();
        log().info("{} {}; {}", toString(Step::TcpProxyConnect), kDone, fmt::format("IP:port is {}:{}", address, target.port()));
        log().info("{} {}", toString(Step::TcpConnect), kEnqueued);
        m_proxyRequest = {};
        m_proxyRequest.method(http::verb::connect);
        m_proxyRequest.target(fmt::format("{}:{}", address, target.port()));
        m_proxyRequest.version(11);
        m_proxyRequest.set(http::field::host, address);
        m_proxyRequest.set(http::field::proxy_connection, "keep-alive");
        m_proxyRequest.set(http::field::connection, "keep-alive");
        auto& tcpStream = beast::get_lowest_layer(m_stream);
        http::async_write(
            tcpStream, m_proxyRequest, [self = shared_from_this(), target](const error_code& writeError, std::size_t) {
                if (writeError && !self->handleStepError(Step::SocketWrite, writeError))
                    return;
                self->m_proxyResponseParser = std::make_unique<http::response_parser<http::empty_body>>();
                self->m_proxyResponseParser->skip(true);
                http::async_read(beast::get_lowest_layer(self->m_stream), self->m_buffer, *self->m_proxyResponseParser,
                                 [self, target](const error_code& readError, std::size_t) {
                                     if (readError && !self->handleStepError(Step::SocketRead, readError))
                                         return;
                                     self->m_proxyResponseParser.reset();
                                     self->m_buffer.consume(self->m_buffer.size());
                                     self->onConnect(readError, target);
                                 });
            });
    }

    void onConnect(const error_code& error, const tcp::endpoint& endpoint)
    {
        if (error && !handleStepError(Step::TcpConnect, error))
            return;
        log().info("{} {}; {}", toString(Step::TcpConnect), kDone,
                   fmt::format("IP:port is {}:{}", endpoint.address().to_string(), endpoint.port()));
        log().info("{} {}", toString(Step::SslHandshake), kEnqueued);
        setDeadline(beast::get_lowest_layer(m_stream), m_client.m_config.sslHandshakeTimeout);
        m_stream.next_layer().async_handshake(
            net::ssl::stream_base::client,
            [self = shared_from_this()](const error_code& handshakeError) { self->onSSLHandshake(handshakeError); });
    }

    void onSSLHandshake(const error_code& error)
    {
        if (error && !handleStepError(Step::SslHandshake, error))
            return;
        m_tlsUp = !error;
        log().info("{} {}", toString(Step::SslHandshake), kDone);
        const std::string target = m_url.query().empty() ? m_url.path() : m_url.path() + "?" + m_url.query();
        log().info("{} {}; {}", toString(Step::WebSocketHandshake), kEnqueued, fmt::format("URL target is \"{}\"", target));
        beast::get_lowest_layer(m_stream).expires_never();

        const auto& config = m_client.m_config;
        m_stream.set_option(websocket::stream_base::timeout{websocketTimeout(config.webSocketHandshakeTimeout),
                                                            websocket::stream_base::none(), false});
        const bool deflate = config.enablePermessageDeflate;
        if (deflate) {
            websocket::permessage_deflate options;
            options.client_enable = true;
            options.server_enable = false;
            options.server_max_window_bits = 15;
            options.client_max_window_bits = 15;
            options.server_no_context_takeover = false;
            options.client_no_context_takeover = false;
            options.compLevel = 8;
            options.memLevel = 4;
            options.msg_size_threshold = 0;
            m_stream.set_option(options);
        }
        m_stream.set_option(websocket::stream_base::decorator([deflate](websocket::request_type& request) {
            request.erase(http::field::user_agent);
            if (deflate)
                request.set(http::field::sec_websocket_extensions,
                            "permessage-deflate; server_max_window_bits=15; client_max_window_bits=15");
        }));
        const std::string host = m_url.port().empty() ? m_url.host() : m_url.host() + ":" + m_url.port();
        m_upgradePending = true;
        m_stream.async_handshake(m_upgradeResponse, host, target, [self = shared_from_this()](const error_code& handshakeError) {
            self->m_upgradePending = false;
            self->onHandshake(handshakeError);
        });
    }

    void onHandshake(const error_code& error)
    {
        if (error && !handleStepError(Step::WebSocketHandshake, error))
            return;
        std::string headers;
        for (const auto& field : m_upgradeResponse)
            headers += fmt::format("{}: {}\n", http::to_string(field.name()), field.value());
        logWithDetail(spdlog::level::debug, "Received HTTP response to WebSocket upgrade\n{}", headers);
        log().info("{} {}", toString(Step::WebSocketHandshake), kDone);

        restartIdleTimer();
        readAsync(false);
        startWriting();
        deliver([](WebSocketClientBase& owner) { owner.onSessionUp(); });
    }

    void readAsync(bool quiet)
    {
        log().log(quiet ? spdlog::level::debug : spdlog::level::info, "Listening for messages");
        m_stream.async_read(
            m_buffer, [self = shared_from_this()](const error_code& error, std::size_t size) { self->onRead(error, size); });
    }

    void onRead(const error_code& error, std::size_t)
    {
        if (error && !handleStepError(Step::WebSocketRead, error))
            return;
        restartIdleTimer();
        std::string text = beast::buffers_to_string(m_buffer.data());
        const bool ping = handlePing(text);
        if (!ping)
            onTextMessage(std::move(text));
        m_buffer.consume(m_buffer.size());
        readAsync(ping);
    }

    bool handlePing(const std::string& text)
    {
        if (text != "ping")
            return false;
        log().debug("Received a message\n{}", text);
        write(WriteTask::create(m_client, boost::promise<void>(), "pong", "'pong'", true));
        return true;
    }

    void onTextMessage(std::string text)
    {
        logWithDetail(spdlog::level::debug, "Received a message\n{}", text);
        m_client.onMessage(std::move(text));
    }

    void onControlFrame(websocket::frame_type kind, beast::string_view payload)
    {
        log().debug("Received '{}' frame\n{}", frameName(kind), std::string_view(payload.data(), payload.size()));
        if (kind == websocket::frame_type::close)
            m_client.onCloseFrame(std::string_view(payload.data(), payload.size()));
    }

    void startWriting()
    {
        net::dispatch(m_client.m_ioStrand, [self = shared_from_this()] {
            self->m_client.m_ioStrandGuard.assertIsCurrent();
            self->m_open = true;
            if (!self->m_client.m_writeQueue.empty())
                self->doWriteAsync();
        });
    }

    void doWriteAsync()
    {
        auto& queue = m_client.m_writeQueue;
        for (;;) {
            m_client.m_ioStrandGuard.assertIsCurrent();
            if (queue.empty())
                return;
            if (!queue.front()->finished())
                break;
            queue.pop_front();
            if (!m_open || queue.empty())
                return;
        }
        const auto& task = queue.front();
        if (task->internal())
            log().debug("Sending {} {}\n{}", task->description(), kEnqueued, task->payload());
        else
            logWithDetail(spdlog::level::debug, "Sending {} {}\n{}", task->description(), kEnqueued, task->payload());
        m_stream.async_write(
            net::buffer(task->payload()),
            net::bind_executor(m_client.m_ioStrand, [self = shared_from_this(), task](const error_code& error, std::size_t) {
                self->onWrite(error);
            }));
    }

    void onWrite(const error_code& error)
    {
        m_client.m_ioStrandGuard.assertIsCurrent();
        auto& queue = m_client.m_writeQueue;
        if (queue.empty())
            return;
        const auto task = queue.front();
        if (task->finished()) {
            queue.pop_front();
        } else if (error) {
            if (!handleStepError(Step::WebSocketWrite, error, fmt::format("sending {}", task->description())))
                return;
        } else {
            log().log(task->internal() ? spdlog::level::debug : spdlog::level::info, "Sending {} {}", task->description(), kDone);
            task->complete();
            queue.pop_front();
        }
        if (m_open && !queue.empty())
            doWriteAsync();
    }

    void restartIdleTimer()
    {
        const auto idleTimeout = m_client.m_config.idleTimeout;
        if (!m_stream.is_open() || unlimited(idleTimeout)) {
            m_idleTimer.cancel();
            return;
        }
        m_idleTimer.expires_after(idleTimeout);
        m_idleTimer.async_wait([self = shared_from_this()](const error_code& error) {
            if (error != net::error::operation_aborted)
                self->onIdleTimeout();
        });
    }

    void onIdleTimeout()
    {
        const auto idleTimeout = m_client.m_config.idleTimeout;
        log().warn("{} {}", toString(Step::WebSocketRead), "timed out");
        const auto extra = std::chrono::duration_cast<std::chrono::milliseconds>(idleTimeout).count() * 1000;
        m_client.m_metrics.addEventWithExtra(metrics::kWebSocketMissedPings, 0, static_cast<std::uint64_t>(extra));
        m_idleTimer.cancel();
        closeAsync(kIdleClose);
    }

    void onClose(const error_code& error)
    {
        if (error && !handleStepError(Step::WebSocketShutdown, error)) {
            shutdownAsync();
            return;
        }
        log().info("{} {}", toString(Step::WebSocketShutdown), kDone);
    }

    void shutdownAsync()
    {
        log().info("{} {}", toString(Step::SslShutdown), kEnqueued);
        if (!m_tlsUp || m_upgradePending) {
            // An operation of the connection sequence still runs on the TLS stream: closing the
            // socket ends it, and there is no TLS session to shut down cleanly.
            onShutdown(net::error::operation_aborted);
            return;
        }
        auto& tcpStream = beast::get_lowest_layer(m_stream);
        tcpStream.expires_after(kSslShutdownTimeout);
        m_stream.next_layer().async_shutdown([self = shared_from_this()](const error_code& error) { self->onShutdown(error); });
    }

    void onShutdown(const error_code& error)
    {
        if (error)
            handleStepError(Step::SslShutdown, error);
        else
            log().info("{} {}", toString(Step::SslShutdown), kDone);
        beast::get_lowest_layer(m_stream).close();
        log().info("{} {}", "TCP shutdown", kDone);
        if (m_onDown)
            m_onDown();
    }

    WebSocketClientBase& m_client;
    std_utils::URL m_url;
    DNSProxy m_dnsProxy;
    WsStream m_stream;
    net::steady_timer m_idleTimer;
    std::function<void()> m_onDown;
    websocket::response_type m_upgradeResponse;
    beast::flat_buffer m_buffer;
    http::request<http::empty_body> m_proxyRequest;
    std::unique_ptr<http::response_parser<http::empty_body>> m_proxyResponseParser;
    bool m_open = false;
    bool m_tlsUp = false;
    bool m_upgradePending = false;
};

WebSocketClientBase::WebSocketClientBase(metrics::EventSink& metrics, Config config, std::uint16_t proxyPort,
                                         std::optional<std::string> proxyHost)
    : m_metrics(metrics)
    , m_config(std::move(config))
    , m_proxyHost(std::move(proxyHost))
    , m_proxyPort(proxyPort)
    , m_sslContext(std::make_unique<transport::SSLClientContext>(m_config.sslCertVerifyConfig, m_config.ocspStatusCache))
    , m_strand(net::make_strand(m_ioContext))
    , m_strandGuard(m_strand)
    , m_timer(m_ioContext)
    , m_ioStrand(net::make_strand(m_ioContext))
    , m_ioStrandGuard(m_ioStrand)
{
}

WebSocketClientBase::~WebSocketClientBase() { stopAndJoin(); }

void WebSocketClientBase::stopAndJoin()
{
    std::lock_guard lock(m_mutex);
    m_destroying = true;
    if (m_thread) {
        if (!m_ioContext.stopped())
            m_ioContext.stop();
        if (m_thread->joinable())
            m_thread->join();
    }
}

void WebSocketClientBase::runAsync(std_utils::URL url, std::optional<std::vector<std::string>> addresses)
{
    CALLS_ASSERT(!isRunning());
    // The thread of an earlier run has run out of work; it ends by itself.
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_ioContext.restart();
    startSession(std::move(url), std::move(addresses));
    m_thread.emplace([this] {
        // Linux keeps 15 characters of a thread name.
        pthread_setname_np(pthread_self(), "websocketNetwor");
        m_ioContext.run();
        auto dropped = std::move(m_writeQueue);
        m_writeQueue.clear();
    });
}

bool WebSocketClientBase::isRunning() const { return m_thread.has_value() && !m_ioContext.stopped(); }

void WebSocketClientBase::stop()
{
    net::post(m_strand, [this] {
        m_strandGuard.assertIsCurrent();
        m_timer.cancel();
        if (const auto session = m_session.lock())
            session->closeAsync(kNormalClose);
        else
            log().warn("{} {}", toString(Step::WebSocketShutdown), "aborted");
    });
}

boost::future<void> WebSocketClientBase::sendAsync(std::string payload, std::string description,
                                                   std::optional<std::chrono::nanoseconds> timeout)
{
    boost::promise<void> promise;
    auto future = promise.get_future();
    if (const auto refusal = writeRefusal()) {
        // The loop may have run out of work already: nothing would take the message up.
        log().error("Sending {} failed: {}", description, refusal->message());
        setWriteError(promise, *refusal);
        return future;
    }
    auto task = WriteTask::create(*this, std::move(promise), std::move(payload), std::move(description), false);
    if (timeout)
        task->startTimeout(*timeout);
    net::post(m_strand, [this, task = std::move(task)]() mutable {
        m_strandGuard.assertIsCurrent();
        if (const auto refusal = writeRefusal()) {
            net::dispatch(m_ioStrand, [this, task = std::move(task), error = *refusal] {
                m_ioStrandGuard.assertIsCurrent();
                log().error("Sending {} failed: {}", task->description(), error.message());
                task->fail(error);
            });
        } else if (const auto session = m_session.lock()) {
            session->write(std::move(task));
        } else {
            m_writeQueue.push_back(std::move(task));
        }
    });
    return future;
}

void WebSocketClientBase::refuseWrites(const boost::system::error_code& error)
{
    m_strandGuard.assertIsCurrent();
    {
        std::lock_guard lock(m_refusalMutex);
        m_writeRefusal = error;
    }
    net::dispatch(m_ioStrand, [this, error] {
        m_ioStrandGuard.assertIsCurrent();
        auto queued = std::move(m_writeQueue);
        m_writeQueue.clear();
        for (const auto& task : queued) {
            if (task->finished())
                continue;
            log().error("Sending {} failed: {}", task->description(), error.message());
            task->fail(error);
        }
    });
}

void WebSocketClientBase::acceptWrites()
{
    std::lock_guard lock(m_refusalMutex);
    m_writeRefusal.reset();
}

std::optional<boost::system::error_code> WebSocketClientBase::writeRefusal() const
{
    std::lock_guard lock(m_refusalMutex);
    return m_writeRefusal;
}

void WebSocketClientBase::onCloseFrame(std::string_view) {}

void WebSocketClientBase::onMessage(std::string) {}

bool WebSocketClientBase::onStepFailed(Step step, const boost::system::error_code& error)
{
    if (step == Step::WebSocketWrite)
        failFrontWrite(error);
    return false;
}

void WebSocketClientBase::onSessionDown() { m_strandGuard.assertIsCurrent(); }

void WebSocketClientBase::onSessionUp() { m_strandGuard.assertIsCurrent(); }

void WebSocketClientBase::startSession(std_utils::URL url, std::optional<std::vector<std::string>> addresses)
{
    log().info("Signaling WebSocket session connecting");
    m_metrics.addEvent(metrics::kWebSocketConnecting, 0);
    auto session = std::make_shared<Session>(*this);
    session->start(std::move(url), std::move(addresses));
    m_session = session;
}

void WebSocketClientBase::callAfter(std::function<void()> action, std::chrono::milliseconds delay)
{
    m_strandGuard.assertIsCurrent();
    m_timer.expires_at(
        saturatedFromNow<std::chrono::system_clock>(std::chrono::duration_cast<std::chrono::system_clock::duration>(delay)));
    m_timer.async_wait(net::bind_executor(m_strand, [action = std::move(action)](const error_code& error) {
        if (error != net::error::operation_aborted)
            action();
    }));
}

void WebSocketClientBase::failFrontWrite(const boost::system::error_code& error)
{
    m_ioStrandGuard.assertIsCurrent();
    if (m_writeQueue.empty())
        return;
    m_writeQueue.front()->fail(error);
    m_writeQueue.pop_front();
}

} // namespace calls
