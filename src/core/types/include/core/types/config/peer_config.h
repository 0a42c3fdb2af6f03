#pragma once

// WebRTC options of one call topology and the video adaptation configuration. Member names are the
// JSON names of the server-delivered settings.

#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace calls {

enum class ScalabilityMode : std::uint8_t { UNKNOWN = 0, L1T1 = 1, L1T2 = 2, L1T3 = 3 };
enum class RtcpMuxingPolicy : std::uint8_t { UNKNOWN = 0, NEGOTIATE = 1, REQUIRE = 2 };
enum class StreamBundlingPolicy : std::uint8_t { UNKNOWN = 0, BALANCED = 1, MAX_BUNDLE = 2, MAX_COMPAT = 3 };

std::string_view toString(ScalabilityMode mode);
std::string_view toString(RtcpMuxingPolicy policy);
std::string_view toString(StreamBundlingPolicy policy);

// Round-trip time and loss limits of one network grade.
struct NetworkThreshold {
    std::int32_t rttMsec = 0;
    std::int32_t lossPercent = 0;

    bool operator==(const NetworkThreshold&) const = default;
};

// Thresholds of the peer-to-peer relay controller.
struct P2PRelayConfig {
    std::int32_t rtt_threshold_ms = 0;
    std::optional<std::int32_t> rtt_violation_interval_ms;

    bool operator==(const P2PRelayConfig&) const = default;
};

// A relay controller is made only from a positive threshold and a non-negative interval.
bool isValid(const P2PRelayConfig& config);

struct VideoAdaptationConfig {
    std::optional<std::int32_t> adaptation_switch_on_delay_sec;  // 5 s when empty
    std::optional<std::int32_t> adaptation_switch_off_delay_sec; // 30 s when empty
    std::optional<bool> enable_switch_to_vpx;
    std::optional<bool> enable_switch_to_vpx_simulcast;
    std::optional<ScalabilityMode> scalability_mode;
    NetworkThreshold bad_network;
    NetworkThreshold good_network;
    std::optional<std::int32_t> worst_net_frame_width; // 320 px when empty
    std::optional<std::int32_t> bad_net_frame_width;   // 640 px when empty
    std::optional<bool> enable_webrtc_resolution_adaptation;

    bool operator==(const VideoAdaptationConfig&) const = default;
};

// Every member is optional: an empty one leaves the reader's own default in force.
struct RTCPeerConfig {
    std::optional<std::int32_t> audio_rtcp_report_interval_ms;
    std::optional<std::int32_t> video_rtcp_report_interval_ms;
    std::optional<bool> suspend_below_min_bitrate;
    std::optional<bool> prerenderer_smoothing;
    std::optional<StreamBundlingPolicy> streaming_bundling_policy;
    std::optional<RtcpMuxingPolicy> rtcp_muxing_policy;
    std::optional<bool> disable_link_local_networks_ice;
    std::optional<bool> combined_audio_video_bwe;
    std::optional<bool> allow_codec_switching;
    std::optional<bool> use_dtx;
    std::optional<bool> use_fec;
    std::optional<bool> use_red;
    std::optional<std::int32_t> dred;
    std::optional<std::int32_t> opus_maxaveragebitrate;
    std::optional<std::int32_t> ice_connection_receiving_timeout_ms;
    std::optional<std::int32_t> peer_connection_timeout_ms;
    std::optional<P2PRelayConfig> p2p_relay;
    std::optional<VideoAdaptationConfig> video_adaptation_config;

    bool operator==(const RTCPeerConfig&) const = default;
};

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::NetworkThreshold, rttMsec, lossPercent);
BOOST_HANA_ADAPT_STRUCT(calls::P2PRelayConfig, rtt_threshold_ms, rtt_violation_interval_ms);
BOOST_HANA_ADAPT_STRUCT(calls::VideoAdaptationConfig, adaptation_switch_on_delay_sec, adaptation_switch_off_delay_sec,
                        enable_switch_to_vpx, enable_switch_to_vpx_simulcast, scalability_mode, bad_network, good_network,
                        worst_net_frame_width, bad_net_frame_width, enable_webrtc_resolution_adaptation);
BOOST_HANA_ADAPT_STRUCT(calls::RTCPeerConfig, audio_rtcp_report_interval_ms, video_rtcp_report_interval_ms,
                        suspend_below_min_bitrate, prerenderer_smoothing, streaming_bundling_policy, rtcp_muxing_policy,
                        disable_link_local_networks_ice, combined_audio_video_bwe, allow_codec_switching, use_dtx, use_fec,
                        use_red, dred, opus_maxaveragebitrate, ice_connection_receiving_timeout_ms, peer_connection_timeout_ms,
                        p2p_relay, video_adaptation_config);

template <>
struct calls::meta::EnumTexts<calls::ScalabilityMode> {
    static constexpr std::array<const char*, 4> names{"UNKNOWN", "L1T1", "L1T2", "L1T3"};
};
template <>
struct calls::meta::EnumTexts<calls::RtcpMuxingPolicy> {
    static constexpr std::array<const char*, 3> names{"UNKNOWN", "NEGOTIATE", "REQUIRE"};
};
template <>
struct calls::meta::EnumTexts<calls::StreamBundlingPolicy> {
    static constexpr std::array<const char*, 4> names{"UNKNOWN", "BALANCED", "MAX_BUNDLE", "MAX_COMPAT"};
};

CALLS_JSON_EXTERN(calls::NetworkThreshold)
CALLS_JSON_EXTERN(calls::P2PRelayConfig)
CALLS_JSON_EXTERN(calls::VideoAdaptationConfig)
CALLS_JSON_EXTERN(calls::RTCPeerConfig)
