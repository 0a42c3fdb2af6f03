#include "calls/codecs/ffmpeg/controlled_stream_encoder.h"

#include "calls/codecs/ffmpeg/encoder.h"

#include <foundation/assert.h>

#include <spdlog/spdlog.h>

namespace calls::codecs::ffmpeg {
namespace {

Resolution resolutionOf(const StreamEncoder& encoder)
{
    const auto [width, height] = encoder.resolution();
    return {width, height};
}

// The controller's initial correction around the stream encoder's own init.
template <typename Controller>
EncoderOpResult controlledInit(StreamEncoder& encoder, Controller& controller, const BitrateParams& params)
{
    const auto corrected = controller.correctInitial(resolutionOf(encoder), params);
    if (corrected.params != params) {
        spdlog::info("StreamEncoder ptr: {} correcting initial {} to {}", fmt::ptr(&encoder), params, corrected.params);
    }
    const auto result = encoder.StreamEncoder::init(corrected.params);
    if (result.result != EncoderOpResult::SUCCESS) {
        return result;
    }
    if (corrected.currentAfterInit) {
        auto after = corrected.params;
        after.cur = *corrected.currentAfterInit;
        encoder.StreamEncoder::setRates(after);
    }
    return result;
}

template <typename Controller>
void controlledSetRates(StreamEncoder& encoder, Controller& controller, const BitrateParams& params)
{
    const auto corrected = controller.correctRates(params);
    if (corrected.action == RatesAction::Reinitialize) {
        encoder.encode(nullptr);
        encoder.release();
        encoder.init(corrected.params);
        return;
    }
    if (corrected.params != params) {
        spdlog::debug("StreamEncoder ptr: {} correcting rates {} to {}", fmt::ptr(&encoder), params, corrected.params);
    }
    encoder.StreamEncoder::setRates(corrected.params);
}

} // namespace

StreamEncoderControlledRates::StreamEncoderControlledRates(StreamId streamId, EncoderState state,
                                                           std::unique_ptr<StreamBitrateController> controller,
                                                           circles::WPtr<circles::MainMemoryPool> pool)
    : StreamEncoderControlledBase(streamId, std::move(state), std::move(pool))
    , m_controller(std::move(controller))
{
    CALLS_ASSERT(m_controller);
    spdlog::debug("StreamEncoder ptr: {} create {}", fmt::ptr(this), m_controller ? m_controller->toString() : std::string());
}

StreamEncoder::OpResult StreamEncoderControlledRates::init(const BitrateParams& params)
{
    return controlledInit(*this, *m_controller, params);
}

void StreamEncoderControlledRates::setRates(const BitrateParams& params) { controlledSetRates(*this, *m_controller, params); }

StreamEncoderControlledRatesFrames::StreamEncoderControlledRatesFrames(StreamId streamId, EncoderState state,
                                                                       std::unique_ptr<StreamFramesBitrateController> controller,
                                                                       circles::WPtr<circles::MainMemoryPool> pool)
    : StreamEncoderControlledBase(streamId, std::move(state), std::move(pool))
    , m_controller(std::move(controller))
{
    CALLS_ASSERT(m_controller);
    spdlog::debug("StreamEncoder ptr: {} create {}", fmt::ptr(this), m_controller ? m_controller->toString() : std::string());
}

StreamEncoder::OpResult StreamEncoderControlledRatesFrames::init(const BitrateParams& params)
{
    return controlledInit(*this, *m_controller, params);
}

void StreamEncoderControlledRatesFrames::setRates(const BitrateParams& params)
{
    controlledSetRates(*this, *m_controller, params);
}

StreamEncoder::OpResult StreamEncoderControlledRatesFrames::encode(const webrtc::VideoFrame* frame)
{
    const auto correction = m_controller->onFrame(frame ? std::optional(frame->timestamp()) : std::nullopt);
    if (correction && correction->action == RatesAction::Reinitialize) {
        StreamEncoder::encode(nullptr);
        release();
        const auto result = init(correction->params);
        if (result.result != OpResult::SUCCESS) {
            return result;
        }
    } else if (correction) {
        StreamEncoder::setRates(correction->params);
    }
    return StreamEncoder::encode(frame);
}

std::unique_ptr<StreamEncoder> createStreamEncoder(StreamEncoder::StreamId streamId, EncoderState state,
                                                   circles::WPtr<circles::MainMemoryPool> pool)
{
    const auto vendor = getHwVendor(state.encoder, state.hwConfig);
    const auto codec = state.codec ? state.codec->codecType : webrtc::kVideoCodecGeneric;
    switch (vendor) {
    case HwVendor::QSV:
        if (codec == webrtc::kVideoCodecH264) {
            return std::make_unique<StreamEncoderControlledRatesFrames>(
                streamId, std::move(state), std::make_unique<StreamBitrateControllerH264QSV>(), std::move(pool));
        }
        if (codec == webrtc::kVideoCodecVP9) {
            return std::make_unique<StreamEncoderControlledRates>(
                streamId, std::move(state), std::make_unique<StreamBitrateControllerVP9QSV>(), std::move(pool));
        }
        break;
    case HwVendor::VAAPI:
    case HwVendor::AMF:
        return std::make_unique<StreamEncoderControlledRatesFrames>(
            streamId, std::move(state), std::make_unique<StreamBitrateControllerStepwise>(0.15, 1000), std::move(pool));
    case HwVendor::NVENC:
    case HwVendor::Unknown:
        break;
    }
    return std::make_unique<StreamEncoder>(streamId, std::move(state), std::move(pool));
}

} // namespace calls::codecs::ffmpeg
