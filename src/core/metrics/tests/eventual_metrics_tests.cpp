#include "core/metrics/eventual_metrics.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using namespace calls;
using namespace calls::metrics;
using namespace calls::api::dozova;
using namespace std::chrono_literals;

namespace {

RtpMediaStats stats(std::optional<std::string> conversation, signaling::Topology topology = signaling::Topology::SERVER)
{
    RtpMediaStats value;
    value.conversationStat.conversationId = std::move(conversation);
    value.topology = topology;
    return value;
}

const auto kStart = std::chrono::steady_clock::time_point(100s);

FlatEntry entry(FlatEvent event, std::chrono::nanoseconds at, std::optional<ExtraData> extra = std::nullopt)
{
    return FlatEntry{kStart + at, 0, event, std::move(extra)};
}

class EventualMetricsTest : public testing::Test {
protected:
    std::shared_ptr<SdkMetricsImpl> m_collector = std::static_pointer_cast<SdkMetricsImpl>(
        createSdkMetrics(std::make_shared<foundation::execution::ExecutionContextManager<>>(1)));
};

} // namespace

TEST(EventualMetricsUtilities, HeldStatisticsAreTheFirstThatIdentifyTheConversation)
{
    std::optional<RtpMediaStats> held;
    EXPECT_FALSE(updateRtpMediaStats(held, stats(std::nullopt)));
    EXPECT_TRUE(held);
    EXPECT_TRUE(updateRtpMediaStats(held, stats("first")));
    EXPECT_TRUE(updateRtpMediaStats(held, stats("second")));
    EXPECT_EQ(held->conversationStat.conversationId, "first");
}

TEST(EventualMetricsUtilities, TopologyComesOnlyFromItsExtraData)
{
    DefaultLogCapture log;
    EXPECT_EQ(extractTopology(entry(FlatEvent::TOPOLOGY_CHANGED, 0s, TopologyExtraData{signaling::Topology::SERVER})),
              signaling::Topology::SERVER);
    EXPECT_FALSE(extractTopology(entry(FlatEvent::TOPOLOGY_CHANGED, 0s)));
    EXPECT_FALSE(extractTopology(entry(FlatEvent::TOPOLOGY_CHANGED, 0s, CallStartingExtraData{})));
    EXPECT_TRUE(log.contains("TOPOLOGY_CHANGED event must have its actual value"));
    EXPECT_TRUE(log.contains("expected TopologyExtraData"));
}

TEST(EventualMetricsUtilities, ConnectionStatesKeepTheirNumber)
{
    using PC = webrtc::PeerConnectionInterface::PeerConnectionState;
    const std::pair<PC, transport::ConnectionState> cases[] = {
        {PC::kNew, transport::ConnectionState::New},
        {PC::kConnecting, transport::ConnectionState::Connecting},
        {PC::kConnected, transport::ConnectionState::Connected},
        {PC::kDisconnected, transport::ConnectionState::Disconnected},
        {PC::kFailed, transport::ConnectionState::Failed},
        {PC::kClosed, transport::ConnectionState::Closed},
    };
    for (const auto& [webrtcState, state] : cases) {
        EXPECT_EQ(toCallsConnectionState(webrtcState), state);
    }
    DefaultLogCapture log;
    EXPECT_FALSE(toCallsConnectionState(static_cast<PC>(6)));
    EXPECT_TRUE(log.contains("CALLS_UNREACHABLE was reached"));
}

TEST_F(EventualMetricsTest, CallInitIsReportedOnceFromTheFirstIdentifyingStatistics)
{
    CallInitMetric metric(m_collector);
    metric.receiveRtpMediaStats(stats("early")); // not armed yet
    metric.receiveFlatEntry(entry(FlatEvent::CALL_STARTING, 0s), std::nullopt);
    metric.receiveFlatEntry(
        entry(FlatEvent::CALL_STARTING, 0s, CallStartingExtraData{CallDirection::join, CallDirection::incoming, false}),
        std::nullopt);
    metric.receiveFlatEntry(
        entry(FlatEvent::CALL_STARTING, 1s, CallStartingExtraData{CallDirection::join, CallDirection::outgoing, true}),
        std::nullopt);
    metric.receiveRtpMediaStats(stats(std::nullopt));
    EXPECT_TRUE(m_collector->pendingClientStats().empty());
    metric.receiveRtpMediaStats(stats("conv-a"));
    metric.receiveRtpMediaStats(stats("conv-b"));
    const auto items = m_collector->pendingClientStats();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(std::get<CallInitEvent>(items[0]).source, "incoming");
    EXPECT_EQ(std::get<CallInitEvent>(items[0]).vcid, "conv-a");
}

