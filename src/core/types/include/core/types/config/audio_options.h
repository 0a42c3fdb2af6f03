#pragma once

// Small option records of the audio path and the video encoders, delivered as JSON texts in feature
// toggles and in the calls configuration. Every member is required.

#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>

namespace calls {

// Switches of the platform audio unit; carried, stored and logged.
struct AudioUnitMacConfig {
    bool enableProcessing = true;
    bool enableAgc = true;

    AudioUnitMacConfig() = default;
    AudioUnitMacConfig(bool enableProcessing_, bool enableAgc_)
        : enableProcessing(enableProcessing_)
        , enableAgc(enableAgc_)
    {
    }

    bool operator==(const AudioUnitMacConfig&) const = default;
};

// Lowering of the playback volume while the local user speaks.
struct AutoVolumeReductionConfig {
    float reduction = 0;        // gain taken off per analysed frame
    float increase = 0;         // gain added back per analysed frame
    float minOutputLevel = 0;   // lowest playback gain
    float voiceProbability = 0; // from which a frame counts as speech
    std::uint32_t gainCooldownMs = 0;
    std::uint8_t voiceActivityLevelDb = 0;

    bool operator==(const AutoVolumeReductionConfig&) const = default;
};

struct AudioConfig {
    // Level thresholds (dB) of microphone activity tracking.
    struct MicrophoneConfig {
        std::int8_t inactivityMaxLevel = 0;
        std::int8_t activityMinLevel = 0;

        bool operator==(const MicrophoneConfig&) const = default;
    };

    MicrophoneConfig microphoneConfig{-50, -44};
};

struct SimulcastFeatureConfig {
    bool enableSW = false;
    bool enableHW = false;

    bool operator==(const SimulcastFeatureConfig&) const = default;
};

inline bool isValid(const AudioUnitMacConfig&) { return true; }

inline bool isValid(const AutoVolumeReductionConfig& config)
{
    return config.reduction > 0 && config.increase > 0 && config.minOutputLevel >= 0 && config.voiceProbability >= 0;
}

inline bool isValid(const AudioConfig::MicrophoneConfig& config)
{
    return config.inactivityMaxLevel < config.activityMinLevel && config.inactivityMaxLevel <= 0 && config.activityMinLevel <= 0;
}

inline bool isValid(const SimulcastFeatureConfig& config) { return !(config.enableHW && !config.enableSW); }

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::AudioUnitMacConfig, enableProcessing, enableAgc);
BOOST_HANA_ADAPT_STRUCT(calls::AutoVolumeReductionConfig, reduction, increase, minOutputLevel, voiceProbability, gainCooldownMs,
                        voiceActivityLevelDb);
BOOST_HANA_ADAPT_STRUCT(calls::AudioConfig::MicrophoneConfig, inactivityMaxLevel, activityMinLevel);
BOOST_HANA_ADAPT_STRUCT(calls::SimulcastFeatureConfig, enableSW, enableHW);

CALLS_JSON_EXTERN(calls::AudioUnitMacConfig)
CALLS_JSON_EXTERN(calls::AutoVolumeReductionConfig)
CALLS_JSON_EXTERN(calls::AudioConfig::MicrophoneConfig)
CALLS_JSON_EXTERN(calls::SimulcastFeatureConfig)
