#include "core/signaling/websocket_client.h"

#include "test_support/default_log_capture.h"
#include "test_support/websocket_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using calls::signaling::SignalingParams;
using calls::signaling::WebSocketClient;
using rudiv::test_support::TrustedTestServerIdentity;
using rudiv::test_support::WebSocketTestServer;
using namespace std::chrono_literals;

namespace {

constexpr auto kBound = 10s;

// Everything the client hands out, with waits on it.
class Recorder final : public calls::signaling::IMessageHandler, public calls::metrics::EventSink {
public:
    void handleMessage(std::string text) override
    {
        record([&] { messages.push_back(std::move(text)); });
    }
    void reset() override
    {
        record([&] { ++resets; });
    }
    std::int64_t maxStamp() const override { return stamp.load(); }

    void addEvent(std::int32_t kind, std::int64_t) override
    {
        record([&] { metrics.emplace_back(kind, 0); });
    }
    void addEventWithExtra(std::int32_t kind, std::int64_t, std::uint64_t extra) override
    {
        record([&] { metrics.emplace_back(kind, extra); });
    }

    WebSocketClient::EventPublisher publisher()
    {
        return [this](std::shared_ptr<calls::events::SignalingConnection> event) {
            record([&] { events.emplace_back(event->connected, event->reconnectionTimedOut); });
        };
    }

    template <class F>
    auto read(F f)
    {
        std::lock_guard lock(m_mutex);
        return f();
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = kBound)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, condition);
    }

    std::atomic<std::int64_t> stamp{0};
    std::vector<std::string> messages;
    int resets = 0;
    std::vector<std::pair<std::int32_t, std::uint64_t>> metrics;
    std::vector<std::pair<bool, bool>> events;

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

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
};

using Event = std::pair<bool, bool>;
constexpr Event kUp{true, false};
constexpr Event kDown{false, false};
constexpr Event kGivenUp{false, true};

class SignalingClientTest : public testing::Test {
protected:
    std::unique_ptr<WebSocketClient> makeClient(std::int32_t reconnectTimeoutMs = 30000, bool dnsOptimization = true)
    {
        calls::RTCWebSocketConfig websocket;
        websocket.reconnect_timeout_ms = reconnectTimeoutMs;
        websocket.connect_timeout_ms = 5000;
        auto config = WebSocketClient::makeConfig(websocket, std::nullopt);
        config.sslHandshakeTimeout = 5s;
        config.webSocketHandshakeTimeout = 5s;
        config.idleTimeout = std::chrono::nanoseconds::max();
        return std::make_unique<WebSocketClient>(
            "1.2.3", "en US", WebSocketClient::ClientDescription{"Desk&Top", "linux", dnsOptimization}, recorder.publisher(),
            recorder, recorder, calls::FeatureConfig{}, 0, std::nullopt, config);
    }

    static SignalingParams params(std::uint16_t port, const std::string& query = "")
    {
        return {"desktop", fmt::format("wss://{}:{}/ws{}", TrustedTestServerIdentity::kCallsHostName, port, query),
                std::vector<std::string>{"127.0.0.1"}};
    }

    std::vector<Event> events()
    {
        return recorder.read([&] { return recorder.events; });
    }

    DefaultLogCapture log;
    TrustedTestServerIdentity identity;
    Recorder recorder;
};

TEST_F(SignalingClientTest, ConnectQueryIsSortedAndMergedWithTheEndpointQuery)
{
    WebSocketTestServer server(identity.serverContext());
    auto client = makeClient();
    ASSERT_TRUE(client->connectAsync(params(server.port(), "?zone=b&version=3&appVersion=old"), -42));
    const auto upgrade = server.waitForUpgrade();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->target,
              "/ws?appVersion=1.2.3&capabilities=403F&clientType=desktop&device=Desk%26Top&locale=en+US"
              "&peerId=-42&platform=linux&version=5&zone=b");
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.events == std::vector<Event>{kUp}; }));
    EXPECT_EQ(recorder.read([&] { return recorder.resets; }), 1);

    server.send(R"({"type":"notification","notification":"registered-peer"})");
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.messages.size() == 1; }));
    EXPECT_EQ(recorder.read([&] { return recorder.messages.front(); }),
              R"({"type":"notification","notification":"registered-peer"})");
    EXPECT_TRUE(log.contains("info Signaling WebSocket session up"));
    EXPECT_EQ(recorder.read([&] { return recorder.metrics; }),
              (std::vector<std::pair<std::int32_t, std::uint64_t>>{{calls::metrics::kWebSocketConnecting, 0},
                                                                   {calls::metrics::kWebSocketUp, 0}}));
}

TEST_F(SignalingClientTest, ADroppedSessionReconnectsAtOnceWithRetryAndTheLastStamp)
{
    WebSocketTestServer server(identity.serverContext());
    auto client = makeClient();
    ASSERT_TRUE(client->connectAsync(params(server.port()), 7));
    ASSERT_TRUE(server.waitForUpgrade());
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.events.size() == 1; }));

    recorder.stamp = 1700000000123;
    server.dropConnections();
    const auto retry = server.waitForUpgrade();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->target,
              "/ws?appVersion=1.2.3&capabilities=403F&clientType=desktop&device=Desk%26Top&locale=en+US"
              "&peerId=7&platform=linux&recoverTs=1700000000123&tgt=retry&version=5");
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.events.size() == 3; }));
    EXPECT_EQ(events(), (std::vector<Event>{kUp, kDown, kUp}));
    EXPECT_TRUE(log.contains("warning Signaling WebSocket session down; attempt to reconnect in 0ms"));
    EXPECT_TRUE(log.contains("info Signaling WebSocket session down; reconnecting"));

    // A session that came up again starts the next outage with an immediate attempt too.
    server.dropConnections();
    ASSERT_TRUE(server.waitForUpgrade());
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.events.size() == 5; }));
    EXPECT_EQ(log.count("attempt to reconnect in 0ms"), 2u);
    EXPECT_EQ(log.count("attempt to reconnect in 16ms"), 0u);
}