TEST_F(EventualMetricsTest, FirstMediaSentUsesTheStatisticsOfItsEvent)
{
    FirstMediaSentMetric metric(m_collector);
    metric.receiveFlatEntry(entry(FlatEvent::FIRST_MEDIA_SENT, 0s), stats("at-event"));
    metric.receiveRtpMediaStats(stats("later"));
    const auto items = m_collector->pendingClientStats();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(std::get<ClientTechEvent>(items[0]).name, "first_media_sent");
    EXPECT_EQ(std::get<ClientTechEvent>(items[0]).vcid, "at-event");
}

TEST_F(EventualMetricsTest, GoneCollectorIsWarnedOnce)
{
    DefaultLogCapture log;
    std::weak_ptr<SdkMetrics> gone;
    {
        auto collector = createSdkMetrics(std::make_shared<foundation::execution::ExecutionContextManager<>>(1));
        gone = collector;
    }
    FirstMediaSentMetric metric(gone);
    metric.receiveFlatEntry(entry(FlatEvent::FIRST_MEDIA_SENT, 0s), std::nullopt);
    metric.receiveRtpMediaStats(stats("c"));
    metric.receiveRtpMediaStats(stats("c"));
    EXPECT_EQ(log.count("First media sent metric: skipped due to internal error"), 1U);
}

