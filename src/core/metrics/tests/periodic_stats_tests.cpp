#include "core/metrics/eventual_processing.h"
#include "core/metrics/sdk_metrics.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using namespace std::chrono_literals;

RtpMediaStats callStats(std::optional<std::string> conversation = "conv-1",
                        signaling::Topology topology = signaling::Topology::SERVER)
{
    RtpMediaStats stats;
    stats.conversationStat.conversationId = std::move(conversation);
    stats.topology = topology;
    stats.network = NetworkStats{"1.2.3.4", "udp", "relay", "host", "10.0.0.1", "wifi", "turn", true};
    return stats;
}

CallStatData period(std::optional<std::int64_t> timeMs)
{
    CallStatData data;
    data.statTimeMs = timeMs;
    return data;
}

class PeriodicStatsTest : public testing::Test {
protected:
    // Runs one period and returns its periodic item, or nothing when none was queued.
    std::optional<ClientStatsPeriodical> registerPeriod(const CallStatData& previous, CallStatData& current, bool simulcast = false,
                                                        const RtpMediaStats& stats = callStats())
    {
        const auto before = m_metrics->pendingClientStats().size();
        m_metrics->registerCallStat(stats, previous, current, m_hub, simulcast);
        const auto items = m_metrics->pendingClientStats();
        if (items.size() == before) {
            return std::nullopt;
        }
        return std::get<ClientStatsPeriodical>(items.at(before));
    }

    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(1);
    std::shared_ptr<SdkMetricsImpl> m_metrics = std::static_pointer_cast<SdkMetricsImpl>(createSdkMetrics(m_contexts));
    metrics::Manager m_hub;
};

} // namespace

