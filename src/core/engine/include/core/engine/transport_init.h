#pragma once

// The codec half of the engine's transport set-up: the video codec builder is configured from the
// transport configuration (codecs, providers allowed, the hardware priority map) and the features
// (simulcast), before any transport exists.

#include "calls/codecs/codec_factories_builder.h"
#include "core/types/config/feature_config.h"

#include <spdlog/spdlog.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calls {

struct TransportConfig {
    bool allowNativeCodecs = false;
    bool allowHardwareCodecs = false;
    // "<provider>=<codec>:<backend>#<backend>;..."
    std::string hardwareCodecPriorityMap;
    std::vector<std::string> supportedVideoCodecs;
    // The audio device watchdogs of the playout and capture paths.
    bool renderWatchdog = false;
    bool captureWatchdog = false;
    // Replaces the default WebRTC field trials as a whole.
    std::optional<std::map<std::string, std::string>> fieldTrials;
};

// Logs what the priority map and the simulcast switches give, lowers a provider the configuration
// does not allow, and hands the result to the builder. False when the builder refused it.
template <class Builder>
bool initCodecFactoriesBuilder(Builder& builder, const TransportConfig& config, const FeatureConfig& features);

namespace engine_detail {

struct CodecBuilderRecords {
    codecs::CodecFactoriesConfig config;
    codecs::DecoderFactoriesConfig decoders;
};

CodecBuilderRecords makeCodecBuilderRecords(const TransportConfig& config, const FeatureConfig& features);

} // namespace engine_detail

template <class Builder>
bool initCodecFactoriesBuilder(Builder& builder, const TransportConfig& config, const FeatureConfig& features)
{
    auto records = engine_detail::makeCodecBuilderRecords(config, features);
    if (!builder.init(std::move(records.config), std::move(records.decoders))) {
        spdlog::error("CallsSDK failed to initialize CodecFactoriesBuilder");
        return false;
    }
    return true;
}

} // namespace calls