TEST_F(EventualMetricsTest, FirstMediaReceivedClassifiesTheCall)
{
    using E = FlatEvent;
    struct Case {
        const char* name;
        signaling::Topology topology;
        std::optional<RtpMediaStats> startStats; // the hub's statistics at CALL_STARTED
        std::vector<FlatEntry> entries;
        std::optional<std::pair<std::int32_t, std::string>> report;
    };
    const auto direct = signaling::Topology::DIRECT;
    const auto server = signaling::Topology::SERVER;
    const std::vector<Case> cases{
        {"direct outgoing",
         direct,
         std::nullopt,
         {entry(E::CALL_STARTED, 0ms, CallDirection::outgoing), entry(E::FIRST_AUDIO_RECEIVED, 250ms)},
         std::pair{250, "direct_outgoing"}},
        {"direct without start",
         direct,
         std::nullopt,
         {entry(E::REMOTE_PARTICIPANT_PRESENT, 100ms), entry(E::FIRST_AUDIO_RECEIVED, 400ms)},
         std::pair{300, "direct_join"}},
        {"server join from connection",
         server,
         std::nullopt,
         {entry(E::CALL_STARTED, 0ms, CallDirection::join), entry(E::CONVERSATION_CONNECTED, 50ms),
          entry(E::FIRST_AUDIO_RECEIVED, 1050ms)},
         std::pair{1000, "server_join_server"}},
        {"server join without connection",
         server,
         std::nullopt,
         {entry(E::CALL_STARTED, 0ms, CallDirection::join), entry(E::FIRST_AUDIO_RECEIVED, 10ms)},
         std::nullopt},
        {"topology changed",
         server,
         stats("c", direct),
         {entry(E::CALL_STARTED, 0ms, CallDirection::join), entry(E::FIRST_AUDIO_RECEIVED, 70ms)},
         std::pair{70, "server_change_topology"}},
        {"server outgoing",
         server,
         std::nullopt,
         {entry(E::CALL_STARTED, 0ms, CallDirection::outgoing), entry(E::FIRST_AUDIO_RECEIVED, 1999999ns)},
         std::pair{1, "server_incoming"}},
        {"later start restarts",
         direct,
         std::nullopt,
         {entry(E::CALL_STARTED, 0ms, CallDirection::incoming), entry(E::CALL_STARTED, 100ms, CallDirection::incoming),
          entry(E::FIRST_AUDIO_RECEIVED, 160ms)},
         std::pair{60, "direct_incoming"}},
        {"all three steps",
         server,
         std::nullopt,
         {entry(E::FIRST_AUDIO_RECEIVED, 0ms), entry(E::CONVERSATION_CONNECTED, 10ms), entry(E::REMOTE_PARTICIPANT_PRESENT, 20ms),
          entry(E::FIRST_AUDIO_RECEIVED, 40ms)},
         std::pair{30, "server_join_server"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto collector = std::static_pointer_cast<SdkMetricsImpl>(
            createSdkMetrics(std::make_shared<foundation::execution::ExecutionContextManager<>>(1)));
        FirstMediaReceivedMetric metric(collector);
        for (const auto& e : c.entries) {
            metric.receiveFlatEntry(e, e.event == E::CALL_STARTED ? c.startStats : std::optional<RtpMediaStats>());
        }
        metric.receiveRtpMediaStats(stats("conv", c.topology));
        metric.receiveRtpMediaStats(stats("conv", c.topology));
        const auto items = collector->pendingClientStats();
        if (!c.report) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1U);
        const auto& event = std::get<FirstMediaReceivedEvent>(items[0]);
        EXPECT_EQ(event.value, EventValue(c.report->first));
        EXPECT_EQ(event.call_type, c.report->second);
    }
}

TEST_F(EventualMetricsTest, RelaySwitchIsReportedWithTheLatestValuesOnceTheConversationIsKnown)
{
    SwitchP2pRelayMetric metric(m_collector);
    metric.receiveFlatEntry(entry(FlatEvent::SWITCH_TO_P2P_RELAY, 0s, SwitchToP2PRelayExtraData{300, 2}), std::nullopt);
    metric.receiveFlatEntry(entry(FlatEvent::SWITCH_TO_P2P_RELAY, 1s, SwitchToP2PRelayExtraData{400, 5}), std::nullopt);
    metric.receiveRtpMediaStats(stats(std::nullopt));
    EXPECT_TRUE(m_collector->pendingClientStats().empty());
    metric.receiveRtpMediaStats(stats("conv"));
    metric.receiveRtpMediaStats(stats("conv"));
    const auto items = m_collector->pendingClientStats();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(std::get<ClientRequestedP2PRelayEvent>(items[0]).string_value, "rtt_400_5");
}

TEST_F(EventualMetricsTest, EncoderChangesAreReportedInOrderWithTheirOwnStatistics)
{
    DefaultLogCapture log;
    VideoEncoderChangedMetric metric(m_collector);
    for (const char* conversation : {"c1", "c2", "c3"}) {
        metric.receiveFlatEntry(
            entry(FlatEvent::VIDEO_ENCODER_CHANGED, 0s, VideoEncoderChangedData{"bad", "VP8", "H264", "camera", 120, 4}),
            stats(conversation));
    }
    metric.receiveFlatEntry(entry(FlatEvent::VIDEO_ENCODER_CHANGED, 0s, VideoEncoderChangedData{}), std::nullopt);
    metric.receiveFlatEntry(entry(FlatEvent::VIDEO_ENCODER_CHANGED, 0s, std::string("text")), stats("c4"));
    metric.receiveFlatEntry(entry(FlatEvent::VIDEO_ENCODER_CHANGED, 0s), stats("c5"));
    EXPECT_TRUE(log.contains("error Video encoder changed metrics: rtp media stats must be provided"));
    EXPECT_TRUE(log.contains("Video encoder changed metrics: invalid encoder info format"));
    EXPECT_TRUE(log.contains("Video encoder changed metrics: encoder data was not provided"));

    metric.receiveRtpMediaStats(stats("later"));
    metric.receiveRtpMediaStats(stats("later"));
    const auto items = m_collector->pendingClientStats();
    ASSERT_EQ(items.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& event = std::get<VideoEncoderChangedEvent>(items[i]);
        EXPECT_EQ(event.vcid, "c" + std::to_string(i + 1));
        EXPECT_EQ(event.name, "video_encoder_changed_by_network_adapter");
        EXPECT_FALSE(event.value);
        EXPECT_EQ(event.string_value,
                  R"({"network_quality":"bad","codec_old":"VP8","codec_new":"H264","source":"camera","rtt":120,"loss":4})");
    }
}