TEST_F(PeriodicStatsTest, EmptyFirstPeriodStillReportsItsFrame)
{
    auto current = period(5'000);
    const auto item = registerPeriod(period(3'000), current);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->stat_time_delta, 2'000);
    EXPECT_EQ(item->call_topology, "S");
    EXPECT_EQ(item->vcid, "conv-1");
    EXPECT_EQ(item->remote_address, "1.2.3.4");
    EXPECT_EQ(item->ss_freeze_count, 0U);
    EXPECT_FALSE(item->ss_total_freezes_duration);
    EXPECT_EQ(item->cpu_hardware_concurrency, std::max(1U, std::thread::hardware_concurrency()));
    EXPECT_GT(item->timestamp, 0);
    // The record's own default CPU figure; nothing else was measured.
    EXPECT_EQ(item->cpu_usage_percent_total, 0U);
    EXPECT_FALSE(item->br_transmit);
    EXPECT_FALSE(item->freeze_count);
    EXPECT_FALSE(item->jitter_audio);
    EXPECT_FALSE(item->rtt);
    EXPECT_FALSE(item->is_simulcast);

    auto direct = period(5'000);
    EXPECT_EQ(registerPeriod(period(3'000), direct, false, callStats("c", signaling::Topology::DIRECT))->call_topology, "D");
    auto backwards = period(1'000);
    EXPECT_EQ(registerPeriod(period(3'000), backwards)->stat_time_delta, 0);
}

TEST_F(PeriodicStatsTest, FirstPeriodCountsRunningTotalsWithoutBitrates)
{
    auto current = period(1'000);
    current.outboundAudio["OA"] = {.bytesSent = 4'000, .retransmittedBytesSent = 100, .packetsSent = 100, .remotePacketsLost = 5};
    current.outboundVideo["OV"] = {.bytesSent = 50'000, .packetsSent = 200, .nackCount = 3, .framesEncoded = 30};
    current.inboundAudio["IA"] = {.totalSamplesReceived = 48'000, .concealedSamples = 480, .concealmentEvents = 4,
                                  .packetsReceived = 90, .packetsLost = 10, .jitter = 0.012};
    const auto item = registerPeriod(period(0), current, true);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->audio_bytes_sent, 4'000U);
    EXPECT_EQ(item->audio_loss, 5U);
    EXPECT_EQ(item->nack_received, 3U);
    EXPECT_EQ(item->frames_encoded, 30U);
    EXPECT_EQ(item->is_simulcast, true);
    EXPECT_EQ(item->jitter_audio, 12U);
    EXPECT_EQ(item->in_audio_loss, 10U);
    EXPECT_DOUBLE_EQ(*item->concealed_audio_samples, 10.0); // per mille
    EXPECT_DOUBLE_EQ(*item->concealment_audio_avg_size, 120.0);
    EXPECT_FALSE(item->br_transmit);
    EXPECT_FALSE(item->br_encode);
    EXPECT_FALSE(item->br_retransmit);
}

TEST_F(PeriodicStatsTest, DeltasRatesAveragesAndCaps)
{
    auto previous = period(10'000);
    previous.outboundAudio["OA"] = {.bytesSent = 1'000, .retransmittedBytesSent = 0, .packetsSent = 100, .remotePacketsLost = 2};
    previous.outboundVideo["OV1"] = {.bytesSent = 10'000, .retransmittedBytesSent = 1'000, .packetsSent = 100, .nackCount = 5,
                                     .pliCount = 1, .framesEncoded = 100, .remotePacketsLost = 1};
    previous.outboundVideo["OV2"] = {.bytesSent = 0, .packetsSent = 50, .nackCount = 0, .framesEncoded = 0};
    previous.inboundVideo["IV"] = {.packetsReceived = 1'000, .packetsLost = 10, .nackCount = 2, .framesDropped = 1};
    previous.inboundAudio["IA1"] = {.totalSamplesReceived = 48'000};

    auto current = period(12'000);
    current.outboundAudio["OA"] = {.bytesSent = 26'000, .retransmittedBytesSent = 2'560, .packetsSent = 200, .remotePacketsLost = 12};
    current.outboundVideo["OV1"] = {.bytesSent = 266'000, .retransmittedBytesSent = 33'000, .packetsSent = 300, .nackCount = 20'005,
                                    .pliCount = 4, .framesEncoded = 160, .remotePacketsLost = 21};
    // A stream whose counter went back adds nothing negative.
    current.outboundVideo["OV2"] = {.bytesSent = 0, .packetsSent = 40, .nackCount = 0, .framesEncoded = 0};
    current.inboundVideo["IV"] = {.packetsReceived = 1'180, .packetsLost = 30, .nackCount = 7, .framesDropped = 4, .framesDecoded = 4,
                                  .jitter = 0.020, .totalSquaredInterFrameDelay = 0.02, .totalInterFrameDelay = 0.2};
    current.inboundVideo["IV2"] = {.framesDecoded = 0, .jitter = 0.031};
    current.inboundAudio["IA1"] = {.insertedSamplesForDeceleration = 96, .totalSamplesReceived = 96'000, .jitter = 0.010};
    current.inboundAudio["IA2"] = {.insertedSamplesForDeceleration = 0, .totalSamplesReceived = 48'000, .jitter = 0.015};

    const auto item = registerPeriod(previous, current, false);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->stat_time_delta, 2'000);
    EXPECT_EQ(item->audio_bytes_sent, 25'000U);
    // 25,000 B in 2 s: 100,000 bit/s / 1024 = 97; video 256,000 B: 1,024,000 bit/s / 1024 = 1000.
    EXPECT_EQ(item->br_transmit, 97U + 1'000U);
    // Retransmitted: audio 2,560 B -> 10, video 32,000 B -> 125.
    EXPECT_EQ(item->br_retransmit, 10U + 125U);
    EXPECT_EQ(item->br_encode, 1'000U - 125U);
    EXPECT_EQ(item->audio_loss, 10U);
    // 20 of 200 sent packets reported lost; OV2 sent fewer than before and counts as 0.
    EXPECT_EQ(item->video_loss, 10U);
    EXPECT_EQ(item->nack_received, 10'000U);
    EXPECT_EQ(item->pli_received, 3U);
    EXPECT_EQ(item->fir_received, 0U);
    EXPECT_EQ(item->frames_encoded, 60U);
    EXPECT_FALSE(item->is_simulcast);
    EXPECT_EQ(item->nack_sent, 5U);
    EXPECT_EQ(item->frames_dropped, 3U);
    EXPECT_EQ(item->in_video_loss, 10U); // 20 lost of 200
    EXPECT_EQ(item->jitter_video, (20U + 31U) / 2);
    EXPECT_EQ(item->jitter_audio, (10U + 15U) / 2);
    // Only IV decoded frames: (0.02 - 0.2² / 4) / 4 s², scaled by 10^7.
    EXPECT_NEAR(*item->interframe_delay_variance, 25'000.0, 1e-3);
    // IA1: 96 of 48,000 new samples = 2 per mille; IA2 counts from 0: 0 per mille; averaged.
    EXPECT_DOUBLE_EQ(*item->inserted_audio_samples_for_deceleration, 1.0);
    EXPECT_FALSE(item->concealment_audio_avg_size);
}

TEST_F(PeriodicStatsTest, VideoSendRateIsCappedAndSimulcastNeedsEncodedFrames)
{
    auto previous = period(0);
    previous.outboundVideo["OV"] = {.bytesSent = 0};
    auto current = period(1'000);
    current.outboundVideo["OV"] = {.bytesSent = 200'000'000, .framesEncoded = 0};
    const auto item = registerPeriod(previous, current, true);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->br_transmit, 1'000'000U);
    EXPECT_EQ(item->br_encode, 1'000'000U);
    EXPECT_FALSE(item->frames_encoded);
    EXPECT_FALSE(item->is_simulcast);
}

TEST_F(PeriodicStatsTest, StalledVideoIsOneFreezeFromItsLastPacketToTheResumingSample)
{
    const auto sample = [](std::int64_t timeMs, std::int32_t framesReceived, std::int64_t lastPacketMs, std::uint32_t engineFreezes,
                           double engineFreezeMs) {
        auto data = period(timeMs);
        InboundVideoStreamStat video;
        video.freeze = VideoFreezeStat{.framesReceived = framesReceived,
                                       .lastPacketReceivedTimestamp = lastPacketMs * 1000,
                                       .freezeCount = engineFreezes,
                                       .totalFreezesDuration = engineFreezeMs,
                                       .timestamp = timeMs * 1000};
        data.inboundVideo["IV"] = video;
        return data;
    };
    auto previous = sample(1'000, 100, 990, 0, 0);
    struct Step {
        CallStatData current;
        std::optional<std::uint32_t> freezes;
        std::optional<std::uint32_t> durationMs;
        std::optional<std::int64_t> stallStartUs;
    };
    std::vector<Step> steps;
    steps.push_back({sample(2'000, 130, 1'990, 0, 0), 0U, std::nullopt, std::nullopt});
    steps.push_back({sample(3'000, 130, 2'100, 0, 0), 0U, std::nullopt, 2'100'000});
    steps.push_back({sample(4'000, 130, 2'100, 0, 0), 0U, std::nullopt, 2'100'000});
    steps.push_back({sample(5'000, 130, 2'100, 1, 250.7), 0U, std::nullopt, 2'100'000});
    // Frames resume: our freeze (2.1 s to 6 s) plus the engine's own, which grew by one.
    steps.push_back({sample(6'000, 150, 5'990, 2, 1'250.9), 2U, 3'900U + 1'000U, std::nullopt});
    steps.push_back({sample(7'000, 180, 6'990, 2, 1'250.9), 0U, std::nullopt, std::nullopt});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto& step = steps[i];
        const auto item = registerPeriod(previous, step.current);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->freeze_count, step.freezes) << "period " << i;
        EXPECT_EQ(item->total_freezes_duration, step.durationMs) << "period " << i;
        EXPECT_EQ(step.current.inboundVideo.at("IV").freeze->stallStartUs, step.stallStartUs) << "period " << i;
        previous = std::move(step.current);
    }
}

TEST_F(PeriodicStatsTest, ScreencastFreezesNeedAFullHistory)
{
    struct Case {
        std::size_t carried;
        std::chrono::milliseconds spacing;
        std::chrono::milliseconds gap;
        std::uint32_t freezes;
        std::optional<std::uint32_t> durationMs;
    };
    const Case cases[] = {
        {30, 40ms, 200ms, 1, 200U},               // threshold max(120, 190)
        {30, 100ms, 290ms, 0, std::nullopt},      // threshold max(300, 250)
        {29, 40ms, 2'000ms, 0, std::nullopt},     // too little history to judge
    };
    for (const auto& c : cases) {
        auto current = period(2'000);
        auto& times = current.timePointQueues[7];
        std::chrono::steady_clock::time_point at(10s);
        for (std::size_t i = 0; i < c.carried; ++i, at += c.spacing) {
            times.frames.push_back(at);
        }
        times.frames.push_back(at - c.spacing + c.gap);
        times.carriedOver = c.carried;
        const auto item = registerPeriod(period(1'000), current);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->ss_freeze_count, c.freezes) << c.carried << " carried, " << c.gap.count() << " ms gap";
        EXPECT_EQ(item->ss_total_freezes_duration, c.durationMs) << c.carried << " carried, " << c.gap.count() << " ms gap";
    }
}

TEST_F(PeriodicStatsTest, UsageLevelsScoresAndRoundTripAreCopied)
{
    auto current = period(2'000);
    current.performanceMetrics = CallPerformanceMetrics{.cpuScorePeak = 80,
                                                        .cpuScoreAvg = 40,
                                                        .memoryUsageMbPeak = 900,
                                                        .participantsPeak = 4,
                                                        .gpuUsageAvg = 7,
                                                        .activeFeatures = std::vector<std::string>{"blur", "denoise"}};
    current.cpuUsage = 33;
    current.outboundAudioLevel = 61;
    current.outboundAudioQuality = std::vector<std::int32_t>{350, 410};
    current.inboundAudioQuality = std::vector<std::int32_t>{290};
    current.networkPath = ConnectionPath{.rttMs = 48};
    const auto item = registerPeriod(period(1'000), current);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->cpu_score_max, 80U);
    EXPECT_EQ(item->cpu_score_avg, 40U);
    EXPECT_EQ(item->memory_usage_mb_max, 900U);
    EXPECT_FALSE(item->memory_usage_mb_avg);
    EXPECT_EQ(item->participants_max, 4U);
    EXPECT_FALSE(item->gpu_usage_max);
    EXPECT_EQ(item->gpu_usage_avg, 7);
    EXPECT_FALSE(item->gpu_score_max);
    EXPECT_EQ(item->active_features, (std::vector<std::string>{"blur", "denoise"}));
    EXPECT_EQ(item->cpu_usage_percent_total, 33U);
    EXPECT_EQ(item->audio_level, 61U);
    EXPECT_EQ(item->nisqa_mic, (std::vector<std::uint32_t>{350, 410}));
    EXPECT_EQ(item->nisqa_spk, (std::vector<std::uint32_t>{290}));
    EXPECT_EQ(item->rtt, 48U);

    // A selected path without a round trip clears it.
    current.networkPath = ConnectionPath{};
    EXPECT_FALSE(registerPeriod(period(1'000), current)->rtt);
}

TEST_F(PeriodicStatsTest, EventualMetricsRunAfterThePeriodUnlessTheConversationIsUnknown)
{
    DefaultLogCapture log;
    m_hub.addEventWithExtra(metrics::FlatEvent::CALL_STARTING,
                            metrics::CallStartingExtraData{metrics::CallDirection::outgoing, metrics::CallDirection::outgoing, false});
    m_hub.addEvent(metrics::FlatEvent::CALL_INIT);
    m_hub.addEvent(metrics::FlatEvent::CONVERSATION_CONNECTED);

    auto current = period(2'000);
    EXPECT_FALSE(registerPeriod(period(1'000), current, false, callStats(std::nullopt)));
    EXPECT_TRUE(log.contains("SdkMetricsImpl::registerCallStat(): conversation Id must exist"));
    EXPECT_TRUE(m_metrics->pendingClientStats().empty());

    // Without times the period still goes out, with no bitrates.
    auto untimed = period(std::nullopt);
    untimed.outboundAudio["OA"] = {.bytesSent = 5'000};
    CallStatData previous = period(std::nullopt);
    previous.outboundAudio["OA"] = {.bytesSent = 1'000};
    const auto item = registerPeriod(previous, untimed);
    ASSERT_TRUE(item);
    EXPECT_TRUE(log.contains("(newStatData.statTimeMs)"));
    EXPECT_TRUE(log.contains("(statData.statTimeMs)"));
    EXPECT_EQ(item->stat_time_delta, 0);
    EXPECT_EQ(item->audio_bytes_sent, 4'000U);
    EXPECT_FALSE(item->br_transmit);

    const auto items = m_metrics->pendingClientStats();
    ASSERT_GE(items.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<ClientStatsPeriodical>(items[0]));
    EXPECT_TRUE(std::any_of(items.begin() + 1, items.end(), [](const ClientStatsDataItem& item) {
        const auto* tech = std::get_if<ClientTechEvent>(&item);
        return tech && tech->name == "signaling_connected";
    }));
}
