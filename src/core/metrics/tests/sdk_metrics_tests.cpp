#include "core/metrics/sdk_metrics.h"

#include "core/api/rest_forms.h"
#include "core/auth/auth_executor.h"
#include "rest_test_ground.h"
#include "test_support/default_log_capture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using namespace rest_test_ground;
using namespace std::chrono_literals;
namespace fs = boost::filesystem;

struct Services {
    using AuthExecutor = AuthExecution;
    using CallAuthManager = calls::CallAuthManager;
    struct FeatureConfig {};
    static std::uint64_t capabilities(const FeatureConfig&) { return 0; }
    struct EncodedConversationParams {};
    static bool decode(const EncodedConversationParams&, ConversationParams&, std::string&) { return false; }
};

class FixedAuthManager final : public CallAuthManager {
public:
    explicit FixedAuthManager(std::string token = "TOKEN")
        : m_config{std::move(token), "APP-KEY", "localhost", AuthSession{"SESSION", 42}}
    {
    }
    boost::shared_future<CallAuthConfig> loadAuthConfig() override { return boost::make_ready_future(m_config).share(); }
    boost::shared_future<CallAuthConfig> refreshAuthConfig() override { return loadAuthConfig(); }
    void storeAuthSession(const AuthSession&) override {}
    bool hasSameAuthCredentials(const std::shared_ptr<CallAuthManager>& other) const override
    {
        const auto* same = dynamic_cast<const FixedAuthManager*>(other.get());
        return same && same->m_config.authToken == m_config.authToken;
    }
    bool isAnonym() const override { return false; }

private:
    CallAuthConfig m_config;
};

std::string readFile(const fs::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A form body with its percent escapes and "+" blanks undone.
std::string formDecoded(const std::string& body)
{
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size()) {
            text += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += body[i] == '+' ? ' ' : body[i];
        }
    }
    return text;
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path.string(), std::ios::binary) << text; }

