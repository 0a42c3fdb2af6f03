#include "core/transport/webrtc_statistics.h"

#include "foundation/assert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <unordered_map>

namespace calls {

namespace {

template <class T>
T valueOr0(const webrtc::RTCStatsMember<T>& member)
{
    return member.is_defined() ? *member : T{};
}

std::string textOrEmpty(const webrtc::RTCStatsMember<std::string>& member)
{
    return member.is_defined() ? *member : std::string();
}

std::int64_t reportTimeMs(const webrtc::RTCStatsReport& report)
{
    const auto timestamp = report.timestamp();
    if (timestamp.IsFinite())
        return static_cast<std::int64_t>(std::floor((static_cast<double>(timestamp.us()) + 500.0) / 1000.0));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

InboundAudioStreamStat inboundAudio(const webrtc::RTCInboundRTPStreamStats* stat)
{
    CALLS_ASSERT(stat->jitter.is_defined());
    CALLS_ASSERT(stat->inserted_samples_for_deceleration.is_defined());
    CALLS_ASSERT(stat->removed_samples_for_acceleration.is_defined());
    CALLS_ASSERT(stat->total_samples_received.is_defined());
    CALLS_ASSERT(stat->concealed_samples.is_defined());
    CALLS_ASSERT(stat->silent_concealed_samples.is_defined());
    CALLS_ASSERT(stat->concealment_events.is_defined());
    CALLS_ASSERT(stat->packets_received.is_defined());
    CALLS_ASSERT(stat->packets_lost.is_defined());
    InboundAudioStreamStat result;
    result.insertedSamplesForDeceleration = valueOr0(stat->inserted_samples_for_deceleration);
    result.removedSamplesForAcceleration = valueOr0(stat->removed_samples_for_acceleration);
    result.totalSamplesReceived = valueOr0(stat->total_samples_received);
    result.concealedSamples = valueOr0(stat->concealed_samples);
    result.silentConcealedSamples = valueOr0(stat->silent_concealed_samples);
    result.concealmentEvents = valueOr0(stat->concealment_events);
    result.packetsReceived = valueOr0(stat->packets_received);
    result.packetsLost = valueOr0(stat->packets_lost);
    result.jitter = valueOr0(stat->jitter);
    return result;
}

InboundVideoStreamStat inboundVideo(const webrtc::RTCInboundRTPStreamStats* stat)
{
    CALLS_ASSERT(stat->nack_count.is_defined());
    CALLS_ASSERT(stat->pli_count.is_defined());
    CALLS_ASSERT(stat->fir_count.is_defined());
    CALLS_ASSERT(stat->frames_dropped.is_defined());
    CALLS_ASSERT(stat->jitter.is_defined());
    CALLS_ASSERT(stat->frames_decoded.is_defined());
    CALLS_ASSERT(stat->total_squared_inter_frame_delay.is_defined());
    CALLS_ASSERT(stat->total_inter_frame_delay.is_defined());
    CALLS_ASSERT(stat->packets_received.is_defined());
    CALLS_ASSERT(stat->packets_lost.is_defined());
    InboundVideoStreamStat result;
    result.packetsReceived = valueOr0(stat->packets_received);
    result.packetsLost = valueOr0(stat->packets_lost);
    result.nackCount = valueOr0(stat->nack_count);
    result.pliCount = valueOr0(stat->pli_count);
    result.firCount = valueOr0(stat->fir_count);
    result.framesDropped = valueOr0(stat->frames_dropped);
    result.framesDecoded = valueOr0(stat->frames_decoded);
    result.jitter = valueOr0(stat->jitter);
    result.totalSquaredInterFrameDelay = valueOr0(stat->total_squared_inter_frame_delay);
    result.totalInterFrameDelay = valueOr0(stat->total_inter_frame_delay);
    if (valueOr0(stat->frames_received) > 0) {
        VideoFreezeStat freeze;
        freeze.framesReceived = *stat->frames_received;
        freeze.lastPacketReceivedTimestamp =
            static_cast<std::int64_t>(std::trunc(valueOr0(stat->last_packet_received_timestamp))) * 1000;
        freeze.freezeCount = valueOr0(stat->freeze_count);
        freeze.totalFreezesDuration = valueOr0(stat->total_freezes_duration) * 1000.0;
        freeze.timestamp = stat->timestamp_us();
        result.freeze = freeze;
    }
    return result;
}

} // namespace

std::optional<std::string> copyOptionalStatString(const webrtc::RTCStatsMember<std::string>& member)
{
    if (!member.is_defined())
        return std::nullopt;
    return *member;
}

std::optional<NetworkPathInfo> getSelectedCandidatePairInfo(const StatsReportPtr& report)
{
    if (!report)
        return std::nullopt;
    std::set<const webrtc::RTCIceCandidatePairStats*> nominated;
    for (const auto* pair : report->GetStatsOfType<webrtc::RTCIceCandidatePairStats>()) {
        if (valueOr0(pair->nominated) && pair->state.is_defined() &&
            *pair->state == webrtc::RTCStatsIceCandidatePairState::kSucceeded)
            nominated.insert(pair);
    }
    std::set<const webrtc::RTCIceCandidatePairStats*> selected;
    for (const auto* transport : report->GetStatsOfType<webrtc::RTCTransportStats>()) {
        const auto* found = report->Get(textOrEmpty(transport->selected_candidate_pair_id));
        if (found && found->type() == webrtc::RTCIceCandidatePairStats::kType)
            selected.insert(&found->cast_to<webrtc::RTCIceCandidatePairStats>());
    }
    std::vector<const webrtc::RTCIceCandidatePairStats*> both;
    std::set_intersection(nominated.begin(), nominated.end(), selected.begin(), selected.end(), std::back_inserter(both));
    if (both.size() != 1)
        return std::nullopt;
    const auto* pair = both.front();
    const auto localId = textOrEmpty(pair->local_candidate_id);
    const auto remoteId = textOrEmpty(pair->remote_candidate_id);
    const auto* local = report->Get(localId);
    const auto* remote = report->Get(remoteId);
    if (!local || local->type() != webrtc::RTCLocalIceCandidateStats::kType || !remote ||
        remote->type() != webrtc::RTCRemoteIceCandidateStats::kType) {
        return std::nullopt;
    }
    const auto& localCandidate = local->cast_to<webrtc::RTCLocalIceCandidateStats>();
    const auto& remoteCandidate = remote->cast_to<webrtc::RTCRemoteIceCandidateStats>();
    NetworkPathInfo info;
    info.localCandidateId = localId;
    info.remoteCandidateId = remoteId;
    info.remoteAddress = copyOptionalStatString(remoteCandidate.address);
    info.localProtocol = copyOptionalStatString(localCandidate.protocol);
    info.remoteCandidateType = copyOptionalStatString(remoteCandidate.candidate_type);
    info.localCandidateType = copyOptionalStatString(localCandidate.candidate_type);
    info.localAddress = copyOptionalStatString(localCandidate.address);
    if (pair->current_round_trip_time.is_defined())
        info.rttMs = static_cast<std::int32_t>(*pair->current_round_trip_time * 1000.0);
    return info;
}

CallStatData getWebrtcStatistics(const StatsReportPtr& report, std::optional<std::uint32_t> videoSsrc)
{
    CallStatData data;
    if (!report) {
        CALLS_ASSERT(report);
        return data;
    }
    data.statTimeMs = reportTimeMs(*report);
    data.networkPath = getSelectedCandidatePairInfo(report);

    for (const auto* stat : report->GetStatsOfType<webrtc::RTCInboundRTPStreamStats>()) {
        if (!stat->kind.is_defined()) {
            CALLS_ASSERT(stat->kind.is_defined());
            continue;
        }
        if (*stat->kind == "audio")
            data.inboundAudio.try_emplace(stat->id(), inboundAudio(stat));
        else if (*stat->kind == "video")
            data.inboundVideo.try_emplace(stat->id(), inboundVideo(stat));
    }

    std::int32_t audioRemoteLoss = 0;
    std::int32_t videoRemoteLoss = 0;
    for (const auto* stat : report->GetStatsOfType<webrtc::RTCRemoteInboundRtpStreamStats>()) {
        if (!stat->kind.is_defined()) {
            CALLS_ASSERT(stat->kind.is_defined());
            continue;
        }
        if (!stat->packets_lost.is_defined())
            continue;
        if (*stat->kind == "audio")
            audioRemoteLoss = *stat->packets_lost;
        else if (*stat->kind == "video")
            videoRemoteLoss = *stat->packets_lost;
    }

    for (const auto* stat : report->GetStatsOfType<webrtc::RTCOutboundRTPStreamStats>()) {
        if (!stat->kind.is_defined()) {
            CALLS_ASSERT(stat->kind.is_defined());
            continue;
        }
        if (*stat->kind == "audio") {
            OutboundAudioStreamStat audio;
            audio.bytesSent = valueOr0(stat->bytes_sent);
            audio.retransmittedBytesSent = valueOr0(stat->retransmitted_bytes_sent);
            audio.packetsSent = valueOr0(stat->packets_sent);
            audio.remotePacketsLost = audioRemoteLoss;
            data.outboundAudio.try_emplace(stat->id(), audio);
        } else if (*stat->kind == "video") {
            CALLS_ASSERT(stat->nack_count.is_defined());
            CALLS_ASSERT(stat->pli_count.is_defined());
            CALLS_ASSERT(stat->fir_count.is_defined());
            OutboundVideoStreamStat video;
            video.bytesSent = valueOr0(stat->bytes_sent);
            video.retransmittedBytesSent = valueOr0(stat->retransmitted_bytes_sent);
            video.packetsSent = valueOr0(stat->packets_sent);
            video.nackCount = valueOr0(stat->nack_count);
            video.pliCount = valueOr0(stat->pli_count);
            video.firCount = valueOr0(stat->fir_count);
            if (stat->ssrc.is_defined() && videoSsrc && *stat->ssrc == *videoSsrc)
                video.framesEncoded = valueOr0(stat->frames_encoded);
            video.remotePacketsLost = videoRemoteLoss;
            data.outboundVideo.try_emplace(stat->id(), video);
        }
    }
    return data;
}

namespace transport {

namespace {

template <class T>
int compareMembers(const webrtc::RTCStatsMember<T>& a, const webrtc::RTCStatsMember<T>& b)
{
    if (a.is_defined() != b.is_defined())
        return a.is_defined() ? 1 : -1;
    if (!a.is_defined())
        return 0;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

template <class Stream>
std::vector<const Stream*> sortedStreams(const StatsReportPtr& report)
{
    if (!report)
        return {};
    auto streams = report->GetStatsOfType<Stream>();
    std::stable_sort(streams.begin(), streams.end(), [](const Stream* a, const Stream* b) {
        const int byTrack = compareMembers(a->track_id, b->track_id);
        return byTrack != 0 ? byTrack < 0 : compareMembers(a->frame_width, b->frame_width) < 0;
    });
    return streams;
}

template <class Stream>
const Stream* previousStream(const std::vector<const Stream*>& previous, const Stream* current)
{
    const auto trackId = textOrEmpty(current->track_id);
    for (const auto* stream : previous) {
        if (textOrEmpty(stream->track_id) == trackId)
            return stream;
    }
    return nullptr;
}

// Bytes per second since the previous period; 0 without a usable previous stream or when the
// counter went down (a new stream under the same track).
template <class Stream>
double byteRate(const Stream* previous, const Stream* current, const webrtc::RTCStatsMember<std::uint64_t> Stream::*bytes)
{
    if (!previous || previous->timestamp_us() == 0 || previous->timestamp_us() >= current->timestamp_us())
        return 0.0;
    const auto now = valueOr0(current->*bytes);
    const auto before = valueOr0(previous->*bytes);
    if (now < before)
        return 0.0;
    return static_cast<double>(now - before) /
        (static_cast<double>(current->timestamp_us() - previous->timestamp_us()) / 1000000.0);
}

struct Tables {
    std::unordered_map<std::string, const webrtc::RTCCodecStats*> codecs;
    std::unordered_map<std::string, const webrtc::RTCMediaStreamTrackStats*> tracks;
    std::vector<const webrtc::RTCRemoteInboundRtpStreamStats*> remoteInbound;

    explicit Tables(const webrtc::RTCStatsReport& report)
    {
        for (const auto* codec : report.GetStatsOfType<webrtc::RTCCodecStats>())
            codecs.emplace(codec->id(), codec);
        for (const auto* track : report.GetStatsOfType<webrtc::RTCMediaStreamTrackStats>())
            tracks.emplace(track->id(), track);
        remoteInbound = report.GetStatsOfType<webrtc::RTCRemoteInboundRtpStreamStats>();
    }

    std::int32_t remoteLoss(const webrtc::RTCStatsMember<std::string>& remoteId) const
    {
        const auto id = textOrEmpty(remoteId);
        for (const auto* remote : remoteInbound) {
            if (remote->id() == id)
                return valueOr0(remote->packets_lost);
        }
        return 0;
    }

    std::optional<std::string> mimeType(const webrtc::RTCStatsMember<std::string>& codecId) const
    {
        if (!codecId.is_defined())
            return std::nullopt;
        const auto found = codecs.find(*codecId);
        if (found == codecs.end() || !found->second->mime_type.is_defined())
            return std::nullopt;
        return *found->second->mime_type;
    }
};

void setReceivedOnly(events::AudioStreamStatsUpdated& event, const webrtc::RTCInboundRTPStreamStats* stream)
{
    event.fecPacketsReceived = valueOr0(stream->fec_packets_received);
    event.fecPacketsDiscarded = valueOr0(stream->fec_packets_discarded);
    event.packetsLost = valueOr0(stream->packets_lost);
}

void setReceivedOnly(events::VideoStreamStatsUpdated& event, const webrtc::RTCInboundRTPStreamStats* stream)
{
    event.fecPacketsReceived = valueOr0(stream->fec_packets_received);
    event.fecPacketsDiscarded = valueOr0(stream->fec_packets_discarded);
    event.packetsLost = valueOr0(stream->packets_lost);
    event.keyFrames = valueOr0(stream->key_frames_decoded);
    if (stream->decoder_implementation.is_defined())
        event.codecImpl = *stream->decoder_implementation;
}

void setSentOnly(events::AudioStreamStatsUpdated& event, const webrtc::RTCOutboundRTPStreamStats* stream, const Tables& tables)
{
    event.packetsLost = tables.remoteLoss(stream->remote_id);
}

void setSentOnly(events::VideoStreamStatsUpdated& event, const webrtc::RTCOutboundRTPStreamStats* stream, const Tables& tables)
{
    event.packetsLost = tables.remoteLoss(stream->remote_id);
    event.keyFrames = valueOr0(stream->key_frames_encoded);
    if (stream->encoder_implementation.is_defined())
        event.codecImpl = *stream->encoder_implementation;
    // This WebRTC build reports no scalability mode of a sent stream.
}

bool layerActive(const webrtc::RTCInboundRTPStreamStats*) { return false; }
bool layerActive(const webrtc::RTCOutboundRTPStreamStats* stream) { return valueOr0(stream->active); }

const webrtc::RTCStatsMember<std::uint64_t> webrtc::RTCInboundRTPStreamStats::*bytesOf(const webrtc::RTCInboundRTPStreamStats*)
{
    return &webrtc::RTCInboundRTPStreamStats::bytes_received;
}

const webrtc::RTCStatsMember<std::uint64_t> webrtc::RTCOutboundRTPStreamStats::*bytesOf(const webrtc::RTCOutboundRTPStreamStats*)
{
    return &webrtc::RTCOutboundRTPStreamStats::bytes_sent;
}

template <class Stream, class VideoResolver, class AudioResolver>
void collectDirection(const std::vector<const Stream*>& current, const std::vector<const Stream*>& previous, const Tables& tables,
                      const VideoResolver& resolveVideo, const AudioResolver& resolveAudio, std::vector<StreamStatsEvent>& out)
{
    std::vector<std::shared_ptr<events::VideoStreamStatsUpdated>> videos;
    for (const auto* stream : current) {
        if (!stream->track_id.is_defined())
            continue;
        const auto track = tables.tracks.find(*stream->track_id);
        if (track == tables.tracks.end() || !stream->kind.is_defined())
            continue;
        const auto trackIdentifier = textOrEmpty(track->second->track_identifier);
        const double rate = byteRate(previousStream(previous, stream), stream, bytesOf(stream));
        if (*stream->kind == "video") {
            if (videos.empty() || videos.back()->trackId != trackIdentifier) {
                const auto key = resolveVideo ? resolveVideo(trackIdentifier) : std::nullopt;
                if (!key)
                    continue;
                auto event = std::make_shared<events::VideoStreamStatsUpdated>();
                event->internalKey = *key;
                event->trackId = trackIdentifier;
                event->mimeType = tables.mimeType(stream->codec_id).value_or("video/unknown");
                event->codecImpl = "unknown";
                if constexpr (std::is_same_v<Stream, webrtc::RTCInboundRTPStreamStats>)
                    setReceivedOnly(*event, stream);
                else
                    setSentOnly(*event, stream, tables);
                event->bytesPerSecond = rate;
                event->firCount = valueOr0(stream->fir_count);
                event->pliCount = valueOr0(stream->pli_count);
                event->nackCount = valueOr0(stream->nack_count);
                videos.push_back(std::move(event));
            }
            videos.back()->layers.push_back({valueOr0(stream->frame_width), valueOr0(stream->frame_height),
                                             valueOr0(stream->frames_per_second), layerActive(stream)});
        } else if (*stream->kind == "audio") {
            const auto key = resolveAudio ? resolveAudio(trackIdentifier, 0) : std::nullopt;
            if (!key)
                continue;
            auto event = std::make_shared<events::AudioStreamStatsUpdated>();
            event->internalKey = *key;
            event->trackId = trackIdentifier;
            if constexpr (std::is_same_v<Stream, webrtc::RTCInboundRTPStreamStats>)
                setReceivedOnly(*event, stream);
            else
                setSentOnly(*event, stream, tables);
            event->bytesPerSecond = rate;
            out.emplace_back(std::move(event));
        }
    }
    for (auto& video : videos)
        out.emplace_back(std::move(video));
}

} // namespace

void collectStreamStats(const StreamKeyResolvers& resolvers, const StatsReportPtr& current, const StatsReportPtr& previous,
                        std::vector<StreamStatsEvent>& events)
{
    if (!current)
        return;
    const Tables tables(*current);
    collectDirection(sortedStreams<webrtc::RTCInboundRTPStreamStats>(current),
                     sortedStreams<webrtc::RTCInboundRTPStreamStats>(previous), tables, resolvers.receivedVideo,
                     resolvers.receivedAudio, events);
    collectDirection(sortedStreams<webrtc::RTCOutboundRTPStreamStats>(current),
                     sortedStreams<webrtc::RTCOutboundRTPStreamStats>(previous), tables, resolvers.sentVideo, resolvers.sentAudio,
                     events);
}

} // namespace transport

} // namespace calls
