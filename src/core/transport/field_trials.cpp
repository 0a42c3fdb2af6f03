#include "core/transport/field_trials.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace calls::transport {

AppliedFieldTrials::AppliedFieldTrials(std::map<std::string, std::string, std::less<>> trials) { m_trials = std::move(trials); }

std::string AppliedFieldTrials::Lookup(absl::string_view key) const
{
    const std::string_view name(key.data(), key.size());
    const auto found = m_trials.find(name);
    if (found == m_trials.end())
        return {};
    {
        // WebRTC ignores names it does not know; the first read of a name shows that it applies.
        std::lock_guard lock(m_appliedMutex);
        if (!m_applied.emplace(found->first).second)
            return found->second;
    }
    spdlog::info("WebRTC field trial applied: {}={}", found->first, found->second);
    return found->second;
}

std::set<std::string> AppliedFieldTrials::appliedNames() const
{
    std::lock_guard lock(m_appliedMutex);
    return {m_applied.begin(), m_applied.end()};
}

std::unique_ptr<codecs::WebRTCFieldTrialsMap> makeDefaultFieldTrials()
{
    static const std::map<std::string, std::string, std::less<>> defaults = {
        {"WebRTC-Aec3TransparentModeHmm", "Enabled"},
        {"WebRTC-Audio-AdaptivePtime", "Enabled,enabled:true,use_slow_adaptation:false,min_encoder_bitrate:16kbps"},
        {"WebRTC-Audio-Allocation", "min:32kbps,max:32kbps"},
        {"WebRTC-Audio-StableTargetAdaptation", "Enabled"},
        {"WebRTC-Bwe-LossBasedBweV2",
         "Enabled:true,CandidateFactors:1.02|1.0|0.95,DelayBasedCandidate:true,HigherBwBiasFactor:0.0,"
         "HigherLogBwBiasFactor:0.0,ObservationDurationLowerBound:250ms,InstantUpperBoundBwBalance:75kbps,"
         "BwRampupUpperBoundFactor:1000000.0,InstantUpperBoundTemporalWeightFactor:0.9,TemporalWeightFactor:0.9,"
         "MaxIncreaseFactor:1.3,NewtonStepSize:0.75,InherentLossUpperBoundBwBalance:75kbps,"
         "LossThresholdOfHighBandwidthPreference:0.15,NotIncreaseIfInherentLossLessThanAverageLoss:true,_20230522"},
        {"WebRTC-CALLS-DREDMinBitrate", "Enabled,48000"},
        {"WebRTC-CALLS-OpusNoLACE", "Enabled"},
        {"WebRTC-CALLS-RecalculateDRED", "Disabled"},
        {"WebRTC-PcFactoryDefaultBitrates", "min:32kbps,start:300kbps,max:3000kbps"},
        {"WebRTC-RttMult", "Enabled-1.0,1000"},
        {"WebRTC-SpsPpsIdrIsH264Keyframe", "Enabled"},
        {"WebRTC-Video-QualityScaling", "Enabled-29,95,149,205,28,39,26,36,0.9995,0.9999,1"},
    };
    return std::make_unique<AppliedFieldTrials>(defaults);
}

} // namespace calls::transport