RtpMediaStats callStats(std::optional<std::string> conversation = "conv-1")
{
    RtpMediaStats stats;
    stats.conversationStat.conversationId = std::move(conversation);
    stats.topology = signaling::Topology::SERVER;
    return stats;
}

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds bound = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class SdkMetricsTest : public testing::Test {
protected:
    SdkMetricsTest()
    {
        common::TaskExecutor::createInstance(tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
        fs::create_directories(m_directory);
    }
    ~SdkMetricsTest() override
    {
        common::TaskExecutor::closeInstance();
        common::TaskExecutor::resetInstance();
        fs::remove_all(m_directory);
    }

    std::shared_ptr<SdkMetricsImpl> collector() { return std::static_pointer_cast<SdkMetricsImpl>(createSdkMetrics(m_contexts)); }

    std::shared_ptr<CallsAPI> api(std::uint16_t port)
    {
        auto api =
            std::make_shared<CallsAPIImpl<Services>>(restAuth(port).httpConfig, "device-1", true, std::nullopt, std::nullopt);
        api->runAsync();
        return api;
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    fs::path m_directory = fs::temp_directory_path() / fs::unique_path("sdk-metrics-%%%%-%%%%");
};

// Answers the server time and, per path, from a switch the test flips.
class StatsServer {
public:
    explicit StatsServer(const TestTrust& trust)
        : m_server(trust.localhost(), [this](const HttpsRequest& request) {
            const auto path = request.target.substr(0, request.target.find('?'));
            if (path == "/api/system/getInfo") {
                return json(R"({"serverTime":1000000})");
            }
            if (m_failing.load()) {
                return json(R"({"error_code":1,"error_msg":"UNKNOWN : server.down"})", 200);
            }
            return json("");
        })
    {
    }

    std::vector<HttpsRequest> posts(const std::string& path) const
    {
        std::vector<HttpsRequest> found;
        for (const auto& request : m_server.requests()) {
            if (request.target.rfind(path, 0) == 0) {
                found.push_back(request);
            }
        }
        return found;
    }
    // The number of posts to `path` whose body holds `part`.
    std::size_t postsWith(const std::string& path, const std::string& part) const
    {
        std::size_t count = 0;
        for (const auto& post : posts(path)) {
            count += formDecoded(post.body).find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::uint16_t port() const { return m_server.port(); }
    void setFailing(bool failing) { m_failing = failing; }

private:
    std::atomic<bool> m_failing{false};
    HttpsTestServer m_server;
};

} // namespace

TEST_F(SdkMetricsTest, EventsCarryTheirFieldsAndTheServerClock)
{
    auto metrics = collector();
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    auto stats = callStats();
    stats.isP2pRelay = true;
    stats.network = NetworkStats{"1.2.3.4", "udp", "relay", "host", "10.0.0.1", "wifi", "turn", true};
    metrics->onCallFinish(stats, signaling::HangupReason::KILLED, "");
    metrics->onCallFinish(callStats(), signaling::HangupReason::ANOTHER_DEVICE, "socket gone");
    metrics->onCallFinish(callStats(), static_cast<signaling::HangupReason>(17), "");
    metrics->onCallInit(callStats(), metrics::CallDirection::outgoing, true);
    metrics->onCallInit(callStats(), metrics::CallDirection::join, false);
    metrics->onClientRequestedP2pRelay(300, 5, callStats());
    metrics->onFirstMediaReceived(250, callStats(), metrics::CallType::server_join_server);
    metrics->eventualMetricsReceiver().onCallStartEvent(40, metrics::CallDirection::incoming, metrics::WarmupStatus::warmup_start,
                                                        callStats());
    metrics->onOutgoingCallInit("ignored");

    const auto items = metrics->pendingClientStats();
    ASSERT_EQ(items.size(), 8U);
    const auto& killed = std::get<CallFinishEvent>(items[0]);
    EXPECT_EQ(killed.reason, "hangup");
    EXPECT_FALSE(killed.string_value);
    EXPECT_EQ(killed.call_topology, "S");
    EXPECT_EQ(killed.vcid, "conv-1");
    EXPECT_EQ(killed.p2p_relay, true);
    EXPECT_EQ(killed.remote_address, "1.2.3.4");
    EXPECT_EQ(killed.local_address, "10.0.0.1");
    EXPECT_FALSE(killed.network_type);
    EXPECT_GE(killed.timestamp, before.count());
    EXPECT_EQ(std::get<CallFinishEvent>(items[1]).reason, "another_device");
    EXPECT_EQ(std::get<CallFinishEvent>(items[1]).string_value, "socket gone");
    EXPECT_FALSE(std::get<CallFinishEvent>(items[1]).p2p_relay);
    EXPECT_EQ(std::get<CallFinishEvent>(items[2]).reason, "");
    EXPECT_EQ(std::get<CallInitEvent>(items[3]).source, "anonym_join");
    EXPECT_EQ(std::get<CallInitEvent>(items[4]).source, "join");
    EXPECT_EQ(std::get<ClientRequestedP2PRelayEvent>(items[5]).string_value, "rtt_300_5");
    EXPECT_FALSE(std::get<ClientRequestedP2PRelayEvent>(items[5]).value);
    EXPECT_EQ(std::get<FirstMediaReceivedEvent>(items[6]).call_type, "server_join_server");
    EXPECT_EQ(std::get<FirstMediaReceivedEvent>(items[6]).value, EventValue(250));
    EXPECT_EQ(std::get<CallStartEvent>(items[7]).string_value, R"({"labels":["incoming","warmup_start"]})");

    metrics->callReconnect(2);
    metrics->callReconnect(7);
    metrics->callAddParticipant("p-1");
    const auto logged = metrics->pendingExtData();
    ASSERT_EQ(logged.size(), 3U);
    EXPECT_EQ(logged[0].operation, "callReconnect");
    EXPECT_EQ(logged[0].type, 1);
    EXPECT_EQ(logged[0].custom, (TextMap{{"param", "1"}}));
    EXPECT_EQ(logged[1].custom, (TextMap{{"param", ""}}));
    EXPECT_EQ(logged[2].custom, (TextMap{{"participantId", "p-1"}}));
}

TEST_F(SdkMetricsTest, CodecConnectionTopologyAndWebSocketEvents)
{
    DefaultLogCapture log;
    auto metrics = collector();
    metrics->onCodecUsage(callStats(), events::CodecUsageStatsReady{"libvpx", 5'000'000'000, "L1T3"});
    metrics->onCodecUsage(callStats(), events::CodecUsageStatsReady{"opus", -5'000'000'000, std::nullopt});
    metrics->onConnectionStateChanged(callStats(), transport::ConnectionState::Disconnected);
    metrics->onClientRequestedServerTopology(callStats(), transport::SwitchTopologyReason::UNKNOWN, std::nullopt);
    metrics->onClientRequestedServerTopology(callStats(), transport::SwitchTopologyReason::NO_DATA_TIMEOUT, 1500ms);
    metrics->onWebSocketEvent(transport::WebSocketEvent::WEBSOCKET_RECONNECTED, 1500ms, callStats(), std::nullopt);
    metrics->onWebSocketEvent(transport::WebSocketEvent::UNKNOWN, std::nullopt, callStats(), "broken pipe");
    metrics->onWebSocketEvent(static_cast<transport::WebSocketEvent>(9), std::nullopt, callStats(), std::nullopt);
    EXPECT_TRUE(log.texts(spdlog::level::critical).empty()) << log.text();

    const auto items = metrics->pendingClientStats();
    ASSERT_EQ(items.size(), 8U);
    const auto& vp8 = std::get<CodecUsageEvent>(items[0]);
    EXPECT_EQ(vp8.name, "codec_usage");
    EXPECT_EQ(vp8.value, EventValue(2147483647));
    EXPECT_EQ(vp8.codec_implementation, "libvpx");
    EXPECT_EQ(vp8.string_value, "L1T3");
    EXPECT_EQ(std::get<CodecUsageEvent>(items[1]).value, EventValue(-2147483647 - 1));
    EXPECT_FALSE(std::get<CodecUsageEvent>(items[1]).string_value);
    const auto& state = std::get<ConnectionStateChangedEvent>(items[2]);
    EXPECT_EQ(state.name, "connection_state_changed");
    EXPECT_EQ(state.connection_state, "disconnected");
    EXPECT_FALSE(state.value);
    const auto& unknownReason = std::get<ClientRequestedServerTopologyEvent>(items[3]);
    EXPECT_EQ(unknownReason.name, "client_requested_server_topology");
    EXPECT_EQ(unknownReason.string_value, "connection_failed");
    EXPECT_FALSE(unknownReason.value);
    EXPECT_EQ(std::get<ClientRequestedServerTopologyEvent>(items[4]).string_value, "no_data_timeout");
    EXPECT_EQ(std::get<ClientRequestedServerTopologyEvent>(items[4]).value, EventValue(1500));
    const auto& reconnected = std::get<calls::api::dozova::WebSocketEvent>(items[5]);
    EXPECT_EQ(reconnected.name, "websocket_reconnected");
    EXPECT_EQ(reconnected.value, EventValue(1500));
    EXPECT_FALSE(reconnected.string_value);
    const auto& unknownEvent = std::get<calls::api::dozova::WebSocketEvent>(items[6]);
    EXPECT_EQ(unknownEvent.name, "websocket_timeout");
    EXPECT_EQ(unknownEvent.string_value, "broken pipe");
    EXPECT_EQ(std::get<calls::api::dozova::WebSocketEvent>(items[7]).name, "");

    // A connection state WebRTC does not have is a programming error: reported, nothing queued.
    metrics->onConnectionStateChanged(callStats(), static_cast<transport::ConnectionState>(6));
    EXPECT_EQ(log.count("CALLS_UNREACHABLE was reached"), 1U);
    EXPECT_EQ(metrics->pendingClientStats().size(), 8U);
}

TEST_F(SdkMetricsTest, EventWithoutConversationIsReportedAndStillQueued)
{
    DefaultLogCapture log;
    auto metrics = collector();
    metrics->onIceRestart(callStats(std::nullopt));
    EXPECT_EQ(log.texts(spdlog::level::critical).size(), 3U);
    ASSERT_EQ(metrics->pendingClientStats().size(), 1U);
    EXPECT_EQ(std::get<ClientTechEvent>(metrics->pendingClientStats()[0]).vcid, "");
}

TEST_F(SdkMetricsTest, PendingListsAreBoundedOldestFirst)
{
    DefaultLogCapture log;
    auto metrics = collector();
    for (std::size_t i = 0; i < SdkMetricsImpl::kMaxPendingItems + 3; ++i) {
        metrics->callUiAction(std::to_string(i));
    }
    const auto items = metrics->pendingExtData();
    ASSERT_EQ(items.size(), SdkMetricsImpl::kMaxPendingItems);
    EXPECT_EQ(items.front().custom->at("param"), "3");
    EXPECT_EQ(items.back().custom->at("param"), std::to_string(SdkMetricsImpl::kMaxPendingItems + 2));
    EXPECT_EQ(metrics->droppedItems(), 3U);
    EXPECT_TRUE(log.contains("external log pending list full"));
}

TEST_F(SdkMetricsTest, ReportFilesAreReadAtInitAndWrittenAtDestruction)
{
    {
        auto metrics = collector();
        metrics->init(api(1), "desktop-app", "b", "c", m_directory);
        metrics->callUiAction("press");
        metrics->onIceRestart(callStats());
        metrics->onCallFinish(callStats(), signaling::HangupReason::BUSY, "");
    }
    EXPECT_FALSE(fs::exists(m_directory / "statistics.json.tmp"));
    EXPECT_FALSE(fs::exists(m_directory / "metrics.json.tmp"));
    const auto statistics = readFile(m_directory / "statistics.json");
    EXPECT_NE(statistics.find("\"application\": \"desktop-app\""), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("\"press\""), std::string::npos);
    const auto kept = readFile(m_directory / "metrics.json");
    EXPECT_NE(kept.find("\"metric\": \"call_finish\""), std::string::npos) << kept;

    // Loaded again: statistics.json stays, metrics.json is consumed.
    writeFile(m_directory / "statistics.json", "\xEF\xBB\xBF" + statistics);
    auto again = collector();
    again->init(api(1), "desktop-app", "b", "c", m_directory);
    EXPECT_TRUE(fs::exists(m_directory / "statistics.json"));
    EXPECT_FALSE(fs::exists(m_directory / "metrics.json"));
    ASSERT_EQ(again->pendingExtData().size(), 1U);
    const auto events = again->pendingClientStats();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(std::get<ClientTechEvent>(events[0]).name, "ice_restart");
    EXPECT_EQ(std::get<CallFinishEvent>(events[1]).reason, "busy");
}

TEST_F(SdkMetricsTest, BadReportFilesAreLoggedAndSkipped)
{
    DefaultLogCapture log;
    writeFile(m_directory / "metrics.json", "{not json");
    writeFile(m_directory / "statistics.json", "");
    auto metrics = collector();
    metrics->init(api(1), "app", "", "", m_directory);
    EXPECT_TRUE(log.contains("On load client metrics: "));
    EXPECT_FALSE(fs::exists(m_directory / "metrics.json"));
    EXPECT_TRUE(metrics->pendingClientStats().empty());
    EXPECT_TRUE(fs::exists(m_directory / "statistics.json"));

    // A file beyond the size bound is not read whole.
    writeFile(m_directory / "metrics.json", std::string(SdkMetricsImpl::kMaxReportFileBytes + 1, ' '));
    auto large = collector();
    large->init(api(1), "app", "", "", m_directory);
    EXPECT_TRUE(log.contains("more than the"));
    EXPECT_FALSE(fs::exists(m_directory / "metrics.json"));
}

TEST_F(SdkMetricsTest, ReportFileIsWrittenWithinItsBound)
{
    DefaultLogCapture log;
    {
        auto metrics = collector();
        metrics->init(api(1), "app", "", "", m_directory);
        const std::string bulk(1500, 'x');
        for (std::size_t i = 0; i < SdkMetricsImpl::kMaxPendingItems; ++i) {
            metrics->callUiAction(std::to_string(i) + bulk);
        }
    }
    const auto text = readFile(m_directory / "statistics.json");
    EXPECT_LE(text.size(), SdkMetricsImpl::kMaxReportFileBytes);
    EXPECT_NE(text.find(std::to_string(SdkMetricsImpl::kMaxPendingItems - 1) + "xxx"), std::string::npos);
    EXPECT_EQ(text.find("\"0xxx"), std::string::npos);
    EXPECT_TRUE(log.contains("oldest items dropped to keep the file within"));
}

TEST_F(SdkMetricsTest, EventsReachTheServerAsBatches)
{
    TestTrust trust;
    StatsServer server(trust);
    auto metrics = collector();
    metrics->init(api(server.port()), "desktop-app", "", "", m_directory);
    metrics->onCallInit(callStats("conv-sent"), metrics::CallDirection::outgoing, false);
    metrics->callAddParticipant("participant-7");
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>());

    ASSERT_TRUE(eventually([&] { return server.postsWith("/api/voviv/clientStats", "conv-sent") == 1; }));
    ASSERT_TRUE(eventually([&] { return server.postsWith("/api/log/externalLog", "participant-7") == 1; }));
    const auto post = server.posts("/api/voviv/clientStats").front();
    EXPECT_EQ(post.method, "POST");
    EXPECT_NE(post.body.find("session_key=SESSION"), std::string::npos);
    EXPECT_NE(post.body.find("DESKTOP"), std::string::npos);
    EXPECT_EQ(metrics->sendInterval(), SdkMetricsImpl::kInitialSendInterval);

    // After the server time arrived, events carry the server's clock.
    metrics->onIceRestart(callStats());
    const auto stamped = std::get<ClientTechEvent>(metrics->pendingClientStats().back()).timestamp;
    EXPECT_GE(stamped, 1000000);
    EXPECT_LT(stamped, 1000000 + 60000);
}

TEST_F(SdkMetricsTest, FailedBatchesAreResentAfterRecovery)
{
    TestTrust trust;
    StatsServer server(trust);
    server.setFailing(true);
    auto metrics = collector();
    metrics->init(api(server.port()), "desktop-app", "", "", m_directory);
    metrics->onCallInit(callStats("conv-retried"), metrics::CallDirection::incoming, false);
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>());

    ASSERT_TRUE(eventually([&] { return server.postsWith("/api/voviv/clientStats", "conv-retried") >= 1; }));
    ASSERT_TRUE(eventually([&] { return metrics->pendingClientStats().size() == 1; }));
    EXPECT_GT(metrics->sendInterval(), SdkMetricsImpl::kInitialSendInterval);

    server.setFailing(false);
    metrics->onIceRestart(callStats("conv-later"));
    ASSERT_TRUE(eventually(
        [&] { return metrics->pendingClientStats().empty() && metrics->sendInterval() == SdkMetricsImpl::kInitialSendInterval; },
        40s));
    const auto posts = server.posts("/api/voviv/clientStats");
    const auto& last = posts.back().body;
    EXPECT_NE(last.find("conv-later"), std::string::npos);
    EXPECT_NE(last.find("conv-retried"), std::string::npos);
    EXPECT_GE(server.postsWith("/api/voviv/clientStats", "conv-retried"), 2U);
}

TEST_F(SdkMetricsTest, UnsentBatchesAreSavedAtDestructionAndReloaded)
{
    TestTrust trust;
    StatsServer server(trust);
    server.setFailing(true);
    {
        auto metrics = collector();
        metrics->init(api(server.port()), "desktop-app", "", "", m_directory);
        metrics->onCallInit(callStats("conv-kept"), metrics::CallDirection::join, false);
        metrics->callUiAction("kept-action");
        metrics->setCallAuthManager(std::make_shared<FixedAuthManager>());
        ASSERT_TRUE(eventually([&] { return server.postsWith("/api/log/externalLog", "kept-action") >= 1; }));
        ASSERT_TRUE(
            eventually([&] { return metrics->pendingExtData().size() == 1 && metrics->pendingClientStats().size() == 1; }));
    }
    EXPECT_NE(readFile(m_directory / "metrics.json").find("conv-kept"), std::string::npos);
    EXPECT_NE(readFile(m_directory / "statistics.json").find("kept-action"), std::string::npos);

    server.setFailing(false);
    auto metrics = collector();
    metrics->init(api(server.port()), "desktop-app", "", "", m_directory);
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>());
    ASSERT_TRUE(eventually([&] { return server.postsWith("/api/voviv/clientStats", "conv-kept") >= 2; }));
    ASSERT_TRUE(eventually([&] { return server.postsWith("/api/log/externalLog", "kept-action") >= 2; }));
}

TEST_F(SdkMetricsTest, SameAuthManagerChangesNothingAndAnotherOnlyResynchronises)
{
    DefaultLogCapture log;
    TestTrust trust;
    StatsServer server(trust);
    auto metrics = collector();
    metrics->init(api(server.port()), "desktop-app", "", "", m_directory);
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>("A"));
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>("A"));
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>("B"));
    EXPECT_EQ(log.count("run transmission: true"), 1U);
    EXPECT_EQ(log.count("run transmission: false"), 1U);
    ASSERT_TRUE(eventually([&] { return server.posts("/api/system/getInfo").size() == 2; }));
}

TEST_F(SdkMetricsTest, ApiCallAndEncoderChangeReports)
{
    auto metrics = collector();
    ApiCallMetric metric;
    metric.addMethod("/api/voviv/clientStats");
    metric.addMethod("/api/log/externalLog?session_key=secret");
    metric.addMethod("/x/y");
    metric.addMethod("/tail/api/");
    metric.addMethod("api/voviv/removeHistoryRecords");
    metric.setDnsDuration(1);
    metric.setTlsDuration(2);
    metric.addRequestDuration(3);
    metrics->onApiCall(callStats(), metric);
    ApiCallMetric emptyFirst;
    emptyFirst.addMethod("/api/");
    emptyFirst.addMethod("/api/voviv/x");
    metrics->onApiCall(callStats(), emptyFirst);
    metrics->onVideoEncoderChanged({"good", "H264", "VP8", "screen", 30, 0}, callStats());

    const auto items = metrics->pendingClientStats();
    ASSERT_EQ(items.size(), 3U);
    const auto& call = std::get<ApiCallEvent>(items[0]);
    EXPECT_EQ(call.name, "api_call");
    EXPECT_EQ(call.value, EventValue(6));
    // An empty short name after others still takes its separator.
    EXPECT_EQ(call.api_method, "voviv.clientStats,log.externalLog,x.y,,voviv.removeHistoryRecords");
    EXPECT_EQ(call.string_value,
              R"({"dnsDuration":1,"connectDuration":0,"proxyDuration":0,"tlsDuration":2,)"
              R"("requestDuration":3,"closeDuration":0,"isProxyConnection":false})");
    EXPECT_EQ(std::get<ApiCallEvent>(items[1]).api_method, "voviv.x");
    EXPECT_EQ(std::get<ApiCallEvent>(items[1]).value, EventValue(0));
    const auto& change = std::get<VideoEncoderChangedEvent>(items[2]);
    EXPECT_FALSE(change.value);
    EXPECT_EQ(change.string_value,
              R"({"network_quality":"good","codec_old":"H264","codec_new":"VP8","source":"screen","rtt":30,"loss":0})");
}

TEST_F(SdkMetricsTest, SupportedCodecsAndRawExternalLogItemsReachTheServer)
{
    TestTrust trust;
    StatsServer server(trust);
    auto metrics = collector();
    metrics->init(api(server.port()), "desktop-app", "", "", m_directory);
    metrics->setCallAuthManager(std::make_shared<FixedAuthManager>());
    for (const char* name : {"H264", "VP8", "VP9", "FAKE", "", "h264", "AV1"}) {
        metrics->onSupportedCodec({name, "hw", "impl", true, false});
    }
    ASSERT_TRUE(eventually([&] { return server.posts("/api/voviv/clientSupportedCodecs").size() == 1; }));
    const auto codecs = formDecoded(server.posts("/api/voviv/clientSupportedCodecs")[0].body);
    for (const char* mime : {"video/avc", "video/x-vnd.on2.vp8", "video/x-vnd.on2.vp9", "video/fake"}) {
        EXPECT_NE(codecs.find(std::string("\"mime_type\":\"") + mime + "\""), std::string::npos) << mime << " in " << codecs;
    }
    EXPECT_NE(codecs.find(R"("codec_name":"AV1","codec_hardware":"hw","codec_implementation":"impl","mime_type":"")"),
              std::string::npos)
        << codecs;

    auto sent = metrics->sendRawExternalLogItems({R"({"operation":"feedback","custom":{"stars":"5"}})"}, 77);
    ASSERT_EQ(sent.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
    EXPECT_EQ(sent.get(), (RawExternalLogItemTransmissionResult{77, RawExternalLogItemTransmissionResult::Status::Success}));
    EXPECT_EQ(server.postsWith("/api/log/externalLog", R"("operation":"feedback")"), 1U);

    server.setFailing(true);
    auto failed = metrics->sendRawExternalLogItems({}, 78);
    ASSERT_EQ(failed.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
    EXPECT_EQ(failed.get(), (RawExternalLogItemTransmissionResult{78, RawExternalLogItemTransmissionResult::Status::Failure}));
    EXPECT_ANY_THROW(metrics->sendRawExternalLogItems({"not json"}, 79));
}
