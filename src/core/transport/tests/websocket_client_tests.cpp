#include "core/transport/websocket_client_base.h"

#include "test_support/default_log_capture.h"
#include "test_support/connect_proxy.h"
#include "test_support/websocket_server.h"

#include <boost/beast/core/error.hpp>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using calls::WebSocketClientBase;
using rudiv::test_support::TrustedTestServerIdentity;
using rudiv::test_support::WebSocketTestServer;
using Step = WebSocketClientBase::Step;
using namespace std::chrono_literals;

namespace {

constexpr auto kBound = 10s;

class RecordingMetrics final : public calls::metrics::EventSink {
public:
    void addEvent(std::int32_t kind, std::int64_t) override
    {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(kind, 0);
    }
    void addEventWithExtra(std::int32_t kind, std::int64_t, std::uint64_t extra) override
    {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(kind, extra);
    }
    std::vector<std::pair<std::int32_t, std::uint64_t>> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::int32_t, std::uint64_t>> m_events;
};

// Records what the hooks saw; tests wait on it with a bound.
class TestClient final : public WebSocketClientBase {
public:
    TestClient(RecordingMetrics& metrics, Config config, std::uint16_t proxyPort = 0,
               std::optional<std::string> proxyHost = std::nullopt)
        : WebSocketClientBase(metrics, std::move(config), proxyPort, std::move(proxyHost))
    {
    }
    ~TestClient() override { stopAndJoin(); }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = kBound)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, condition);
    }

    int ups = 0;
    int downs = 0;
    std::vector<std::string> messages;
    std::vector<Step> failedSteps;
    std::vector<std::string> closeFrames;

protected:
    void onMessage(std::string message) override
    {
        record([&] { messages.push_back(std::move(message)); });
    }
    void onCloseFrame(std::string_view payload) override
    {
        record([&] { closeFrames.emplace_back(payload); });
    }
    bool onStepFailed(Step step, const boost::system::error_code& error) override
    {
        const bool result = WebSocketClientBase::onStepFailed(step, error);
        record([&] { failedSteps.push_back(step); });
        return result;
    }
    void onSessionUp() override
    {
        WebSocketClientBase::onSessionUp();
        record([&] { ++ups; });
    }
    void onSessionDown() override
    {
        WebSocketClientBase::onSessionDown();
        record([&] { ++downs; });
    }

private:
    template <class F>
    void record(F f)
    {
        {
            std::lock_guard lock(m_mutex);
            f();
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
};

class WebSocketClientTest : public testing::Test {
protected:
    static WebSocketClientBase::Config fastConfig()
    {
        WebSocketClientBase::Config config;
        config.connectTimeout = 5s;
        config.sslHandshakeTimeout = 5s;
        config.webSocketHandshakeTimeout = 5s;
        config.idleTimeout = std::chrono::nanoseconds::max();
        return config;
    }

    std_utils::URL url(const WebSocketTestServer& server, const char* host = TrustedTestServerIdentity::kCallsHostName,
                       const char* rest = "/signaling?token=t1")
    {
        return std_utils::URL(fmt::format("wss://{}:{}{}", host, server.port(), rest));
    }

    DefaultLogCapture log;
    TrustedTestServerIdentity identity;
    RecordingMetrics metrics;
};

} // namespace

TEST(WebSocketStepTest, Names)
{
    const std::pair<Step, const char*> cases[] = {
        {Step::DnsResolve, "DNS resolve"},
        {Step::TcpProxyConnect, "TCP proxy connect"},
        {Step::TcpConnect, "TCP connect"},
        {Step::SslHandshake, "SSL handshake"},
        {Step::WebSocketHandshake, "WebSocket handshake"},
        {Step::WebSocketRead, "WebSocket read"},
        {Step::WebSocketWrite, "WebSocket write"},
        {Step::SocketRead, "Socket read"},
        {Step::SocketWrite, "Socket write"},
        {Step::WebSocketShutdown, "WebSocket shutdown"},
        {Step::SslShutdown, "SSL shutdown"},
    };
    for (const auto& [step, name] : cases)
        EXPECT_EQ(WebSocketClientBase::toString(step), name);
}

TEST_F(WebSocketClientTest, UpgradeCarriesExactlyTheExpectedRequest)
{
    WebSocketTestServer server(identity.serverContext());
    TestClient client(metrics, fastConfig());
    client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
    const auto upgrade = server.waitForUpgrade();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->target, "/signaling?token=t1");
    std::vector<std::string> names;
    for (const auto& [name, value] : upgrade->headers)
        names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Host", "Upgrade", "Connection", "Sec-WebSocket-Key", "Sec-WebSocket-Version",
                                        "Sec-WebSocket-Extensions"}));
    EXPECT_EQ(upgrade->headers[0].second, fmt::format("calls.test:{}", server.port()));
    EXPECT_EQ(upgrade->headers[5].second, "permessage-deflate; server_max_window_bits=15; client_max_window_bits=15");
    ASSERT_TRUE(client.waitFor([&] { return client.ups == 1; }));
    EXPECT_EQ(metrics.events().front().first, calls::metrics::kWebSocketConnecting);
    EXPECT_TRUE(log.contains(fmt::format("info DNS resolve enqueued; host:port is calls.test:{}", server.port())));
    EXPECT_TRUE(log.contains("info SSL handshake done"));
    EXPECT_TRUE(log.contains("debug Received HTTP response to WebSocket upgrade\nUpgrade: websocket\n"));
}

