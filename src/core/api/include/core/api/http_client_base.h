#pragma once

// The HTTPS client under the calls REST API client: one network thread ("httpNetworkThread") per
// client, one fresh TCP + TLS connection per request, optionally through an HTTP proxy tunnel, and
// the sequences of one client strictly one at a time in launch order.
//
// Threads: construct, runAsync, stopAsync, join and destroy on the owner's thread; wrapSequence,
// launch, sendHttpsAsync and processMetricsAsync on any thread. connect, sendRequest,
// performRequest, shutdown and addMetric run inside sequences, on the network thread. Futures
// become ready on the network thread.

#include "core/api/api_call_metric.h"
#include "core/transport/ssl_client_context.h"
#include "foundation/ocsp.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/dynamic_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/thread/future.hpp>

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace calls {

// "{appName}/{appVersion} ({platform}) Boost.Beast/357", the platform text chosen by the
// operating-system name.
std::string makeUserAgent(const std::string& appName, const std::string& appVersion, const std::string& osName,
                          const std::string& osVersion, const std::string& architecture);

struct HTTPClientBaseConfig {
    std::string appName;
    std::string appVersion;
    std::string host;                        // resolved when there is no proxy; TLS server name; Host field
    std::optional<std::uint16_t> targetPort; // port of the proxy tunnel's target; 443 when absent
    std::optional<std::string> proxyHost;
    std::optional<std::uint16_t> connectPort; // port of the first hop; 443 when absent
    std::int64_t timeout = 120;               // seconds, from name resolution to the end of the TLS handshake
    SSLCertVerifyConfig sslCertVerifyConfig{true, false};
    std_utils::OCSPStatusCacheSPtr ocspStatusCache;
    std::string userAgent;

    HTTPClientBaseConfig() = default;
    HTTPClientBaseConfig(std::string appName, std::string appVersion, const std::string& osName, const std::string& osVersion,
                         const std::string& architecture, std::string host, std::optional<std::uint16_t> targetPort,
                         std::optional<std::string> proxyHost, std::optional<std::uint16_t> connectPort,
                         SSLCertVerifyConfig sslCertVerifyConfig, std_utils::OCSPStatusCacheSPtr ocspStatusCache,
                         std::optional<std::int64_t> timeout = 120);
};

class HTTPClientBase {
public:
    using YieldContext = boost::asio::yield_context;
    using TlsStream = transport::SslStream;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::dynamic_body>;

    // Each sequence coroutine runs on a stack of this size; a sequence body must fit in it.
    static constexpr std::size_t kCoroutineStackSize = 128 * 1024;
    // Answers larger than this fail the exchange instead of filling the memory.
    static constexpr std::uint64_t kResponseBodyLimit = 8 * 1024 * 1024;
    // Records kept for an owner that never collects them; the oldest go first.
    static constexpr std::size_t kMetricsLimit = 1000;

    template <class R>
    class RetryableTask;

    explicit HTTPClientBase(const HTTPClientBaseConfig& config);
    ~HTTPClientBase();

    HTTPClientBase(const HTTPClientBase&) = delete;
    HTTPClientBase& operator=(const HTTPClientBase&) = delete;

    void runAsync();
    // The loop ends once no sequence is running or queued; retries waiting for their next attempt
    // give up, so that a request retried without limit cannot hold the thread forever.
    void stopAsync();
    bool isStopping() const { return m_stopping.load(); }
    void join();
    bool isRunning() const;

    // The sequence callable of `function` (TlsStream&, YieldContext, ApiCallMetric&) -> R: connect,
    // run the function, shut TLS down, store the metric. Any failure ends it at once, without a TLS
    // shutdown or a stored metric.
    template <class F>
    auto wrapSequence(F&& function, const HTTPClientBaseConfig& config)
    {
        return [this, config, function = std::forward<F>(function)](YieldContext yield) mutable {
            ApiCallMetric metric;
            TlsStream stream = connect(config, yield, metric);
            auto result = function(stream, yield, metric);
            const auto start = std::chrono::steady_clock::now();
            shutdown(stream, yield);
            metric.setCloseDuration(millisecondsSince(start));
            addMetric(std::move(metric));
            return result;
        };
    }

    // Queues a callable (YieldContext) -> R behind every sequence launched before it; the future
    // gets its result or its exception, or boost::broken_promise when it never runs.
    template <class Callable>
    auto launch(Callable callable) -> boost::future<std::invoke_result_t<Callable&, YieldContext>>
    {
        using R = std::invoke_result_t<Callable&, YieldContext>;
        auto task = std::make_unique<SequenceTask<R, Callable>>(std::move(callable));
        auto future = task->promise.get_future();
        spawnLaunch(std::move(task));
        return future;
    }

    // One exchange of `request`; with a retry limit (negative: none) failed attempts are repeated
    // after 1 s, 2 s, 4 s ...
    boost::future<Response> sendHttpsAsync(const HTTPClientBaseConfig& config, Request request, std::optional<int> retryLimit);

    TlsStream connect(const HTTPClientBaseConfig& config, YieldContext yield, ApiCallMetric& metric);
    Response sendRequest(TlsStream& stream, const Request& request, YieldContext yield, ApiCallMetric& metric);
    // sendRequest that also stores a record of the request alone.
    Response performRequest(TlsStream& stream, const Request& request, YieldContext yield, ApiCallMetric& metric);
    void shutdown(TlsStream& stream, YieldContext yield);

    static Request makeGetRequest(const HTTPClientBaseConfig& config, const std::string& target);
    static Request makePostRequest(const HTTPClientBaseConfig& config, const std::string& target, std::string body,
                                   const std::string& contentType);

    void addMetric(ApiCallMetric metric);
    // Hands every stored record to the callback in storage order, then forgets them; queued like a
    // sequence. A throwing callback keeps all records for the next call.
    boost::future<bool> processMetricsAsync(std::function<void(const ApiCallMetric&)> callback);

    boost::asio::io_context& ioContext() { return m_ioContext; }

    // Registers a retry's timer for cancellation by stopAsync; on the network strand only.
    void addRetryTimer(const std::shared_ptr<boost::asio::steady_timer>& timer);

    static std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start);

private:
    struct QueueEntry {
        virtual ~QueueEntry() = default;
        virtual void run(YieldContext yield) = 0;
    };

    template <class R, class Callable>
    struct SequenceTask final : QueueEntry {
        explicit SequenceTask(Callable body)
            : callable(std::move(body))
        {
        }
        // Stores the result or the exception; nothing leaves the task.
        void run(YieldContext yield) override
        {
            try {
                if constexpr (std::is_void_v<R>) {
                    callable(yield);
                    promise.set_value();
                } else {
                    promise.set_value(callable(yield));
                }
            } catch (...) {
                promise.set_exception(boost::current_exception());
            }
        }
        Callable callable;
        boost::promise<R> promise;
    };

    void spawnLaunch(std::unique_ptr<QueueEntry> task);
    void drainQueue(YieldContext yield);

    boost::asio::io_context m_ioContext;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_workGuard;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    std::deque<std::unique_ptr<QueueEntry>> m_sequenceQueue;
    std::mutex m_threadMutex;
    std::thread m_thread;
    transport::SSLClientContext m_sslContext;
    std::vector<ApiCallMetric> m_metrics;
    std::atomic<bool> m_stopping{false};
    std::vector<std::weak_ptr<boost::asio::steady_timer>> m_retryTimers;
};

