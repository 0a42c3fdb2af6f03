// The call statistics record, the network path digest and the per-stream events, from hand-made
// reports.

#include "core/transport/webrtc_statistics.h"
#include "test_support/default_log_capture.h"

#include <api/stats/rtc_stats_report.h>
#include <api/stats/rtcstats_objects.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using namespace calls;

constexpr std::int64_t kNowUs = 1'700'000'000'000'000;

template <class Stats>
Stats& add(const rtc::scoped_refptr<webrtc::RTCStatsReport>& report, const std::string& id, std::int64_t timestampUs = kNowUs)
{
    auto stats = std::make_unique<Stats>(id, timestampUs);
    auto& ref = *stats;
    report->AddStats(std::move(stats));
    return ref;
}

webrtc::RTCInboundRTPStreamStats& fullInboundAudio(const rtc::scoped_refptr<webrtc::RTCStatsReport>& report,
                                                   const std::string& id, bool withJitter = true)
{
    auto& stat = add<webrtc::RTCInboundRTPStreamStats>(report, id);
    stat.kind = "audio";
    if (withJitter)
        stat.jitter = 0.02;
    stat.inserted_samples_for_deceleration = 1;
    stat.removed_samples_for_acceleration = 2;
    stat.total_samples_received = 3;
    stat.concealed_samples = 4;
    stat.silent_concealed_samples = 5;
    stat.concealment_events = 6;
    stat.packets_received = 7;
    stat.packets_lost = -8;
    return stat;
}

// A transport that selects a nominated, succeeded pair between two candidates.
void addPath(const rtc::scoped_refptr<webrtc::RTCStatsReport>& report, const std::string& state = "succeeded",
             bool nominated = true)
{
    auto& pair = add<webrtc::RTCIceCandidatePairStats>(report, "CP1");
    pair.nominated = nominated;
    pair.state = state;
    pair.local_candidate_id = "L1";
    pair.remote_candidate_id = "R1";
    pair.current_round_trip_time = 0.0456;
    auto& transport = add<webrtc::RTCTransportStats>(report, "T1");
    transport.selected_candidate_pair_id = "CP1";
    auto& local = add<webrtc::RTCLocalIceCandidateStats>(report, "L1");
    local.address = "127.0.0.1";
    local.protocol = "udp";
    local.candidate_type = "host";
    auto& remote = add<webrtc::RTCRemoteIceCandidateStats>(report, "R1");
    remote.address = "127.0.0.2";
    remote.candidate_type = "srflx";
}

TEST(WebrtcStatisticsTest, AnEmptyReportGivesOnlyTheTime)
{
    const auto report = webrtc::RTCStatsReport::Create(kNowUs + 500);
    const auto data = getWebrtcStatistics(report, std::nullopt);
    EXPECT_TRUE(data.inboundAudio.empty());
    EXPECT_TRUE(data.outboundAudio.empty());
    EXPECT_TRUE(data.inboundVideo.empty());
    EXPECT_TRUE(data.outboundVideo.empty());
    EXPECT_FALSE(data.networkPath);
    EXPECT_EQ(data.statTimeMs, kNowUs / 1000 + 1);
    EXPECT_EQ(data.cpuUsage, 0);
    EXPECT_EQ(getWebrtcStatistics(webrtc::RTCStatsReport::Create(kNowUs + 499), std::nullopt).statTimeMs, kNowUs / 1000);
}

TEST(WebrtcStatisticsTest, AnInfiniteReportTimeIsReplacedByTheWallClock)
{
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto data = getWebrtcStatistics(webrtc::RTCStatsReport::Create(webrtc::Timestamp::PlusInfinity()), std::nullopt);
    ASSERT_TRUE(data.statTimeMs);
    EXPECT_GE(*data.statTimeMs, before);
}

