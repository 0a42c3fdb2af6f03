#pragma once

// The server-delivered WebRTC settings: a base and an experimental configuration, each with a
// "common" section and one section per call topology.

#include "core/types/config/peer_config.h"
#include "core/types/config/webrtc_aec_config.h"
#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

struct RTCWebRTCConfig {
    std::optional<std::vector<WebRTCAecConfig>> aec; // echo cancellers in processing order

    bool operator==(const RTCWebRTCConfig&) const = default;
};

struct RTCWebSocketConfig {
    std::optional<std::int32_t> connect_timeout_ms;
    std::optional<std::int32_t> reconnect_timeout_ms;
    std::optional<std::int32_t> idle_timeout_ms;

    bool operator==(const RTCWebSocketConfig&) const = default;
};

struct RTCStatsCollectorConfig {
    std::optional<std::int32_t> collection_interval_ms;
    std::optional<std::int32_t> send_interval_ms;
    std::optional<std::int32_t> log_interval_ms;

    bool operator==(const RTCStatsCollectorConfig&) const = default;
};

// Settings shared by both topologies; an empty member means "not configured".
struct RTCCommonConfig {
    std::optional<meta::FieldTrialMap> field_trials;
    std::optional<std::int32_t> max_packet_size;
    std::optional<RTCWebRTCConfig> webrtc;
    std::optional<RTCWebSocketConfig> websocket;
    std::optional<RTCStatsCollectorConfig> stats_collector;

    bool operator==(const RTCCommonConfig&) const = default;
};

// A configuration as the settings service delivers it: the three sections, no marker.
struct DeliveredPMSConfig {
    RTCCommonConfig common;
    RTCPeerConfig direct;
    RTCPeerConfig server;

    bool operator==(const DeliveredPMSConfig&) const = default;
};

// One configuration in the form the settings cache keeps: the sections and the settings marker.
struct PMSConfig {
    RTCCommonConfig common;
    RTCPeerConfig direct;
    RTCPeerConfig server;
    std::optional<std::string> marker;

    DeliveredPMSConfig delivered() const { return {common, direct, server}; }
    static PMSConfig fromDelivered(DeliveredPMSConfig sections, std::optional<std::string> marker);

    bool operator==(const PMSConfig&) const = default;
};

struct MarkedPMSConfigSet {
    std::optional<PMSConfig> base;
    std::optional<PMSConfig> experimental; // replaces "base" as a whole when present

    bool operator==(const MarkedPMSConfigSet&) const = default;
};

// The marker of the built-in default configuration, which is never written to a cache file.
inline constexpr std::string_view kDefaultPMSConfigMarker = "000000";

// The built-in default configuration in the full form, without a marker.
std::string_view defaultPMSConfigText();

// The experimental configuration when present, else the base one; null when the set holds neither.
const PMSConfig* configInForce(const MarkedPMSConfigSet& set);

// "server" for peer connections of the server topology, "direct" for every other one.
const RTCPeerConfig& peerConfigFor(const PMSConfig& config, bool serverTopology);

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::RTCWebRTCConfig, aec);
BOOST_HANA_ADAPT_STRUCT(calls::RTCWebSocketConfig, connect_timeout_ms, reconnect_timeout_ms, idle_timeout_ms);
BOOST_HANA_ADAPT_STRUCT(calls::RTCStatsCollectorConfig, collection_interval_ms, send_interval_ms, log_interval_ms);
BOOST_HANA_ADAPT_STRUCT(calls::RTCCommonConfig, field_trials, max_packet_size, webrtc, websocket, stats_collector);
BOOST_HANA_ADAPT_STRUCT(calls::DeliveredPMSConfig, common, direct, server);
BOOST_HANA_ADAPT_STRUCT(calls::PMSConfig, common, direct, server, marker);
BOOST_HANA_ADAPT_STRUCT(calls::MarkedPMSConfigSet, base, experimental);

CALLS_JSON_EXTERN(calls::RTCWebRTCConfig)
CALLS_JSON_EXTERN(calls::RTCWebSocketConfig)
CALLS_JSON_EXTERN(calls::RTCStatsCollectorConfig)
CALLS_JSON_EXTERN(calls::RTCCommonConfig)
CALLS_JSON_EXTERN(calls::DeliveredPMSConfig)
CALLS_JSON_EXTERN(calls::PMSConfig)
CALLS_JSON_EXTERN(calls::MarkedPMSConfigSet)
