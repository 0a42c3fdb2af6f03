#include "core/api/http_client_base.h"

#include "core/types/json/json.h"
#include "credential_redaction.h"
#include "foundation/attach_stacktrace.h"
#include "foundation/boost_strand_guard.h"
#include "foundation/exception_log.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/context/fixedsize_stack.hpp>
#include <fmt/format.h>
#include <pthread.h>

#include <sstream>
#include <stdexcept>

namespace calls {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kDnsResolve = "DNS resolve";
constexpr const char* kTcpConnect = "TCP connect";
constexpr const char* kProxyConnect = "SSL proxy connect";
constexpr const char* kSslHandshake = "SSL handshake";
constexpr const char* kSslShutdown = "SSL shutdown";
constexpr auto kExchangeLimit = std::chrono::seconds(60);

void logStep(const char* step, const char* status) { spdlog::debug("HTTPClientBase::connect(): {} {}", step, status); }

void logTimedOut(const char* step, std::int64_t timeout)
{
    spdlog::error("HTTPClientBase::connect(): {}: {}, {}", step, "timed out", timeout);
}

std::string portText(const std::optional<std::uint16_t>& port) { return port ? std::to_string(*port) : std::string("443"); }

// The failures of a connection step keep their type and text and gain the call stack of the step.
template <class Body>
auto withTrace(Body&& body)
{
    try {
        return body();
    } catch (const boost::system::system_error& error) {
        std_utils::throwWithTrace(boost::system::system_error(error));
    } catch (const std::runtime_error& error) {
        throw std_utils::attachStacktrace(error);
    } catch (const std::exception& error) {
        std_utils::throwWithTrace(std::runtime_error(error.what()));
    }
}

// Percent-decoded for the log; std::nullopt when the text is not valid percent-encoding.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

template <class Message>
std::string render(const Message& message)
{
    std::ostringstream out;
    out << message;
    return out.str();
}

HTTPClientBase::TlsStream makeStream(asio::io_context& ioContext, transport::SSLClientContext& sslContext,
                                     const std::string& host)
{
    HTTPClientBase::TlsStream stream(asio::make_strand(ioContext), sslContext.context());
    transport::configureSslStream(stream, sslContext, host.c_str());
    return stream;
}

} // namespace

std::string makeUserAgent(const std::string& appName, const std::string& appVersion, const std::string& osName,
                          const std::string& osVersion, const std::string& architecture)
{
    const std::string os = boost::algorithm::to_upper_copy(osName);
    std::string platform;
    if (os == "WINDOWS") {
        platform = fmt::format("Windows {}; {}", osVersion, architecture);
    } else if (os == "OSX" || os == "MACOS") {
        // Decided once per process, as the first macOS text decides it.
        static const std::string processor = boost::algorithm::to_upper_copy(architecture) == "ARM64" ? "ARM" : "Intel";
        platform = fmt::format("Macintosh; {} Mac OS X {}", processor, osVersion);
    } else if (os == "LINUX") {
        platform = fmt::format("X11; {}; Linux {}", osName, osVersion);
    } else {
        platform = fmt::format("{} {}; {}", osName, osVersion, architecture);
    }
    return fmt::format("{}/{} ({}) {}", appName, appVersion, platform, "Boost.Beast/357");
}

HTTPClientBaseConfig::HTTPClientBaseConfig(std::string appName, std::string appVersion, const std::string& osName,
                                           const std::string& osVersion, const std::string& architecture, std::string host,
                                           std::optional<std::uint16_t> targetPort, std::optional<std::string> proxyHost,
                                           std::optional<std::uint16_t> connectPort, SSLCertVerifyConfig sslCertVerifyConfig,
                                           std_utils::OCSPStatusCacheSPtr ocspStatusCache, std::optional<std::int64_t> timeout)
    : appName(std::move(appName))
    , appVersion(std::move(appVersion))
    , host(std::move(host))
    , targetPort(targetPort)
    , proxyHost(std::move(proxyHost))
    , connectPort(connectPort)
    , timeout(timeout.value_or(120))
    , sslCertVerifyConfig(sslCertVerifyConfig)
    , ocspStatusCache(std::move(ocspStatusCache))
    , userAgent(makeUserAgent(this->appName, this->appVersion, osName, osVersion, architecture))
{
}

