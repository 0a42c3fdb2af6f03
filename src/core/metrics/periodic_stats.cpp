// The periodic statistics event: the media engine reports running totals, so every figure here is
// the difference between this period's record and the previous one.

#include "core/metrics/eventual_processing.h"
#include "core/metrics/freezes_detector.h"
#include "core/metrics/sdk_metrics.h"
#include "foundation/assert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <unordered_map>

namespace calls {

using namespace api::dozova;

namespace {

constexpr std::int64_t kMaxBytes = 1'000'000;
constexpr std::int64_t kMaxRate = 1'000'000;
constexpr std::int64_t kMaxFeedbackMessages = 10'000;
constexpr std::size_t kFreezeHistoryFrames = 30;

// Contributions per output field while one group of streams is processed, so that a field can be
// averaged over the streams that fed it.
class Contributions {
public:
    template <class T, class V>
    void accumulate(std::optional<T>& field, V value)
    {
        if (!field) {
            field = static_cast<T>(value);
        } else {
            *field = static_cast<T>(*field + static_cast<T>(value));
        }
        ++m_counts[&field];
    }

    template <class T>
    void average(std::optional<T>& field)
    {
        const auto found = m_counts.find(&field);
        if (field && found != m_counts.end() && found->second >= 2) {
            *field = static_cast<T>(*field / static_cast<T>(found->second));
            found->second = 1;
        }
    }

private:
    std::unordered_map<const void*, std::uint32_t> m_counts;
};

template <class T>
std::int64_t delta(T current, T previous)
{
    return static_cast<std::int64_t>(current) - static_cast<std::int64_t>(previous);
}

std::int64_t positive(std::int64_t value) { return std::max<std::int64_t>(value, 0); }

// Bits per second divided by 1024, cut to 32 bits before the shift.
std::uint32_t rate(std::int64_t bytes, std::int32_t periodMs)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(bytes * 8000) / periodMs) >> 10;
}

// Lost packets in percent of all, cut to 0 .. 100.
std::uint32_t lossPercent(std::int64_t lost, std::int64_t all)
{
    return static_cast<std::uint32_t>(std::clamp(static_cast<double>(lost) / static_cast<double>(all) * 100.0, 0.0, 100.0));
}

// Packets lost by the network on the way to us, summed over a group's streams.
struct ReceiveLoss {
    std::int64_t lost = 0;
    std::int64_t all = 0;

    template <class Stat>
    void add(const Stat& current, const Stat& previous)
    {
        const auto packetsLost = delta(current.packetsLost, previous.packetsLost);
        lost += packetsLost;
        all += packetsLost + delta(current.packetsReceived, previous.packetsReceived);
    }
    void setPercent(std::optional<std::uint32_t>& field) const
    {
        if (all > 0) {
            field = lossPercent(lost, all);
        }
    }
};

// Jitter is reported in whole milliseconds.
std::uint32_t jitterMs(double seconds) { return static_cast<std::uint32_t>(std::lround(seconds * 1000.0)); }

template <class Map>
const typename Map::mapped_type& previousOf(const Map& previous, const typename Map::key_type& key)
{
    static const typename Map::mapped_type zero{};
    const auto found = previous.find(key);
    return found == previous.end() ? zero : found->second;
}

std::uint32_t hardwareConcurrency()
{
    static const std::uint32_t threads = std::max(1U, std::thread::hardware_concurrency());
    return threads;
}

std::optional<std::vector<std::uint32_t>> copyScores(const std::optional<std::vector<std::int32_t>>& scores)
{
    if (!scores) {
        return std::nullopt;
    }
    return std::vector<std::uint32_t>(scores->begin(), scores->end());
}

