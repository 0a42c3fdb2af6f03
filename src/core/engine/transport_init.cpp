#include "core/engine/transport_init.h"

#include <spdlog/spdlog.h>

namespace calls::engine_detail {

CodecBuilderRecords makeCodecBuilderRecords(const TransportConfig& config, const FeatureConfig& features)
{
    CodecBuilderRecords records;
    records.config.supportedCodecs = config.supportedVideoCodecs;
    auto parsed = codecs::parseHardwareCodecPriorityMap(config.hardwareCodecPriorityMap);
    if (!parsed.errors.empty()) {
        if (parsed.isUsable())
            spdlog::warn("CallsSDK has warning(s) while parsing hardware codec priority map: {}", parsed.errors);
        else
            spdlog::error("CallsSDK failed to parse hardware codec priority map, error: {}", parsed.errors);
    }
    records.config.provider = parsed.provider;
    records.config.priorities = std::move(parsed.priorities);
    records.config.preferHwFrames = parsed.preferHwFrames;
    records.config.options = std::move(parsed.options);

    records.config.encoderOptions.simulcastSoftware = features.enableSimulcastSW;
    records.config.encoderOptions.simulcastHardware = features.enableSimulcastHW;
    spdlog::info("CallsSDK has Simulcast {} (SW:{} HW:{})",
                 features.enableSimulcastSW || features.enableSimulcastHW ? "enabled" : "disabled", features.enableSimulcastSW,
                 features.enableSimulcastHW);

    const auto allowed = codecs::restrictCodecProvider(parsed.provider, {config.allowNativeCodecs, config.allowHardwareCodecs})
                             .value_or(codecs::CodecProvider::Default);
    if (allowed != parsed.provider) {
        spdlog::warn("CallsSDK restricts codec provider from '{}' to '{}'", codecs::toCodecProviderName(parsed.provider),
                     codecs::toCodecProviderName(allowed));
        records.config.provider = allowed;
    }
    records.decoders.supportedCodecs = config.supportedVideoCodecs;
    records.decoders.nativeCodecs = config.allowNativeCodecs;
    return records;
}

} // namespace calls::engine_detail