HTTPClientBase::HTTPClientBase(const HTTPClientBaseConfig& config)
    : m_resolver(asio::make_strand(m_ioContext))
    , m_strand(asio::make_strand(m_ioContext))
    , m_sslContext(config.sslCertVerifyConfig, config.ocspStatusCache)
{
    m_metrics.reserve(20);
    spdlog::info("HTTPClientBase::HTTPClientBase(): dozova::HTTPClient SSLCertVerifyConfig: {}",
                 toString(config.sslCertVerifyConfig));
}

HTTPClientBase::~HTTPClientBase()
{
    const std::lock_guard lock(m_threadMutex);
    m_workGuard.reset();
    if (m_thread.joinable()) {
        if (!m_ioContext.stopped()) {
            m_ioContext.stop();
        }
        m_thread.join();
    }
}

void HTTPClientBase::runAsync()
{
    if (isRunning()) {
        return;
    }
    // A stopped thread that was never joined would end the process when replaced.
    join();
    m_stopping = false;
    m_ioContext.restart();
    m_workGuard.emplace(m_ioContext.get_executor());
    m_thread = std::thread([this] {
        // Thread names are limited to 15 characters.
        pthread_setname_np(pthread_self(), std::string("httpNetworkThread").substr(0, 15).c_str());
        m_ioContext.run();
        // Whatever never ran ends its future as a broken promise.
        m_sequenceQueue.clear();
    });
}

void HTTPClientBase::stopAsync()
{
    m_stopping = true;
    asio::post(m_strand, [this] {
        for (const auto& registered : m_retryTimers) {
            if (const auto timer = registered.lock()) {
                timer->cancel();
            }
        }
        m_retryTimers.clear();
    });
    m_workGuard.reset();
}

void HTTPClientBase::addRetryTimer(const std::shared_ptr<asio::steady_timer>& timer)
{
    std::erase_if(m_retryTimers, [](const auto& registered) { return registered.expired(); });
    m_retryTimers.push_back(timer);
}