void addReceivedAudio(ClientStatsPeriodical& record, const CallStatData& statData, const CallStatData& newStatData)
{
    Contributions sums;
    std::int64_t concealmentEvents = 0;
    std::int64_t concealedSamples = 0;
    ReceiveLoss loss;
    for (const auto& [id, current] : newStatData.inboundAudio) {
        const auto& previous = previousOf(statData.inboundAudio, id);
        sums.accumulate(record.jitter_audio, jitterMs(current.jitter));
        const auto samples = delta(current.totalSamplesReceived, previous.totalSamplesReceived);
        if (samples >= 1) {
            const auto share = [samples](std::int64_t part) { return static_cast<double>(part) / static_cast<double>(samples); };
            sums.accumulate(record.inserted_audio_samples_for_deceleration,
                            share(delta(current.insertedSamplesForDeceleration, previous.insertedSamplesForDeceleration)));
            sums.accumulate(record.removed_audio_samples_for_acceleration,
                            share(delta(current.removedSamplesForAcceleration, previous.removedSamplesForAcceleration)));
            sums.accumulate(record.concealed_audio_samples, share(delta(current.concealedSamples, previous.concealedSamples)));
            sums.accumulate(record.concealed_silent_audio_samples,
                            share(delta(current.silentConcealedSamples, previous.silentConcealedSamples)));
        }
        concealmentEvents += delta(current.concealmentEvents, previous.concealmentEvents);
        concealedSamples += delta(current.concealedSamples, previous.concealedSamples);
        loss.add(current, previous);
    }
    sums.average(record.jitter_audio);
    for (auto* ratio : {&record.inserted_audio_samples_for_deceleration, &record.removed_audio_samples_for_acceleration,
                        &record.concealed_audio_samples, &record.concealed_silent_audio_samples}) {
        sums.average(*ratio);
        if (*ratio) {
            **ratio *= 1000;
        }
    }
    if (concealmentEvents > 0) {
        record.concealment_audio_avg_size = static_cast<double>(concealedSamples) / static_cast<double>(concealmentEvents);
    }
    loss.setPercent(record.in_audio_loss);
}

void addSentAudio(ClientStatsPeriodical& record, const CallStatData& statData, const CallStatData& newStatData)
{
    Contributions sums;
    std::int64_t sent = 0;
    std::int64_t lost = 0;
    std::int64_t bytes = 0;
    std::int64_t retransmitted = 0;
    for (const auto& [id, current] : newStatData.outboundAudio) {
        const auto& previous = previousOf(statData.outboundAudio, id);
        sent += delta(current.packetsSent, previous.packetsSent);
        lost += positive(delta(current.remotePacketsLost, previous.remotePacketsLost));
        bytes += std::min(positive(delta(current.bytesSent, previous.bytesSent)), kMaxBytes);
        retransmitted += std::min(positive(delta(current.retransmittedBytesSent, previous.retransmittedBytesSent)), kMaxBytes);
    }
    // The first period has no previous totals to rate against.
    const bool rated = record.stat_time_delta > 0 && !statData.outboundAudio.empty();
    if (sent > 0) {
        sums.accumulate(record.audio_loss, lossPercent(lost, sent));
    }
    if (bytes > 0) {
        const auto capped = std::min(bytes, kMaxBytes);
        sums.accumulate(record.audio_bytes_sent, capped);
        if (rated) {
            sums.accumulate(record.br_transmit, rate(capped, record.stat_time_delta));
        }
    }
    if (retransmitted > 0 && rated) {
        sums.accumulate(record.br_retransmit, rate(retransmitted, record.stat_time_delta));
    }
}

// A stream whose received frame count stands still is stalled; the freeze is counted when frames
// come again, from the last packet before the stall to the statistics time of the resuming period.
void applyFreezeRule(ClientStatsPeriodical& record, Contributions& sums, const VideoFreezeStat& previous, VideoFreezeStat& current)
{
    if (current.framesReceived == previous.framesReceived) {
        current.stallStartUs = previous.stallStartUs ? previous.stallStartUs : current.lastPacketReceivedTimestamp;
        sums.accumulate(record.freeze_count, 0);
        return;
    }
    if (previous.stallStartUs && current.timestamp > *previous.stallStartUs) {
        sums.accumulate(record.freeze_count, 1);
        sums.accumulate(record.total_freezes_duration, (current.timestamp - *previous.stallStartUs) / 1000);
    }
    const auto freezes = delta(current.freezeCount, previous.freezeCount);
    sums.accumulate(record.freeze_count, freezes);
    if (freezes > 0) {
        sums.accumulate(record.total_freezes_duration,
                        static_cast<std::int64_t>(current.totalFreezesDuration - previous.totalFreezesDuration));
    }
}

