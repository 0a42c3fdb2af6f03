#include "core/metrics/eventual_metrics.h"

#include "foundation/assert.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls {

bool updateRtpMediaStats(std::optional<RtpMediaStats>& held, const RtpMediaStats& incoming)
{
    if (held && held->conversationStat.conversationId) {
        return true;
    }
    held = incoming;
    return held->conversationStat.conversationId.has_value();
}

std::optional<transport::ConnectionState> toCallsConnectionState(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    const auto value = static_cast<std::int32_t>(state);
    if (value < static_cast<std::int32_t>(transport::ConnectionState::New) ||
        value > static_cast<std::int32_t>(transport::ConnectionState::Closed)) {
        CALLS_UNREACHABLE();
        return std::nullopt;
    }
    return static_cast<transport::ConnectionState>(value);
}

std::optional<signaling::Topology> extractTopology(const metrics::FlatEntry& evt)
{
    if (!evt.extraData) {
        CALLS_ASSERT_MSG(evt.extraData.has_value(), "TOPOLOGY_CHANGED event must have its actual value");
        return std::nullopt;
    }
    const auto* topology = std::get_if<metrics::TopologyExtraData>(&*evt.extraData);
    if (!topology) {
        CALLS_ASSERT_MSG(false, "wrong type of extra data specified, expected TopologyExtraData");
        return std::nullopt;
    }
    return topology->topology;
}

namespace {

// The common ending of the once-per-call reports: once armed and given identifying statistics, the
// report is made (or given up with `warning` when the collector is gone), and never again.
template <class Report>
void reportOnce(bool received, bool& reported, std::optional<RtpMediaStats>& held, const RtpMediaStats& incoming,
                const std::weak_ptr<SdkMetrics>& sdkMetrics, const char* warning, Report report)
{
    if (!received || reported || !updateRtpMediaStats(held, incoming)) {
        return;
    }
    reported = true;
    const auto collector = sdkMetrics.lock();
    if (!collector) {
        spdlog::warn("{}", warning);
        return;
    }
    report(*collector, *held);
}

} // namespace

CallInitMetric::CallInitMetric(std::weak_ptr<SdkMetrics> sdkMetrics)
    : m_sdkMetrics(std::move(sdkMetrics))
{
}

void CallInitMetric::receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats)
{
    if (m_reported || entry.event != metrics::FlatEvent::CALL_STARTING || m_received || !entry.extraData) {
        return;
    }
    const auto* starting = std::get_if<metrics::CallStartingExtraData>(&*entry.extraData);
    if (!starting) {
        return;
    }
    m_flowDirection = starting->flowDirection;
    m_anonymous = starting->anonymous;
    m_stats = stats;
    m_received = true;
}

void CallInitMetric::receiveRtpMediaStats(const RtpMediaStats& stats)
{
    reportOnce(
        m_received, m_reported, m_stats, stats, m_sdkMetrics, "Call init metric: skipped due to internal error",
        [this](SdkMetrics& collector, const RtpMediaStats& held) { collector.onCallInit(held, m_flowDirection, m_anonymous); });
}

FirstMediaSentMetric::FirstMediaSentMetric(std::weak_ptr<SdkMetrics> sdkMetrics)
    : m_sdkMetrics(std::move(sdkMetrics))
{
}

void FirstMediaSentMetric::receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats)
{
    if (m_reported || entry.event != metrics::FlatEvent::FIRST_MEDIA_SENT) {
        return;
    }
    m_received = true;
    m_stats = stats;
}

void FirstMediaSentMetric::receiveRtpMediaStats(const RtpMediaStats& stats)
{
    reportOnce(m_received, m_reported, m_stats, stats, m_sdkMetrics, "First media sent metric: skipped due to internal error",
               [](SdkMetrics& collector, const RtpMediaStats& held) { collector.onFirstMediaSent(held); });
}

} // namespace calls