void HTTPClientBase::join()
{
    const std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool HTTPClientBase::isRunning() const { return m_thread.joinable() && !m_ioContext.stopped(); }

std::int64_t HTTPClientBase::millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void HTTPClientBase::spawnLaunch(std::unique_ptr<QueueEntry> task)
{
    asio::spawn(
        m_strand, std::allocator_arg, boost::context::fixedsize_stack(kCoroutineStackSize),
        [this, task = std::move(task)](YieldContext yield) mutable {
            std_utils::BoostStrandGuard<decltype(m_strand)>(m_strand).assertIsCurrent();
            const bool drained = m_sequenceQueue.empty();
            m_sequenceQueue.push_back(std::move(task));
            if (drained) {
                drainQueue(yield);
            }
        },
        asio::detached);
}

void HTTPClientBase::drainQueue(YieldContext yield)
{
    while (!m_sequenceQueue.empty()) {
        // The emptied head stays queued while its task runs, so later launches only append.
        const std::unique_ptr<QueueEntry> current = std::move(m_sequenceQueue.front());
        if (current) {
            current->run(yield);
        }
        m_sequenceQueue.pop_front();
    }
}

HTTPClientBase::TlsStream HTTPClientBase::connect(const HTTPClientBaseConfig& config, YieldContext yield, ApiCallMetric& metric)
{
    return withTrace([&] {
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(config.timeout);
        TlsStream stream = makeStream(m_ioContext, m_sslContext, config.host);
        const std::string& resolveHost = config.proxyHost ? *config.proxyHost : config.host;
        const std::string resolvePort = portText(config.connectPort);

        asio::steady_timer guard(m_ioContext);
        guard.expires_after(std::chrono::seconds(config.timeout));
        guard.async_wait([this](const boost::system::error_code& error) {
            if (!error) {
                m_resolver.cancel();
            }
        });
        const auto resolveStart = std::chrono::steady_clock::now();
        spdlog::debug("HTTPClientBase::connect(): {} {}; {}", kDnsResolve, "enqueued",
                      config.proxyHost ? fmt::format("proxy host:port is {}:{}", resolveHost, resolvePort)
                                       : fmt::format("host:port is {}:{}", resolveHost, resolvePort));
        boost::system::error_code error;
        const auto endpoints = m_resolver.async_resolve(resolveHost, resolvePort, yield[error]);
        if (error) {
            guard.cancel();
            if (error == asio::error::operation_aborted && std::chrono::steady_clock::now() >= deadline) {
                logTimedOut(kDnsResolve, config.timeout);
                throw std::runtime_error("DNS resolution timed out");
            }
            throw boost::system::system_error(error);
        }
        logStep(kDnsResolve, "done");
        guard.cancel();
        metric.setDnsDuration(millisecondsSince(resolveStart));

        auto& tcpLayer = beast::get_lowest_layer(stream);
        const auto tcpStart = std::chrono::steady_clock::now();
        logStep(kTcpConnect, "enqueued");
        auto attemptLimit = std::chrono::seconds(1);
        auto attemptStart = tcpStart;
        tcp::endpoint connected;
        while (true) {
            tcpLayer.expires_at(std::min<std::chrono::steady_clock::time_point>(attemptStart + attemptLimit, deadline));
            connected = tcpLayer.async_connect(endpoints, yield[error]);
            if (!error) {
                break;
            }
            if (error != beast::error::timeout) {
                throw std::runtime_error(fmt::format("TCP connection failed: {}", error.message()));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                logTimedOut(kTcpConnect, config.timeout);
                throw std::runtime_error("TCP connection timed out");
            }
            spdlog::warn("HTTPClientBase::connect(): {}: attempt timed out over {} seconds, will retry", kTcpConnect,
                         attemptLimit.count());
            attemptLimit *= 2;
            attemptStart = std::chrono::steady_clock::now();
        }
        tcpLayer.expires_at(deadline);
        metric.setConnectDuration(millisecondsSince(tcpStart));
        spdlog::debug("HTTPClientBase::connect(): {} {}; {}", kTcpConnect, "done",
                      fmt::format("IP:port is {}:{}", connected.address().to_string(), connected.port()));

        if (config.proxyHost) {
            const auto tunnelStart = std::chrono::steady_clock::now();
            const std::string target = fmt::format("{}:{}", config.host, portText(config.targetPort));
            http::request<http::empty_body> connectRequest(http::verb::connect, target, 11);
            connectRequest.set(http::field::host, target);
            connectRequest.set("Proxy-Connection", "keep-alive");
            connectRequest.set(http::field::connection, "keep-alive");
            spdlog::debug("HTTPClientBase::connect(): {} {}; {}", kProxyConnect, "enqueued",
                          fmt::format("target host:port is {}", target));
            http::async_write(tcpLayer, connectRequest, yield[error]);
            if (error == beast::error::timeout) {
                logTimedOut(kProxyConnect, config.timeout);
                throw std::runtime_error("Proxy connect timed out");
            }
            // No request may leave before the tunnel stands: a refused or broken tunnel fails here.
            if (error) {
                throw std::runtime_error(fmt::format("Proxy connect failed: {}", error.message()));
            }
            beast::flat_buffer buffer;
            http::response_parser<http::empty_body> parser;
            parser.skip(true);
            parser.header_limit(8 * 1024);
            http::async_read_header(tcpLayer, buffer, parser, yield[error]);
            if (error == beast::error::timeout) {
                logTimedOut(kProxyConnect, config.timeout);
                throw std::runtime_error("Proxy connect timed out");
            }
            if (error) {
                throw std::runtime_error(fmt::format("Proxy connect failed: {}", error.message()));
            }
            const auto& answer = parser.get();
            if (http::to_status_class(answer.result_int()) != http::status_class::successful) {
                throw std::runtime_error(fmt::format("Proxy connect failed: HTTP {} {}", answer.result_int(),
                                                     std::string_view(answer.reason().data(), answer.reason().size())));
            }
            metric.setProxyDuration(millisecondsSince(tunnelStart));
            logStep(kProxyConnect, "done");
        }

        logStep(kSslHandshake, "enqueued");
        const auto handshakeStart = std::chrono::steady_clock::now();
        attemptLimit = std::chrono::seconds(1);
        attemptStart = handshakeStart;
        while (true) {
            tcpLayer.expires_at(std::min<std::chrono::steady_clock::time_point>(attemptStart + attemptLimit, deadline));
            stream.async_handshake(asio::ssl::stream_base::client, yield[error]);
            if (!error) {
                tcpLayer.expires_at(deadline);
                logStep(kSslHandshake, "done");
                metric.setTlsDuration(millisecondsSince(handshakeStart));
                return stream;
            }
            if (error != beast::error::timeout) {
                throw std::runtime_error(fmt::format("TLS handshake failed: {}", error.message()));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                logTimedOut(kSslHandshake, config.timeout);
                throw std::runtime_error("TLS handshake timed out");
            }
            attemptLimit *= 2;
            attemptStart = std::chrono::steady_clock::now();
        }
    });
}

HTTPClientBase::Response HTTPClientBase::sendRequest(TlsStream& stream, const Request& request, YieldContext yield,
                                                     ApiCallMetric& metric)
{
    return withTrace([&] {
        beast::get_lowest_layer(stream).expires_after(kExchangeLimit);
        metric.addMethod(std::string_view(request.target().data(), request.target().size()));
        const auto start = std::chrono::steady_clock::now();
        const std::string text = render(request);
        auto decoded = percentDecoded(text);
        if (!decoded) {
            spdlog::warn("HTTPClientBase::sendRequest(): {}: {}", "Decode URL", "invalid percent-encoding");
        }
        spdlog::debug("HTTPClientBase::sendRequest(): Sending HTTP request\n{}",
                      api::redactCredentials(decoded ? *decoded : text));

        http::async_write(stream, request, yield);
        beast::flat_buffer buffer;
        http::response_parser<http::dynamic_body> parser;
        parser.body_limit(kResponseBodyLimit);
        http::async_read(stream, buffer, parser, yield);
        Response response = parser.release();
        spdlog::debug("HTTPClientBase::sendRequest(): Received HTTP response\n{}", api::redactCredentials(render(response)));
        metric.addRequestDuration(millisecondsSince(start));
        return response;
    });
}

HTTPClientBase::Response HTTPClientBase::performRequest(TlsStream& stream, const Request& request, YieldContext yield,
                                                        ApiCallMetric& metric)
{
    metric.addMethod(std::string_view(request.target().data(), request.target().size()));
    ApiCallMetric requestMetric;
    Response response = sendRequest(stream, request, yield, requestMetric);
    metric.addRequestDuration(requestMetric.getRequestDuration());
    addMetric(std::move(requestMetric));
    return response;
}

void HTTPClientBase::shutdown(TlsStream& stream, YieldContext yield)
{
    withTrace([&] {
        logStep(kSslShutdown, "enqueued");
        boost::system::error_code error;
        stream.async_shutdown(yield[error]);
        // A peer that closes without a close notification has still answered in full.
        if (error && error != asio::error::eof && error != asio::ssl::error::stream_truncated) {
            throw boost::system::system_error(error);
        }
        logStep(kSslShutdown, "done");
    });
}

HTTPClientBase::Request HTTPClientBase::makeGetRequest(const HTTPClientBaseConfig& config, const std::string& target)
{
    Request request(http::verb::get, target, 11);
    request.set(http::field::user_agent, config.userAgent);
    request.set(http::field::host, config.host);
    return request;
}

HTTPClientBase::Request HTTPClientBase::makePostRequest(const HTTPClientBaseConfig& config, const std::string& target,
                                                        std::string body, const std::string& contentType)
{
    Request request(http::verb::post, target, 11);
    request.set(http::field::host, config.host);
    request.set(http::field::user_agent, config.userAgent);
    request.set(http::field::content_type, contentType);
    request.set(http::field::content_length, std::to_string(body.size()));
    request.body() = std::move(body);
    request.prepare_payload();
    return request;
}

boost::future<HTTPClientBase::Response> HTTPClientBase::sendHttpsAsync(const HTTPClientBaseConfig& config, Request request,
                                                                       std::optional<int> retryLimit)
{
    auto exchange = [this, request = std::move(request)](TlsStream& stream, YieldContext yield, ApiCallMetric& metric) {
        return sendRequest(stream, request, yield, metric);
    };
    if (!retryLimit) {
        return launch(wrapSequence(std::move(exchange), config));
    }
    auto task = std::make_shared<RetryableTask<Response>>(*this, wrapSequence(std::move(exchange), config),
                                                          std::chrono::seconds(1), *retryLimit);
    return task->runAsync();
}

void HTTPClientBase::addMetric(ApiCallMetric metric)
{
    CALLS_ASSERT(metric.getMethods().size() > 0);
    if (m_metrics.size() >= kMetricsLimit) {
        // Nobody collects them: keep the newest rather than grow without end.
        m_metrics.erase(m_metrics.begin());
    }
    m_metrics.push_back(std::move(metric));
}

boost::future<bool> HTTPClientBase::processMetricsAsync(std::function<void(const ApiCallMetric&)> callback)
{
    return launch([this, callback = std::move(callback)](YieldContext) {
        for (const auto& metric : m_metrics) {
            callback(metric);
        }
        m_metrics.clear();
        return true;
    });
}

void ApiCallMetric::addMethod(std::string_view target) { m_methods.emplace_back(target.substr(0, target.find('?'))); }

} // namespace calls