void addReceivedVideo(ClientStatsPeriodical& record, const CallStatData& statData, CallStatData& newStatData)
{
    Contributions sums;
    ReceiveLoss loss;
    for (auto& [id, current] : newStatData.inboundVideo) {
        const auto& previous = previousOf(statData.inboundVideo, id);
        sums.accumulate(record.nack_sent, delta(current.nackCount, previous.nackCount));
        sums.accumulate(record.pli_sent, delta(current.pliCount, previous.pliCount));
        sums.accumulate(record.fir_sent, delta(current.firCount, previous.firCount));
        sums.accumulate(record.frames_dropped, delta(current.framesDropped, previous.framesDropped));
        sums.accumulate(record.jitter_video, jitterMs(current.jitter));
        if (current.framesDecoded != 0) {
            const double frames = current.framesDecoded;
            sums.accumulate(record.interframe_delay_variance,
                            (current.totalSquaredInterFrameDelay - current.totalInterFrameDelay * current.totalInterFrameDelay / frames) /
                                frames);
        }
        if (current.freeze && previous.freeze) {
            applyFreezeRule(record, sums, *previous.freeze, *current.freeze);
        }
        loss.add(current, previous);
    }
    sums.average(record.jitter_video);
    sums.average(record.interframe_delay_variance);
    if (record.interframe_delay_variance) {
        *record.interframe_delay_variance *= 10'000'000;
    }
    loss.setPercent(record.in_video_loss);
}

void addSentVideo(ClientStatsPeriodical& record, const CallStatData& statData, const CallStatData& newStatData, bool simulcast)
{
    Contributions sums;
    std::int64_t sent = 0;
    std::int64_t lost = 0;
    std::int64_t bytes = 0;
    std::int64_t retransmitted = 0;
    std::int64_t encoded = 0;
    for (const auto& [id, current] : newStatData.outboundVideo) {
        const auto& previous = previousOf(statData.outboundVideo, id);
        sums.accumulate(record.nack_received, std::min(positive(delta(current.nackCount, previous.nackCount)), kMaxFeedbackMessages));
        sums.accumulate(record.pli_received, std::min(positive(delta(current.pliCount, previous.pliCount)), kMaxFeedbackMessages));
        sums.accumulate(record.fir_received, std::min(positive(delta(current.firCount, previous.firCount)), kMaxFeedbackMessages));
        sent += positive(delta(current.packetsSent, previous.packetsSent));
        lost += positive(delta(current.remotePacketsLost, previous.remotePacketsLost));
        bytes += delta(current.bytesSent, previous.bytesSent);
        retransmitted += delta(current.retransmittedBytesSent, previous.retransmittedBytesSent);
        encoded += delta(current.framesEncoded, previous.framesEncoded);
    }
    if (sent > 0) {
        sums.accumulate(record.video_loss, lossPercent(lost, sent));
    }
    if (encoded > 0) {
        sums.accumulate(record.frames_encoded, encoded);
        if (simulcast) {
            record.is_simulcast = true;
        }
    }
    if (record.stat_time_delta > 0 && !statData.outboundVideo.empty()) {
        const std::uint32_t retransmitRate = retransmitted > 0 ? rate(retransmitted, record.stat_time_delta) : 0;
        if (retransmitRate > 0) {
            sums.accumulate(record.br_retransmit, std::min<std::int64_t>(retransmitRate, kMaxRate));
        }
        if (bytes > 0) {
            const std::uint32_t transmitRate = rate(bytes, record.stat_time_delta);
            if (retransmitRate < transmitRate) {
                sums.accumulate(record.br_encode, std::min<std::int64_t>(transmitRate - retransmitRate, kMaxRate));
            }
            sums.accumulate(record.br_transmit, std::min<std::int64_t>(transmitRate, kMaxRate));
        }
    }
}

