#pragma once

// The TLS WebSocket client of the calls core. It owns an event loop run by its own network thread,
// the queue of outgoing messages and the current connection attempt (a Session, from DNS to
// shutdown). A derived class sees the connection only through the virtual hooks; it decides, in
// onSessionDown, whether to start another Session.
//
// Threads: runAsync, stop and sendAsync may be called from any thread; every hook runs on the
// network thread ("websocketNetwor", the name truncated to what Linux allows). onSessionUp and
// onSessionDown run on the control strand, onMessage and onCloseFrame on the Session's stream
// strand, onStepFailed where the failed operation completed.
//
// A derived class must call stopAndJoin() first in its own destructor: the network thread may be
// calling its hooks until then.

#include "core/types/config/ssl_verify_config.h"
#include "foundation/boost_strand_guard.h"
#include "foundation/ocsp.h"
#include "foundation/url.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/system_timer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/future.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace calls {

namespace transport {
class SSLClientContext;
}

namespace metrics {

// What the client reports to the call's metrics hub.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void addEvent(std::int32_t kind, std::int64_t value) = 0;
    virtual void addEventWithExtra(std::int32_t kind, std::int64_t value, std::uint64_t extra) = 0;
};

// Kinds of the events above.
constexpr std::int32_t kWebSocketConnecting = 14;
constexpr std::int32_t kWebSocketUp = 15;
constexpr std::int32_t kWebSocketMissedPings = 16;
constexpr std::int32_t kWebSocketReconnectTimeout = 18;

} // namespace metrics

class WebSocketClientBase {
public:
    // The largest duration means no limit.
    struct Config {
        std::chrono::nanoseconds connectTimeout = std::chrono::seconds(30);
        std::chrono::nanoseconds sslHandshakeTimeout = std::chrono::seconds(30);
        std::chrono::nanoseconds webSocketHandshakeTimeout = std::chrono::seconds(30);
        std::chrono::nanoseconds idleTimeout = std::chrono::seconds(11);
        std::chrono::nanoseconds closeTimeout = std::chrono::seconds(1);
        // Read by the derived class only.
        std::int64_t reconnectDelayMin = 16;
        std::int64_t reconnectDelayMax = 1000;
        std::int64_t reconnectTimeout = 30000;
        SSLVerifyConfig::CertVerifyConfig sslCertVerifyConfig;
        std_utils::OCSPStatusCacheSPtr ocspStatusCache;
        bool enablePermessageDeflate = true;
    };

    enum class Step {
        DnsResolve = 0,
        TcpProxyConnect = 1,
        TcpConnect = 2,
        SslHandshake = 3,
        WebSocketHandshake = 4,
        WebSocketRead = 5,
        WebSocketWrite = 6,
        SocketRead = 7,
        SocketWrite = 8,
        WebSocketShutdown = 9,
        SslShutdown = 10,
    };
    static std::string_view toString(Step step);

    // A received message larger than this (after inflating) fails the read.
    static constexpr std::size_t kMaxMessageSize = 16 * 1024 * 1024;
    // Longest wait for the server's side of a TLS shutdown.
    static constexpr std::chrono::seconds kSslShutdownTimeout{2};
    static constexpr std::uint16_t kNormalClose = 1000;
    static constexpr std::uint16_t kIdleClose = 4000;

    class Session;
    class WriteTask;

    // proxyHost: an IPv4 address; without it every Session connects directly.
    WebSocketClientBase(metrics::EventSink& metrics, Config config, std::uint16_t proxyPort,
                        std::optional<std::string> proxyHost);
    virtual ~WebSocketClientBase();
    WebSocketClientBase(const WebSocketClientBase&) = delete;
    WebSocketClientBase& operator=(const WebSocketClientBase&) = delete;

    // Starts the first Session and the network thread; once per client. Known addresses of the
    // URL's host answer its DNS step.
    void runAsync(std_utils::URL url, std::optional<std::vector<std::string>> addresses);
    bool isRunning() const;
    // Closes the current Session (code 1000); returns at once.
    virtual void stop();

    // Ready when the message has been written; fails with a boost::system::system_error on a write
    // error or timeout (counted from this call), as a broken promise when it is dropped unsent.
    boost::future<void> sendAsync(std::string payload, std::string description,
                                  std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

protected:
    virtual void onCloseFrame(std::string_view payload);
    virtual void onMessage(std::string message);
    // True: go on as if the step had succeeded. The base fails the front message of a failed write.
    virtual bool onStepFailed(Step step, const boost::system::error_code& error);
    virtual void onSessionDown();
    virtual void onSessionUp();

    // On the control strand (or before the thread starts).
    void startSession(std_utils::URL url, std::optional<std::vector<std::string>> addresses);
    // Runs the action on the control strand after the delay; a later call replaces a pending one.
    // Call on the control strand.
    void callAfter(std::function<void()> action, std::chrono::milliseconds delay);
    // On the I/O strand.
    void failFrontWrite(const boost::system::error_code& error);
    // On the control strand, once the last Session is down: fails every queued message and every
    // later one with the error, for a client that will not connect again; acceptWrites (before
    // runAsync) queues them again.
    void refuseWrites(const boost::system::error_code& error);
    void acceptWrites();
    std::optional<boost::system::error_code> writeRefusal() const;
    // Stops the loop and joins the network thread; no hook runs afterwards.
    void stopAndJoin();

    const Config& config() const { return m_config; }
    metrics::EventSink& metricsSink() { return m_metrics; }

private:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    metrics::EventSink& m_metrics;
    Config m_config;
    std::optional<std::string> m_proxyHost;
    std::uint16_t m_proxyPort;
    // Sessions destroyed with the loop must not reach a client that is going.
    std::atomic<bool> m_destroying{false};
    boost::asio::io_context m_ioContext;
    std::unique_ptr<transport::SSLClientContext> m_sslContext;
    Strand m_strand;
    std_utils::BoostStrandGuard<Strand> m_strandGuard;
    std::weak_ptr<Session> m_session;
    boost::asio::system_timer m_timer;
    Strand m_ioStrand;
    std_utils::BoostStrandGuard<Strand> m_ioStrandGuard;
    std::deque<std::shared_ptr<WriteTask>> m_writeQueue;
    mutable std::mutex m_refusalMutex;
    std::optional<boost::system::error_code> m_writeRefusal;
    std::mutex m_mutex;
    std::optional<std::thread> m_thread;
};

} // namespace calls