TEST(WebrtcStatisticsTest, InboundStreamsAreSplitByKindAndMissingMembersReadZero)
{
    DefaultLogCapture log;
    const auto report = webrtc::RTCStatsReport::Create(kNowUs);
    fullInboundAudio(report, "IA1");
    fullInboundAudio(report, "IA2", false);
    add<webrtc::RTCInboundRTPStreamStats>(report, "IX").kind = "screen";
    add<webrtc::RTCInboundRTPStreamStats>(report, "INOKIND");
    auto& video = add<webrtc::RTCInboundRTPStreamStats>(report, "IV1");
    video.kind = "video";
    video.frames_received = 1;
    video.last_packet_received_timestamp = 1234.9;
    video.total_freezes_duration = 0.25;
    video.freeze_count = 3;
    auto& noFreeze = add<webrtc::RTCInboundRTPStreamStats>(report, "IV2");
    noFreeze.kind = "video";
    noFreeze.frames_received = 0;

    const auto data = getWebrtcStatistics(report, std::nullopt);
    ASSERT_EQ(data.inboundAudio.size(), 2u);
    const auto& audio = data.inboundAudio.at("IA1");
    EXPECT_EQ(audio.insertedSamplesForDeceleration, 1u);
    EXPECT_EQ(audio.concealmentEvents, 6u);
    EXPECT_EQ(audio.packetsReceived, 7u);
    EXPECT_EQ(audio.packetsLost, -8);
    EXPECT_DOUBLE_EQ(audio.jitter, 0.02);
    EXPECT_DOUBLE_EQ(data.inboundAudio.at("IA2").jitter, 0.0);
    ASSERT_EQ(data.inboundVideo.size(), 2u);
    const auto& freeze = data.inboundVideo.at("IV1").freeze;
    ASSERT_TRUE(freeze);
    EXPECT_EQ(freeze->lastPacketReceivedTimestamp, 1234000);
    EXPECT_DOUBLE_EQ(freeze->totalFreezesDuration, 250.0);
    EXPECT_EQ(freeze->freezeCount, 3u);
    EXPECT_EQ(freeze->timestamp, kNowUs);
    EXPECT_FALSE(data.inboundVideo.at("IV2").freeze);

    EXPECT_EQ(log.count("stat->jitter.is_defined()"), 1u + 2u); // IA2 and both video streams
    EXPECT_EQ(log.count("stat->kind.is_defined()"), 1u);
}

TEST(WebrtcStatisticsTest, OutboundStreamsCarryTheLastRemoteLossAndTheSendersFrames)
{
    DefaultLogCapture log;
    const auto report = webrtc::RTCStatsReport::Create(kNowUs);
    for (const auto& [id, lost] : {std::pair{"RIA1", 5}, std::pair{"RIA2", 7}}) {
        auto& remote = add<webrtc::RTCRemoteInboundRtpStreamStats>(report, id);
        remote.kind = "audio";
        remote.packets_lost = lost;
    }
    auto& audio = add<webrtc::RTCOutboundRTPStreamStats>(report, "OA1");
    audio.kind = "audio";
    audio.bytes_sent = 100;
    audio.packets_sent = 10;
    for (const auto& [id, ssrc] : {std::pair{"OV1", 1111u}, std::pair{"OV2", 2222u}}) {
        auto& video = add<webrtc::RTCOutboundRTPStreamStats>(report, id);
        video.kind = "video";
        video.ssrc = ssrc;
        video.frames_encoded = 30;
        video.nack_count = 1;
        video.pli_count = 2;
        video.fir_count = 3;
    }
    const auto withSender = getWebrtcStatistics(report, 1111u);
    EXPECT_EQ(withSender.outboundAudio.at("OA1").remotePacketsLost, 7);
    EXPECT_EQ(withSender.outboundAudio.at("OA1").bytesSent, 100u);
    EXPECT_EQ(withSender.outboundVideo.at("OV1").framesEncoded, 30u);
    EXPECT_EQ(withSender.outboundVideo.at("OV2").framesEncoded, 0u);
    EXPECT_EQ(withSender.outboundVideo.at("OV2").firCount, 3u);
    const auto withoutSender = getWebrtcStatistics(report, std::nullopt);
    EXPECT_EQ(withoutSender.outboundVideo.at("OV1").framesEncoded, 0u);
    EXPECT_FALSE(log.contains("is_defined()"));
}

TEST(NetworkPathTest, TheSelectedNominatedSucceededPairIsDigested)
{
    const auto report = webrtc::RTCStatsReport::Create(kNowUs);
    addPath(report);
    const auto path = getSelectedCandidatePairInfo(report);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->localCandidateId, "L1");
    EXPECT_EQ(path->remoteCandidateId, "R1");
    EXPECT_EQ(path->remoteAddress, "127.0.0.2");
    EXPECT_EQ(path->localAddress, "127.0.0.1");
    EXPECT_EQ(path->localProtocol, "udp");
    EXPECT_EQ(path->localCandidateType, "host");
    EXPECT_EQ(path->remoteCandidateType, "srflx");
    EXPECT_EQ(path->rttMs, 45);
    EXPECT_EQ(getWebrtcStatistics(report, std::nullopt).networkPath, path);
}