void addScreencastFreezes(ClientStatsPeriodical& record, const CallStatData& newStatData)
{
    using Detector = metrics::freezes_detector::FreezesDetector<std::deque<std::chrono::steady_clock::time_point>,
                                                                kFreezeHistoryFrames>;
    Contributions sums;
    std::int64_t count = 0;
    std::int64_t durationMs = 0;
    for (const auto& [key, times] : newStatData.timePointQueues) {
        // Without a full history there is no mean gap to judge a freeze by.
        if (times.carriedOver < kFreezeHistoryFrames || times.carriedOver > times.frames.size()) {
            continue;
        }
        const auto [freezes, duration] = Detector(times.frames, times.carriedOver).countFreezes();
        count += freezes;
        durationMs += duration.count();
    }
    sums.accumulate(record.ss_freeze_count, count);
    if (count != 0) {
        sums.accumulate(record.ss_total_freezes_duration, durationMs);
    }
}

void addUsage(ClientStatsPeriodical& record, const CallStatData& newStatData)
{
    if (const auto& usage = newStatData.performanceMetrics) {
        const auto copy = [](auto& to, const auto& from) {
            if (from) {
                to = *from;
            }
        };
        copy(record.cpu_score_max, usage->cpuScorePeak);
        copy(record.cpu_score_avg, usage->cpuScoreAvg);
        copy(record.memory_usage_mb_max, usage->memoryUsageMbPeak);
        copy(record.memory_usage_mb_avg, usage->memoryUsageMbAvg);
        copy(record.gpu_usage_max, usage->gpuUsagePeak);
        copy(record.gpu_usage_avg, usage->gpuUsageAvg);
        copy(record.participants_max, usage->participantsPeak);
        copy(record.active_features, usage->activeFeatures);
    }
    if (newStatData.cpuUsage) {
        record.cpu_usage_percent_total = *newStatData.cpuUsage;
    }
    if (newStatData.outboundAudioLevel) {
        record.audio_level = *newStatData.outboundAudioLevel;
    }
    record.nisqa_mic = copyScores(newStatData.outboundAudioQuality);
    record.nisqa_spk = copyScores(newStatData.inboundAudioQuality);
}

} // namespace

void SdkMetricsImpl::registerCallStat(const RtpMediaStats& rtpStats, const CallStatData& statData, CallStatData& newStatData,
                                      metrics::Manager& manager, bool simulcast)
{
    CALLS_ASSERT(newStatData.statTimeMs);
    CALLS_ASSERT(statData.statTimeMs);
    if (!rtpStats.conversationStat.conversationId.has_value()) {
        CALLS_ASSERT_MSG(rtpStats.conversationStat.conversationId.has_value(),
                         "SdkMetricsImpl::registerCallStat(): conversation Id must exist");
        return;
    }

    ClientStatsPeriodical record;
    if (newStatData.statTimeMs && statData.statTimeMs) {
        record.stat_time_delta = std::max(static_cast<std::int32_t>(*newStatData.statTimeMs - *statData.statTimeMs), 0);
    }
    fillTopology(record, rtpStats);
    addReceivedAudio(record, statData, newStatData);
    addSentAudio(record, statData, newStatData);
    addReceivedVideo(record, statData, newStatData);
    addSentVideo(record, statData, newStatData, simulcast);
    addScreencastFreezes(record, newStatData);
    addUsage(record, newStatData);
    fillNetworkStats(record, rtpStats);
    if (newStatData.networkPath) {
        record.rtt = newStatData.networkPath->rttMs;
    }
    record.cpu_hardware_concurrency = hardwareConcurrency();
    add(ClientStatsDataItem(std::move(record)));

    processEventualMetrics(rtpStats, m_eventualMetricsReceiver, manager);
}

} // namespace calls