TEST_F(WebSocketClientTest, WithoutDeflateTheUpgradeHasFiveHeaders)
{
    WebSocketTestServer server(identity.serverContext());
    auto config = fastConfig();
    config.enablePermessageDeflate = false;
    TestClient client(metrics, config);
    client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
    const auto upgrade = server.waitForUpgrade();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->headers.size(), 5u);
}

TEST_F(WebSocketClientTest, TextBothWaysAndPingIsAnsweredWithPong)
{
    WebSocketTestServer server(identity.serverContext());
    TestClient client(metrics, fastConfig());
    // Queued before any Session: sent after the upgrade.
    auto early = client.sendAsync("early", "'early'");
    client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
    ASSERT_TRUE(client.waitFor([&] { return client.ups == 1; }));
    ASSERT_EQ(early.wait_for(boost::chrono::seconds(10)), boost::future_status::ready);
    EXPECT_NO_THROW(early.get());
    EXPECT_EQ(server.waitForMessage(), "early");

    auto sent = client.sendAsync(std::string(100000, 'x'), "'big' command (seq: 1)");
    ASSERT_EQ(sent.wait_for(boost::chrono::seconds(10)), boost::future_status::ready);
    EXPECT_NO_THROW(sent.get());
    EXPECT_EQ(server.waitForMessage().value_or("").size(), 100000u);

    server.send("ping");
    EXPECT_EQ(server.waitForMessage(), "pong");
    server.send("PING");
    server.send(" ping");
    ASSERT_TRUE(client.waitFor([&] { return client.messages.size() >= 5; }));
    // Echoes of what the client sent (its pong too), then the two that only look like a ping.
    auto received = client.messages;
    EXPECT_EQ(received[1].size(), 100000u);
    received[1] = "big";
    EXPECT_EQ(received, (std::vector<std::string>{"early", "big", "pong", "PING", " ping"}));
    EXPECT_TRUE(log.contains("debug Listening for messages"));
}

TEST_F(WebSocketClientTest, IdleTimeoutClosesWith4000)
{
    WebSocketTestServer server(identity.serverContext(), WebSocketTestServer::Behaviour::Collect);
    auto config = fastConfig();
    config.idleTimeout = 300ms;
    TestClient client(metrics, config);
    client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(server.waitForClose(), 4000);
    ASSERT_TRUE(client.waitFor([&] { return client.downs == 1; }));
    EXPECT_EQ(client.ups, 1);
    EXPECT_TRUE(log.contains("warning WebSocket read timed out"));
    const auto events = metrics.events();
    EXPECT_NE(
        std::find(events.begin(), events.end(), std::make_pair(calls::metrics::kWebSocketMissedPings, std::uint64_t{300000})),
        events.end());
}

TEST_F(WebSocketClientTest, AMessageTimesOutWhileNoSessionIsOpen)
{
    WebSocketTestServer server(identity.serverContext(), WebSocketTestServer::Behaviour::SilentTcp);
    TestClient client(metrics, fastConfig());
    client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
    auto sent = client.sendAsync("late", "'late'", 200ms);
    ASSERT_EQ(sent.wait_for(boost::chrono::seconds(10)), boost::future_status::ready);
    try {
        sent.get();
        ADD_FAILURE() << "the message was sent";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::beast::error::timeout);
    }
    EXPECT_TRUE(log.contains("error Sending 'late' failed: timeout"));
}

