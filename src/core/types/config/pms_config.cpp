#include "core/types/config/pms_config.h"

#include "core/types/json/json.h"

namespace calls {

namespace {

// The configuration the service runs with until the settings service has delivered one.
constexpr std::string_view kDefaultPMSConfig = R"json({
    "common": {
        "field_trials": {
            "WebRTC-Aec3TransparentModeHmm": "Enabled",
            "WebRTC-Audio-AdaptivePtime": "Enabled,enabled:true,use_slow_adaptation:false,min_encoder_bitrate:16kbps",
            "WebRTC-Audio-Allocation": "min:32kbps,max:32kbps",
            "WebRTC-Audio-StableTargetAdaptation": "Enabled",
            "WebRTC-Bwe-LossBasedBweV2": "Enabled:true,CandidateFactors:1.02|1.0|0.95,DelayBasedCandidate:true,HigherBwBiasFactor:0.0,HigherLogBwBiasFactor:0.0,ObservationDurationLowerBound:250ms,InstantUpperBoundBwBalance:75kbps,BwRampupUpperBoundFactor:1000000.0,InstantUpperBoundTemporalWeightFactor:0.9,TemporalWeightFactor:0.9,MaxIncreaseFactor:1.3,NewtonStepSize:0.75,InherentLossUpperBoundBwBalance:75kbps,LossThresholdOfHighBandwidthPreference:0.15,NotIncreaseIfInherentLossLessThanAverageLoss:true,_20230522",
            "WebRTC-PcFactoryDefaultBitrates": "min:32kbps,start:300kbps,max:3000kbps",
            "WebRTC-RttMult": "Enabled-1.0,1000",
            "WebRTC-SpsPpsIdrIsH264Keyframe": "Enabled",
            "WebRTC-Video-QualityScaling": "Enabled-29,95,149,205,28,39,26,36,0.9995,0.9999,1",
            "WebRTC-CALLS-OpusNoLACE": "Enabled",
            "WebRTC-CALLS-DREDMinBitrate": "Enabled,48000",
            "WebRTC-CALLS-RecalculateDRED": "Disabled"
        }
    },
    "direct": {
        "use_dtx": true,
        "use_fec": true,
        "dred": 100,
        "opus_maxaveragebitrate": 64000,
        "video_adaptation_config": {
            "enable_switch_to_vpx": true,
            "scalability_mode": "L1T2",
            "bad_network": {"rttMsec": 1000, "lossPercent": 4},
            "good_network": {"rttMsec": 700, "lossPercent": 2},
            "enable_webrtc_resolution_adaptation": false
        }
    },
    "server": {
        "use_dtx": true,
        "use_fec": true,
        "dred": 100,
        "peer_connection_timeout_ms": -1,
        "video_adaptation_config": {
            "enable_switch_to_vpx": true,
            "scalability_mode": "L1T2",
            "bad_network": {"rttMsec": 1000, "lossPercent": 4},
            "good_network": {"rttMsec": 700, "lossPercent": 2},
            "enable_webrtc_resolution_adaptation": false
        }
    }
})json";

} // namespace

PMSConfig PMSConfig::fromDelivered(DeliveredPMSConfig sections, std::optional<std::string> marker)
{
    return PMSConfig{std::move(sections.common), std::move(sections.direct), std::move(sections.server), std::move(marker)};
}

std::string_view defaultPMSConfigText() { return kDefaultPMSConfig; }

const PMSConfig* configInForce(const MarkedPMSConfigSet& set)
{
    if (set.experimental) {
        return &*set.experimental;
    }
    return set.base ? &*set.base : nullptr;
}

const RTCPeerConfig& peerConfigFor(const PMSConfig& config, bool serverTopology)
{
    return serverTopology ? config.server : config.direct;
}

} // namespace calls

CALLS_JSON_INSTANTIATE(calls::RTCWebRTCConfig)
CALLS_JSON_INSTANTIATE(calls::RTCWebSocketConfig)
CALLS_JSON_INSTANTIATE(calls::RTCStatsCollectorConfig)
CALLS_JSON_INSTANTIATE(calls::RTCCommonConfig)
CALLS_JSON_INSTANTIATE(calls::DeliveredPMSConfig)
CALLS_JSON_INSTANTIATE(calls::PMSConfig)
CALLS_JSON_INSTANTIATE(calls::MarkedPMSConfigSet)