namespace calls {

namespace {

using metrics::FlatEvent;

// Every occurrence of `pattern` in one list: a pattern's first kind restarts the match, a later kind
// out of turn breaks it, other kinds are passed over.
std::vector<std::pair<const metrics::FlatEntry*, const metrics::FlatEntry*>>
findPattern(const std::vector<metrics::FlatEntry>& list, const std::vector<FlatEvent>& pattern)
{
    std::vector<std::pair<const metrics::FlatEntry*, const metrics::FlatEntry*>> found;
    std::size_t position = 0;
    const metrics::FlatEntry* first = nullptr;
    for (const auto& entry : list) {
        if (entry.event == pattern[position]) {
            if (position == 0) {
                first = &entry;
            }
            if (++position == pattern.size()) {
                found.emplace_back(first, &entry);
                position = 0;
            }
        } else if (entry.event == pattern[0]) {
            first = &entry;
            position = 1;
        } else if (std::find(pattern.begin() + 1, pattern.end(), entry.event) != pattern.end()) {
            position = 0;
        }
    }
    return found;
}

} // namespace

metrics::CallType getP2PCallTypeFromDirection(metrics::CallDirection direction)
{
    switch (direction) {
    case metrics::CallDirection::outgoing:
        return metrics::CallType::direct_outgoing;
    case metrics::CallDirection::incoming:
        return metrics::CallType::direct_incoming;
    case metrics::CallDirection::join:
        return metrics::CallType::direct_join;
    }
    CALLS_UNREACHABLE();
    return metrics::CallType::direct_outgoing;
}

FirstMediaReceivedMetric::FirstMediaReceivedMetric(std::weak_ptr<SdkMetrics> sdkMetrics)
    : m_sdkMetrics(std::move(sdkMetrics))
{
}

void FirstMediaReceivedMetric::receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats)
{
    if (m_reported) {
        return;
    }
    switch (entry.event) {
    case FlatEvent::CONVERSATION_CONNECTED:
    case FlatEvent::REMOTE_PARTICIPANT_PRESENT:
        break;
    case FlatEvent::CALL_STARTED:
        m_startTopology = stats ? stats->topology : signaling::Topology::UNKNOWN;
        break;
    case FlatEvent::FIRST_AUDIO_RECEIVED:
        m_firstAudioSeen = true;
        m_stats = stats;
        break;
    default:
        return;
    }
    m_entries[entry.streamKey].push_back(entry);
}

std::optional<FirstMediaReceivedMetric::Result> FirstMediaReceivedMetric::build(const std::vector<FlatEvent>& pattern) const
{
    std::optional<Result> result;
    for (const auto& [key, list] : m_entries) {
        for (const auto& [first, last] : findPattern(list, pattern)) {
            std::optional<metrics::CallDirection> direction;
            if (first->extraData) {
                if (const auto* known = std::get_if<metrics::CallDirection>(&*first->extraData)) {
                    direction = *known;
                } else {
                    CALLS_ASSERT_MSG(false, "wrong type of extra data specified, expected CallType or CallDirection");
                }
            }
            if (result) {
                CALLS_ASSERT_MSG(!result.has_value(), "First media received report must be only one per call");
                continue;
            }
            const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(last->timestamp - first->timestamp);
            result = Result{direction, static_cast<std::int32_t>(interval.count())};
        }
    }
    return result;
}

std::optional<std::pair<FirstMediaReceivedMetric::Result, metrics::CallType>>
FirstMediaReceivedMetric::choose(signaling::Topology topology) const
{
    using metrics::CallType;
    const std::vector<FlatEvent> startedToAudio{FlatEvent::CALL_STARTED, FlatEvent::FIRST_AUDIO_RECEIVED};
    if (topology == signaling::Topology::DIRECT) {
        if (const auto started = build(startedToAudio)) {
            return std::pair{*started,
                             started->direction ? getP2PCallTypeFromDirection(*started->direction) : CallType::direct_outgoing};
        }
        if (const auto present = build({FlatEvent::REMOTE_PARTICIPANT_PRESENT, FlatEvent::FIRST_AUDIO_RECEIVED})) {
            return std::pair{*present, CallType::direct_join};
        }
        return std::nullopt;
    }
    if (const auto started = build(startedToAudio)) {
        if (m_startTopology == signaling::Topology::DIRECT) {
            return std::pair{*started, CallType::server_change_topology};
        }
        if (started->direction != metrics::CallDirection::join) {
            return std::pair{*started, CallType::server_incoming};
        }
        if (const auto connected = build({FlatEvent::CONVERSATION_CONNECTED, FlatEvent::FIRST_AUDIO_RECEIVED})) {
            return std::pair{*connected, CallType::server_join_server};
        }
    }
    if (const auto full =
            build({FlatEvent::CONVERSATION_CONNECTED, FlatEvent::REMOTE_PARTICIPANT_PRESENT, FlatEvent::FIRST_AUDIO_RECEIVED})) {
        return std::pair{*full, CallType::server_join_server};
    }
    return std::nullopt;
}