TEST_F(WebSocketClientTest, PeerIsRefusedForAnUnknownAuthorityOrAnotherHost)
{
    struct Case {
        bool trusted;
        const char* host;
        int verifyError;
    };
    for (const auto& c : {Case{false, TrustedTestServerIdentity::kCallsHostName, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
                          Case{true, "other.test", X509_V_ERR_HOSTNAME_MISMATCH}}) {
        WebSocketTestServer server(c.trusted ? identity.serverContext() : identity.untrustedServerContext());
        auto config = fastConfig();
        // Switched off, the peer is still verified.
        config.sslCertVerifyConfig.enabled = false;
        TestClient client(metrics, config);
        client.runAsync(url(server, c.host), std::vector<std::string>{"127.0.0.1"});
        ASSERT_TRUE(client.waitFor([&] { return client.downs == 1; })) << c.host;
        EXPECT_EQ(client.ups, 0);
        EXPECT_EQ(client.failedSteps, std::vector<Step>{Step::SslHandshake});
        EXPECT_TRUE(log.contains(fmt::format("Got OpenSSL certificate verification error {}", c.verifyError))) << c.host;
        EXPECT_FALSE(server.waitForUpgrade(0ms));
    }
}

TEST_F(WebSocketClientTest, StopAtEachStepEndsTheSessionOnce)
{
    using Behaviour = WebSocketTestServer::Behaviour;
    for (const auto behaviour : {Behaviour::SilentTcp, Behaviour::SilentTls, Behaviour::Echo}) {
        WebSocketTestServer server(identity.serverContext(), behaviour);
        TestClient client(metrics, fastConfig());
        client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
        if (behaviour == Behaviour::SilentTcp) {
            ASSERT_TRUE(client.waitFor([&] { return server.acceptedCount() == 1; }));
        } else if (behaviour == Behaviour::SilentTls) {
            ASSERT_TRUE(server.waitForUpgrade());
        } else {
            ASSERT_TRUE(client.waitFor([&] { return client.ups == 1; }));
        }
        client.stop();
        ASSERT_TRUE(client.waitFor([&] { return client.downs == 1; })) << static_cast<int>(behaviour);
        if (behaviour == Behaviour::Echo)
            EXPECT_EQ(server.waitForClose(), 1000);
        // With nothing left to do the loop ends by itself (during an upgrade, once the upgrade's
        // own deadline has passed).
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (client.isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(client.isRunning());
    }
    EXPECT_TRUE(log.contains("info WebSocket shutdown done"));
    EXPECT_TRUE(log.contains("info TCP shutdown done"));
}

TEST_F(WebSocketClientTest, StopBeforeAnySessionOnlyWarns)
{
    TestClient client(metrics, fastConfig());
    client.stop();
    // Nothing runs the loop yet: the request waits for runAsync, whose Session it then closes.
    WebSocketTestServer server(identity.serverContext());
    client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
    ASSERT_TRUE(client.waitFor([&] { return client.downs == 1; }));
    EXPECT_EQ(client.ups, 0);
}

TEST_F(WebSocketClientTest, MessagesStillQueuedWhenTheLoopEndsAreBroken)
{
    // Nothing listens on this port once the server is gone.
    std::uint16_t port = 0;
    {
        WebSocketTestServer server(identity.serverContext());
        port = server.port();
    }
    TestClient client(metrics, fastConfig());
    auto queued = client.sendAsync("never", "'never'");
    client.runAsync(std_utils::URL(fmt::format("wss://calls.test:{}/", port)), std::vector<std::string>{"127.0.0.1"});
    ASSERT_TRUE(client.waitFor([&] { return client.downs == 1; }));
    EXPECT_EQ(client.failedSteps, std::vector<Step>{Step::TcpConnect});
    ASSERT_EQ(queued.wait_for(boost::chrono::seconds(10)), boost::future_status::ready);
    EXPECT_THROW(queued.get(), boost::broken_promise);
}

TEST_F(WebSocketClientTest, ThroughAProxyTheTunnelGoesToTheResolvedAddress)
{
    using rudiv::test_support::ConnectProxy;
    struct Case {
        ConnectProxy::Behaviour behaviour;
        std::optional<Step> failedStep;
    };
    for (const auto& c :
         {Case{ConnectProxy::Behaviour::Tunnel, std::nullopt}, Case{ConnectProxy::Behaviour::Refuse, Step::SslHandshake},
          Case{ConnectProxy::Behaviour::Hangup, Step::SocketRead}}) {
        WebSocketTestServer server(identity.serverContext());
        ConnectProxy proxy(c.behaviour);
        TestClient client(metrics, fastConfig(), proxy.port(), std::string("127.0.0.1"));
        client.runAsync(url(server), std::vector<std::string>{"127.0.0.1"});
        if (!c.failedStep) {
            ASSERT_TRUE(client.waitFor([&] { return client.ups == 1; }));
            // The TLS server name stays the URL's host; only the tunnel names the address.
            const auto upgrade = server.waitForUpgrade();
            ASSERT_TRUE(upgrade);
            EXPECT_EQ(upgrade->headers[0].second, fmt::format("calls.test:{}", server.port()));
        } else {
            ASSERT_TRUE(client.waitFor([&] { return client.downs == 1; }));
            EXPECT_EQ(client.ups, 0);
            EXPECT_EQ(client.failedSteps, std::vector<Step>{*c.failedStep});
        }
        const auto requests = proxy.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].rfind(fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\nHost: 127.0.0.1\r\n", server.port()), 0), 0u)
            << requests[0];
        EXPECT_NE(requests[0].find("Proxy-Connection: keep-alive\r\nConnection: keep-alive\r\n"), std::string::npos)
            << requests[0];
    }
}
