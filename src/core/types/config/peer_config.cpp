#include "core/types/config/peer_config.h"

#include "core/types/json/json.h"

namespace calls {

std::string_view toString(ScalabilityMode mode) { return meta::enumToText(mode); }

std::string_view toString(RtcpMuxingPolicy policy) { return meta::enumToText(policy); }

std::string_view toString(StreamBundlingPolicy policy) { return meta::enumToText(policy); }

bool isValid(const P2PRelayConfig& config)
{
    return config.rtt_threshold_ms > 0 && (!config.rtt_violation_interval_ms || *config.rtt_violation_interval_ms >= 0);
}

} // namespace calls

CALLS_JSON_INSTANTIATE(calls::NetworkThreshold)
CALLS_JSON_INSTANTIATE(calls::P2PRelayConfig)
CALLS_JSON_INSTANTIATE(calls::VideoAdaptationConfig)
CALLS_JSON_INSTANTIATE(calls::RTCPeerConfig)
