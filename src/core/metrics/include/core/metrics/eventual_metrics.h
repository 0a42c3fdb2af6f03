#pragma once

// The metric consumers behind a call's metrics hub: each watches the hub's events for the ones it
// measures and, once statistics that identify the conversation are there, reports through the
// metrics collector, at most once per call. They run under the hub's consumers lock and never call
// back into the hub.

#include "core/metrics/metrics_manager.h"
#include "core/metrics/sdk_metrics.h"
#include "core/transport/connection_events.h"

#include <api/peer_connection_interface.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace calls {

// Keeps the first statistics that identify the conversation; until then each delivery replaces the
// held ones. True when the held statistics identify it.
bool updateRtpMediaStats(std::optional<RtpMediaStats>& held, const RtpMediaStats& incoming);

// The transport's state of the same number; none (reported) for a value WebRTC does not have.
std::optional<transport::ConnectionState> toCallsConnectionState(webrtc::PeerConnectionInterface::PeerConnectionState state);

// The topology a TOPOLOGY_CHANGED entry carries; none (reported) without one.
std::optional<signaling::Topology> extractTopology(const metrics::FlatEntry& evt);

// Reports "call_init" with the flow direction of the call's first starting event.
class CallInitMetric final : public metrics::EventualMetricConsumer {
public:
    explicit CallInitMetric(std::weak_ptr<SdkMetrics> sdkMetrics);

    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override;
    void receiveRtpMediaStats(const RtpMediaStats& stats) override;

private:
    std::weak_ptr<SdkMetrics> m_sdkMetrics;
    std::optional<RtpMediaStats> m_stats;
    metrics::CallDirection m_flowDirection = metrics::CallDirection::outgoing;
    bool m_anonymous = false;
    bool m_received = false;
    bool m_reported = false;
};

// Reports "first_media_sent" once media went out.
class FirstMediaSentMetric final : public metrics::EventualMetricConsumer {
public:
    explicit FirstMediaSentMetric(std::weak_ptr<SdkMetrics> sdkMetrics);

    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override;
    void receiveRtpMediaStats(const RtpMediaStats& stats) override;

private:
    std::weak_ptr<SdkMetrics> m_sdkMetrics;
    std::optional<RtpMediaStats> m_stats;
    bool m_received = false;
    bool m_reported = false;
};

// Reports "first_media_received": the time from the call's start to its first remote audio, with
// the way the call was set up.
class FirstMediaReceivedMetric final : public metrics::EventualMetricConsumer {
public:
    explicit FirstMediaReceivedMetric(std::weak_ptr<SdkMetrics> sdkMetrics);

    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override;
    void receiveRtpMediaStats(const RtpMediaStats& stats) override;

    struct Result {
        std::optional<metrics::CallDirection> direction;
        std::int32_t intervalMs = 0;
    };

private:
    std::optional<Result> build(const std::vector<metrics::FlatEvent>& pattern) const;
    std::optional<std::pair<Result, metrics::CallType>> choose(signaling::Topology topology) const;

    std::weak_ptr<SdkMetrics> m_sdkMetrics;
    std::unordered_map<std::uint64_t, std::vector<metrics::FlatEntry>> m_entries;
    std::optional<RtpMediaStats> m_stats;
    signaling::Topology m_startTopology = signaling::Topology::UNKNOWN;
    bool m_firstAudioSeen = false;
    bool m_reported = false;
};

metrics::CallType getP2PCallTypeFromDirection(metrics::CallDirection direction);

// Reports each switch of the direct connection to a relay; a second switch before the report
// replaces the first.
class SwitchP2pRelayMetric final : public metrics::EventualMetricConsumer {
public:
    explicit SwitchP2pRelayMetric(std::weak_ptr<SdkMetrics> sdkMetrics);

    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override;
    void receiveRtpMediaStats(const RtpMediaStats& stats) override;

private:
    std::weak_ptr<SdkMetrics> m_sdkMetrics;
    std::optional<RtpMediaStats> m_stats;
    std::optional<metrics::SwitchToP2PRelayExtraData> m_pending;
};

struct EncoderChangeRecord {
    metrics::VideoEncoderChangedData data;
    std::optional<RtpMediaStats> stats;
};

// Reports every encoder change of the network adaptation, each with the statistics of its moment.
class VideoEncoderChangedMetric : public metrics::EventualMetricConsumer {
public:
    enum class Error : std::int32_t { RtpMediaStatsMissing = 0, EncoderDataMissing = 1, InvalidEncoderInfo = 2 };

    explicit VideoEncoderChangedMetric(std::weak_ptr<SdkMetrics> sdkMetrics);

    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>& stats) override;
    void receiveRtpMediaStats(const RtpMediaStats& stats) override;
    virtual void reportError(Error error);

private:
    std::weak_ptr<SdkMetrics> m_sdkMetrics;
    std::vector<EncoderChangeRecord> m_pending;
};

} // namespace calls