TEST(NetworkPathTest, NoSingleSoundSelectionGivesNothing)
{
    {
        const auto report = webrtc::RTCStatsReport::Create(kNowUs);
        addPath(report, "in-progress");
        EXPECT_FALSE(getSelectedCandidatePairInfo(report));
    }
    {
        const auto report = webrtc::RTCStatsReport::Create(kNowUs);
        addPath(report, "succeeded", false);
        EXPECT_FALSE(getSelectedCandidatePairInfo(report));
    }
    {
        // A second transport naming another sound pair makes the selection ambiguous.
        const auto report = webrtc::RTCStatsReport::Create(kNowUs);
        addPath(report);
        auto& pair = add<webrtc::RTCIceCandidatePairStats>(report, "CP2");
        pair.nominated = true;
        pair.state = "succeeded";
        pair.local_candidate_id = "L1";
        pair.remote_candidate_id = "R1";
        add<webrtc::RTCTransportStats>(report, "T2").selected_candidate_pair_id = "CP2";
        EXPECT_FALSE(getSelectedCandidatePairInfo(report));
    }
    {
        // Two transports naming the same pair, one without a selection.
        const auto report = webrtc::RTCStatsReport::Create(kNowUs);
        addPath(report);
        add<webrtc::RTCTransportStats>(report, "T2").selected_candidate_pair_id = "CP1";
        add<webrtc::RTCTransportStats>(report, "T3");
        EXPECT_TRUE(getSelectedCandidatePairInfo(report));
    }
    {
        // The remote id names a local candidate.
        const auto report = webrtc::RTCStatsReport::Create(kNowUs);
        addPath(report);
        const auto copy = webrtc::RTCStatsReport::Create(kNowUs);
        for (const auto& stats : *report) {
            if (stats.id() == "CP1") {
                auto changed =
                    std::make_unique<webrtc::RTCIceCandidatePairStats>(stats.cast_to<webrtc::RTCIceCandidatePairStats>());
                changed->remote_candidate_id = "L1";
                copy->AddStats(std::move(changed));
            } else {
                copy->AddStats(stats.copy());
            }
        }
        EXPECT_FALSE(getSelectedCandidatePairInfo(copy));
    }
}

TEST(NetworkPathTest, UndefinedMembersLeaveTheirFieldsEmpty)
{
    const auto report = webrtc::RTCStatsReport::Create(kNowUs);
    auto& pair = add<webrtc::RTCIceCandidatePairStats>(report, "CP1");
    pair.nominated = true;
    pair.state = "succeeded";
    pair.local_candidate_id = "L1";
    pair.remote_candidate_id = "R1";
    add<webrtc::RTCTransportStats>(report, "T1").selected_candidate_pair_id = "CP1";
    add<webrtc::RTCLocalIceCandidateStats>(report, "L1");
    add<webrtc::RTCRemoteIceCandidateStats>(report, "R1");
    const auto path = getSelectedCandidatePairInfo(report);
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->localAddress);
    EXPECT_FALSE(path->rttMs);
    EXPECT_EQ(path->localCandidateId, "L1");
}

struct StreamFixture : testing::Test {
    std::vector<transport::StreamStatsEvent> events;
    transport::StreamKeyResolvers resolvers;

    StreamFixture()
    {
        const auto participant = ParticipantKeyInternal(42, signaling::IdType::USER);
        resolvers.receivedAudio = [participant](const std::string& track, int) -> std::optional<AudioStreamKeyInternal> {
            if (track == "unknown")
                return std::nullopt;
            return AudioStreamKeyInternal(participant, AudioStreamType::MICROPHONE);
        };
        resolvers.sentAudio = resolvers.receivedAudio;
        resolvers.receivedVideo = [](const std::string& track) -> std::optional<VideoStreamKeyInternal> {
            if (track == "unknown")
                return std::nullopt;
            return VideoStreamKeyInternal{};
        };
        resolvers.sentVideo = resolvers.receivedVideo;
    }

    template <class Event>
    std::vector<std::shared_ptr<Event>> only() const
    {
        std::vector<std::shared_ptr<Event>> result;
        for (const auto& event : events) {
            if (const auto* typed = std::get_if<std::shared_ptr<Event>>(&event))
                result.push_back(*typed);
        }
        return result;
    }

    static void addTrack(const rtc::scoped_refptr<webrtc::RTCStatsReport>& report, const std::string& id,
                         const std::string& identifier)
    {
        auto track = std::make_unique<webrtc::RTCMediaStreamTrackStats>(id, kNowUs, webrtc::RTCMediaStreamTrackKind::kAudio);
        track->track_identifier = identifier;
        report->AddStats(std::move(track));
    }
};