void FirstMediaReceivedMetric::receiveRtpMediaStats(const RtpMediaStats& stats)
{
    if (!m_firstAudioSeen || m_reported || !updateRtpMediaStats(m_stats, stats)) {
        return;
    }
    const auto collector = m_sdkMetrics.lock();
    if (!collector) {
        spdlog::warn("First media received metric: skipped due to internal error");
        m_reported = true;
        return;
    }
    if (const auto chosen = choose(m_stats->topology)) {
        collector->onFirstMediaReceived(chosen->first.intervalMs, *m_stats, chosen->second);
        m_reported = true;
    }
}

} // namespace calls

namespace calls {

SwitchP2pRelayMetric::SwitchP2pRelayMetric(std::weak_ptr<SdkMetrics> sdkMetrics)
    : m_sdkMetrics(std::move(sdkMetrics))
{
}

void SwitchP2pRelayMetric::receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats)
{
    if (entry.event != metrics::FlatEvent::SWITCH_TO_P2P_RELAY || !entry.extraData) {
        return;
    }
    const auto* relay = std::get_if<metrics::SwitchToP2PRelayExtraData>(&*entry.extraData);
    if (!relay) {
        CALLS_ASSERT_MSG(false, "wrong type of extra data specified, expected SwitchToP2PRelayExtraData");
        return;
    }
    m_pending = *relay;
    m_stats = stats;
}

void SwitchP2pRelayMetric::receiveRtpMediaStats(const RtpMediaStats& stats)
{
    if (!m_pending || !updateRtpMediaStats(m_stats, stats)) {
        return;
    }
    const auto collector = m_sdkMetrics.lock();
    if (!collector) {
        spdlog::warn("Switch to P2P relay metric: skipped due to internal error");
        return;
    }
    collector->onClientRequestedP2pRelay(m_pending->rttThreshold, m_pending->rttViolationIntervals, *m_stats);
    m_pending.reset();
}

VideoEncoderChangedMetric::VideoEncoderChangedMetric(std::weak_ptr<SdkMetrics> sdkMetrics)
    : m_sdkMetrics(std::move(sdkMetrics))
{
}

void VideoEncoderChangedMetric::receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats)
{
    if (entry.event != metrics::FlatEvent::VIDEO_ENCODER_CHANGED) {
        return;
    }
    if (!entry.extraData) {
        reportError(Error::EncoderDataMissing);
        return;
    }
    if (!stats) {
        reportError(Error::RtpMediaStatsMissing);
        return;
    }
    if (const auto* change = std::get_if<metrics::VideoEncoderChangedData>(&*entry.extraData)) {
        m_pending.push_back(EncoderChangeRecord{*change, stats});
    } else {
        reportError(Error::InvalidEncoderInfo);
    }
}

void VideoEncoderChangedMetric::receiveRtpMediaStats(const RtpMediaStats&)
{
    if (m_pending.empty()) {
        return;
    }
    const auto collector = m_sdkMetrics.lock();
    if (!collector) {
        spdlog::warn("Video encoder changed metric: skipped due to internal error");
        return;
    }
    for (const auto& record : m_pending) {
        collector->onVideoEncoderChanged(record.data, *record.stats);
    }
    m_pending.clear();
}

void VideoEncoderChangedMetric::reportError(Error error)
{
    switch (error) {
    case Error::RtpMediaStatsMissing:
        spdlog::error("Video encoder changed metrics: rtp media stats must be provided");
        break;
    case Error::EncoderDataMissing:
        CALLS_ASSERT_MSG(false, "Video encoder changed metrics: encoder data was not provided");
        break;
    case Error::InvalidEncoderInfo:
        CALLS_ASSERT_MSG(false, "Video encoder changed metrics: invalid encoder info format");
        break;
    }
}

} // namespace calls