TEST_F(SignalingClientTest, ADeadServerIsGivenUpAfterTheReconnectTimeout)
{
    auto server = std::make_unique<WebSocketTestServer>(identity.serverContext());
    const auto port = server->port();
    auto client = makeClient(600);
    ASSERT_TRUE(client->connectAsync(params(port), 1));
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.events.size() == 1; }));
    server.reset();

    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.events.empty() && recorder.events.back() == kGivenUp; }));
    const auto seen = events();
    EXPECT_EQ(seen.front(), kUp);
    // Waits of 0, 16, 32, 64, 128 and 256 ms fit into 600 ms; the next one of 512 ms does not.
    EXPECT_EQ(seen.size(), 8u);
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i], kDown) << i;
    std::vector<std::string> waits;
    for (const auto& text : log.texts(spdlog::level::warn)) {
        const std::string prefix = "Signaling WebSocket session down; attempt to reconnect in ";
        if (text.rfind(prefix, 0) == 0)
            waits.push_back(text.substr(prefix.size()));
    }
    EXPECT_EQ(waits, (std::vector<std::string>{"0ms", "16ms", "32ms", "64ms", "128ms", "256ms"}));
    const auto critical = log.texts(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_EQ(critical[0].rfind("Signaling WebSocket session down; reconnection attempts timed out after ", 0), 0u);
    const auto metrics = recorder.read([&] { return recorder.metrics; });
    ASSERT_FALSE(metrics.empty());
    EXPECT_EQ(metrics.back().first, calls::metrics::kWebSocketReconnectTimeout);
    EXPECT_GE(metrics.back().second, 496'000u);
    EXPECT_EQ(metrics.back().second % 1000, 0u);
}

TEST_F(SignalingClientTest, AfterStopALostSessionIsNotReconnected)
{
    WebSocketTestServer server(identity.serverContext());
    auto client = makeClient();
    ASSERT_TRUE(client->connectAsync(params(server.port()), 1));
    ASSERT_TRUE(server.waitForUpgrade());
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.events.size() == 1; }));
    client->stop();
    ASSERT_EQ(server.waitForClose(), 1000);
    // Gives a wrong reconnection the time to show up.
    EXPECT_FALSE(server.waitForUpgrade(300ms));
    EXPECT_TRUE(log.contains("info Signaling WebSocket session down\n"));
    EXPECT_EQ(events(), std::vector<Event>{kUp});
}

TEST_F(SignalingClientTest, AnEndpointThatIsNoURLIsReportedAsGivenUp)
{
    auto client = makeClient();
    EXPECT_FALSE(client->connectAsync({"desktop", "no url at all", std::nullopt}, 1));
    EXPECT_EQ(events(), std::vector<Event>{kGivenUp});
    EXPECT_TRUE(log.contains("error WebSocketClient::connectAsync(): invalid signaling endpoint"));
    EXPECT_FALSE(client->isRunning());
}

TEST(SignalingClientConfigTest, CreatorDefaultsWebSocketSectionAndTheSignalingSwitch)
{
    const auto defaults = WebSocketClient::makeConfig(std::nullopt, std::nullopt);
    EXPECT_EQ(defaults.connectTimeout, 30s);
    EXPECT_EQ(defaults.idleTimeout, 11s);
    EXPECT_EQ(defaults.reconnectTimeout, 30000);
    EXPECT_EQ(defaults.reconnectDelayMin, 16);
    EXPECT_EQ(defaults.reconnectDelayMax, 1000);
    EXPECT_EQ(defaults.sslCertVerifyConfig, calls::SSLCertVerifyConfig(false, false));

    calls::RTCWebSocketConfig websocket;
    websocket.idle_timeout_ms = 15000;
    calls::SSLVerifyConfig tls;
    tls.certVerifyConfig = {true, true};
    tls.apiVerifyConfig = {true, false, true};
    const auto partial = WebSocketClient::makeConfig(websocket, tls);
    EXPECT_EQ(partial.idleTimeout, 15s);
    EXPECT_EQ(partial.connectTimeout, 30s);
    EXPECT_EQ(partial.sslCertVerifyConfig, calls::SSLCertVerifyConfig(false, false));
    tls.apiVerifyConfig.signaling = true;
    EXPECT_EQ(WebSocketClient::makeConfig(websocket, tls).sslCertVerifyConfig, calls::SSLCertVerifyConfig(true, true));
}

TEST(SignalingClientConfigTest, ConstructionLogsTheConfiguration)
{
    DefaultLogCapture log;
    Recorder recorder;
    WebSocketClient client("1", "en", {"d", "p", false}, nullptr, recorder, recorder, {}, 0, std::nullopt,
                           WebSocketClient::makeConfig(std::nullopt, std::nullopt));
    EXPECT_EQ(
        log.texts(spdlog::level::info),
        std::vector<std::string>{R"(signaling::WebSocketClient SSLCertVerifyConfig: {"enabled":false,"verifyRevocation":false}, )"
                                 "enable DNS optimization: false, connect timeout: 30000ms, reconnect timeout: 30000ms, "
                                 "idle timeout 11000ms"});
}

} // namespace