TEST_F(StreamFixture, ReceivedAudioRatesCountAgainstTheStreamOfThePreviousPeriod)
{
    const auto make = [](std::int64_t timestampUs, std::uint64_t bytes) {
        const auto report = webrtc::RTCStatsReport::Create(timestampUs);
        addTrack(report, "TR1", "audio-u1");
        auto& stream = add<webrtc::RTCInboundRTPStreamStats>(report, "IA1", timestampUs);
        stream.kind = "audio";
        stream.track_id = "TR1";
        stream.bytes_received = bytes;
        stream.packets_lost = 3;
        return report;
    };
    const auto previous = make(kNowUs, 1'000'000);
    const auto current = make(kNowUs + 10'000'000, 2'250'000);
    transport::collectStreamStats(resolvers, previous, nullptr, events);
    ASSERT_EQ(only<events::AudioStreamStatsUpdated>().size(), 1u);
    EXPECT_DOUBLE_EQ(only<events::AudioStreamStatsUpdated>()[0]->bytesPerSecond, 0.0);
    events.clear();
    transport::collectStreamStats(resolvers, current, previous, events);
    const auto audio = only<events::AudioStreamStatsUpdated>();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_DOUBLE_EQ(audio[0]->bytesPerSecond, 125000.0);
    EXPECT_EQ(audio[0]->trackId, "audio-u1");
    EXPECT_EQ(audio[0]->packetsLost, 3);
    EXPECT_EQ(audio[0]->fecPacketsReceived, 0u);
    EXPECT_EQ(audio[0]->internalKey.participantKey.id, 42);
    // The same timestamp gives no rate.
    events.clear();
    transport::collectStreamStats(resolvers, current, current, events);
    EXPECT_DOUBLE_EQ(only<events::AudioStreamStatsUpdated>()[0]->bytesPerSecond, 0.0);
}

TEST_F(StreamFixture, SentVideoLayersOfOneTrackMakeOneEventNarrowestFirst)
{
    const auto report = webrtc::RTCStatsReport::Create(kNowUs);
    addTrack(report, "TR1", "video-u1");
    auto& codec = add<webrtc::RTCCodecStats>(report, "C1");
    codec.mime_type = "video/VP8";
    for (const auto& [id, width] :
         {std::pair{"OV1", 1280u}, std::pair{"OV2", 320u}, std::pair{"OV3", 640u}, std::pair{"OV4", 0u}}) {
        auto& stream = add<webrtc::RTCOutboundRTPStreamStats>(report, id);
        stream.kind = "video";
        stream.track_id = "TR1";
        if (width != 0) {
            stream.frame_width = width;
            stream.active = true;
        } else {
            stream.codec_id = "C1";
            stream.encoder_implementation = "libvpx";
            stream.pli_count = 9;
        }
    }
    transport::collectStreamStats(resolvers, report, nullptr, events);
    const auto video = only<events::VideoStreamStatsUpdated>();
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(video[0]->layers.size(), 4u);
    EXPECT_EQ(video[0]->layers[0].width, 0u);
    EXPECT_FALSE(video[0]->layers[0].active);
    EXPECT_EQ(video[0]->layers[1].width, 320u);
    EXPECT_EQ(video[0]->layers[2].width, 640u);
    EXPECT_EQ(video[0]->layers[3].width, 1280u);
    EXPECT_TRUE(video[0]->layers[3].active);
    EXPECT_EQ(video[0]->mimeType, "video/VP8");
    EXPECT_EQ(video[0]->codecImpl, "libvpx");
    EXPECT_EQ(video[0]->pliCount, 9u);
    EXPECT_FALSE(video[0]->fecPacketsReceived);
}

TEST_F(StreamFixture, StreamsWithoutTrackKindOrKeyGiveNoEvent)
{
    const auto report = webrtc::RTCStatsReport::Create(kNowUs);
    addTrack(report, "TR1", "unknown");
    addTrack(report, "TR2", "audio-u2");
    auto& noTrack = add<webrtc::RTCInboundRTPStreamStats>(report, "I1");
    noTrack.kind = "audio";
    noTrack.track_id = "missing";
    add<webrtc::RTCInboundRTPStreamStats>(report, "I2").track_id = "TR2";
    auto& noKey = add<webrtc::RTCInboundRTPStreamStats>(report, "I3");
    noKey.kind = "video";
    noKey.track_id = "TR1";
    auto& sent = add<webrtc::RTCOutboundRTPStreamStats>(report, "O1");
    sent.kind = "audio";
    sent.track_id = "TR2";
    sent.remote_id = "nothing";
    transport::collectStreamStats(resolvers, report, nullptr, events);
    const auto audio = only<events::AudioStreamStatsUpdated>();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]->packetsLost, 0);
    EXPECT_FALSE(audio[0]->fecPacketsReceived);
    EXPECT_TRUE(only<events::VideoStreamStatsUpdated>().empty());
}

} // namespace
