#include "core/types/config/audio_options.h"

#include "core/types/json/json.h"

CALLS_JSON_INSTANTIATE(calls::AudioUnitMacConfig)
CALLS_JSON_INSTANTIATE(calls::AutoVolumeReductionConfig)
CALLS_JSON_INSTANTIATE(calls::AudioConfig::MicrophoneConfig)
CALLS_JSON_INSTANTIATE(calls::SimulcastFeatureConfig)