// Repeats a sequence callable until an attempt succeeds or the retry limit is reached; every
// attempt queues like any launch. Create with std::make_shared.
template <class R>
class HTTPClientBase::RetryableTask : public std::enable_shared_from_this<RetryableTask<R>> {
public:
    RetryableTask(HTTPClientBase& client, std::function<R(YieldContext)> attempt, std::chrono::milliseconds delay, int retryLimit)
        : m_client(client)
        , m_attempt(std::move(attempt))
        , m_delay(delay)
        , m_retryLimit(retryLimit)
        , m_timer(std::make_shared<boost::asio::steady_timer>(client.ioContext()))
    {
    }

    boost::future<R> runAsync()
    {
        auto future = m_promise.get_future();
        startAttempt();
        return future;
    }

private:
    void startAttempt()
    {
        m_client.launch([self = this->shared_from_this()](YieldContext yield) {
            try {
                self->m_promise.set_value(self->m_attempt(yield));
            } catch (const std::exception& error) {
                self->onFailure(error);
            }
        });
    }

    void onFailure(const std::exception& error)
    {
        const auto delaySeconds = std::chrono::duration_cast<std::chrono::seconds>(m_delay).count();
        const auto delayText = fmt::format("{:02}:{:02}:{:02}", delaySeconds / 3600, delaySeconds / 60 % 60, delaySeconds % 60);
        m_lastFailure = boost::current_exception();
        if (m_client.isStopping()) {
            m_promise.set_exception(m_lastFailure);
            return;
        }
        if (m_retryLimit < 0) {
            spdlog::warn("RetryableTask::onFailure(): Retry #{} failed; next retry in {}", m_retryCount, delayText);
        } else if (m_retryCount >= m_retryLimit) {
            spdlog::warn("RetryableTask::onFailure(): Retry #{}/{} failed; no retries left", m_retryCount, m_retryLimit);
            m_promise.set_exception(m_lastFailure);
            return;
        } else {
            spdlog::warn("RetryableTask::onFailure(): Retry #{}/{} failed; next retry in {}", m_retryCount, m_retryLimit,
                         delayText);
        }
        spdlog::warn("RetryableTask::onFailure(): On HTTP exchange: {}", error.what());
        m_timer->expires_after(m_delay);
        m_delay *= 2;
        ++m_retryCount;
        m_client.addRetryTimer(m_timer);
        m_timer->async_wait([self = this->shared_from_this()](const boost::system::error_code& code) {
            if (code || self->m_client.isStopping()) {
                self->m_promise.set_exception(self->m_lastFailure);
                return;
            }
            self->startAttempt();
        });
    }

    HTTPClientBase& m_client;
    std::function<R(YieldContext)> m_attempt;
    std::chrono::milliseconds m_delay;
    int m_retryLimit;
    int m_retryCount = 0;
    std::shared_ptr<boost::asio::steady_timer> m_timer;
    boost::exception_ptr m_lastFailure;
    boost::promise<R> m_promise;
};

} // namespace calls
