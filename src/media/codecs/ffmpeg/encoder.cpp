#include "calls/codecs/ffmpeg/encoder.h"

#include <foundation/assert.h>

#include <modules/video_coding/include/video_error_codes.h>
#include <system_wrappers/include/metrics.h>

#include <spdlog/spdlog.h>

namespace calls::codecs::ffmpeg {
namespace {

enum EncoderEvent { kInit = 0, kError = 1, kBoundary = 16 };

void addEvent(EncoderEvent event) { RTC_HISTOGRAM_ENUMERATION("WebRTC.Video.EncoderImpl.Event", event, kBoundary); }

} // namespace

Encoder::Encoder(CodecContext&& context, circles::WPtr<circles::MainMemoryPool> pool)
    : m_memoryPool(std::move(pool))
    , m_context(std::move(context))
{
}

Encoder::~Encoder() { process(State::Uninitialized); }

void Encoder::reportError()
{
    if (!m_errorReported) {
        m_errorReported = true;
        addEvent(kError);
    }
}

int Encoder::InitEncode(const webrtc::VideoCodec* codecSettings, const webrtc::VideoEncoder::Settings&)
{
    if (!m_initialized) {
        m_initialized = true;
        addEvent(kInit);
    }
    if (!codecSettings || toAVCodecID(codecSettings->codecType) != m_context.codecId() || codecSettings->maxFramerate == 0 ||
        codecSettings->width == 0 || codecSettings->height == 0) {
        reportError();
        return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
    }
    if (codecSettings->numberOfSimulcastStreams > 1) {
        reportError();
        return WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED;
    }
    if (const auto mode = codecSettings->GetScalabilityMode(); mode && *mode != webrtc::ScalabilityMode::kL1T1) {
        reportError();
        return WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
    }
    if (const auto released = Release(); released != 0) {
        reportError();
        return released;
    }
    switch (codecSettings->codecType) {
    case webrtc::kVideoCodecVP9:
        if (codecSettings->VP9().numberOfTemporalLayers > 1 || codecSettings->VP9().numberOfSpatialLayers > 1) {
            return WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
        }
        break;
    case webrtc::kVideoCodecH264:
        if (codecSettings->H264().numberOfTemporalLayers > 1) {
            return WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
        }
        break;
    default:
        return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
    }
    m_codecSettings = *codecSettings;
    return process(State::Ready);
}

std::int32_t Encoder::RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback)
{
    if (m_encoder) {
        m_encoder->setCallback(callback);
    }
    m_callback = callback;
    return WEBRTC_VIDEO_CODEC_OK;
}

std::int32_t Encoder::Release() { return process(State::Uninitialized); }

std::int32_t Encoder::Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* frameTypes)
{
    if (!m_initialized) {
        spdlog::error("ffmpeg::Encoder::Encode() called while uninitialized");
        reportError();
        return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    }
    if (frameTypes && !frameTypes->empty() && m_encoder && frameTypes->front() == webrtc::VideoFrameType::kVideoFrameKey) {
        m_encoder->requestKeyFrame();
    }
    m_pendingFrame = &frame;
    const auto result = process(State::Ready);
    m_pendingFrame = nullptr;
    return result;
}

void Encoder::SetRates(const RateControlParameters& parameters)
{
    m_rates = parameters;
    if (parameters.framerate_fps < 1.0) {
        if (parameters.framerate_fps != 0.0) {
            spdlog::error("ffmpeg::Encoder frame rate: {}", parameters.framerate_fps);
            return;
        }
        if (m_encoder && m_encoder->isSending()) {
            m_encoder->flush();
            m_encoder->setSendingState(false);
        }
        return;
    }
    if (parameters.bitrate.get_sum_bps() == 0) {
        if (m_encoder && m_encoder->isSending()) {
            const int flushed = m_encoder->flush();
            m_encoder->setSendingState(false);
            if (flushed == 2) {
                if (const auto code = process(State::Uninitialized); code != 0) {
                    spdlog::warn("ffmpeg::Encoder deinit error occured ({})", code);
                }
            }
        }
        return;
    }
    if (m_state == State::Uninitialized) {
        if (const auto code = process(State::Ready); code != 0) {
            spdlog::error("ffmpeg::Encoder init error occured when unpaused ({})", code);
        }
    }
    if (m_encoder) {
        m_encoder->setRates(parameters);
        m_encoder->setSendingState(true);
    }
}

webrtc::VideoEncoder::EncoderInfo Encoder::GetEncoderInfo() const
{
    EncoderInfo info;
    info.apply_alignment_to_all_simulcast_layers = false;
    info.supports_native_handle = true;
    info.supports_simulcast = false;
    if (!m_encoder) {
        info.is_hardware_accelerated = true;
        info.implementation_name = "unknown";
        info.requested_resolution_alignment = 8;
        info.scaling_settings = ScalingSettings(24, 42);
        info.is_qp_trusted = true;
        return info;
    }
    if (const auto type = m_encoder->inputBufferType()) {
        info.preferred_pixel_formats = {*type};
    }
    info.is_hardware_accelerated = m_encoder->isHardwareAccelerated();
    info.implementation_name = m_encoder->implementationName();
    info.requested_resolution_alignment = m_encoder->requiredAlignment();
    if (m_encoder->isQpTrusted()) {
        info.scaling_settings = ScalingSettings(24, 42);
        info.is_qp_trusted = true;
    } else {
        info.scaling_settings = ScalingSettings::kOff;
        info.is_qp_trusted = false;
    }
    return info;
}

Encoder::OpResult Encoder::initialize()
{
    CALLS_ASSERT(m_backend);
    if (!m_backend) {
        return {Result::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_ERROR};
    }
    const auto target = m_rates.target_bitrate.get_sum_bps();
    const auto adjusted = m_rates.bitrate.get_sum_bps();
    if (target != 0 && adjusted != 0) {
        m_codecSettings.startBitrate = adjusted / 1000;
        m_codecSettings.maxBitrate = target / 1000;
        m_codecSettings.minBitrate = std::min(m_codecSettings.startBitrate, m_codecSettings.maxBitrate);
        m_codecSettings.maxFramerate = static_cast<std::uint32_t>(m_rates.framerate_fps);
    }
    AVBufferRefPtr device;
    if (isHardwareBackend(*m_backend)) {
        device = m_context.manager()->getDeviceContext(*m_backend);
        if (!device) {
            return {Result::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_ERROR};
        }
    }
    EncoderState state{&m_codecSettings, &m_context, m_backend->codec, m_backend->hwConfig, std::move(device), nullptr};
    auto encoder = createStreamEncoder(0, std::move(state), m_memoryPool);
    const auto result = encoder->init();
    if (result.result != Result::SUCCESS) {
        return result;
    }
    if (m_callback) {
        encoder->setCallback(m_callback);
    }
    m_encoder = std::move(encoder);
    return {};
}

void Encoder::blockBackend(const CodecBackend& backend)
{
    spdlog::info("Codec Backend blocked: {}", toString(backend));
    m_context.blockedBackends.insert(backend);
}

std::int32_t Encoder::process(State target)
{
    std::int32_t code = 0;
    do {
        switch (m_state) {
        case State::Uninitialized: {
            if (target == State::Uninitialized) {
                return code;
            }
            m_backend = m_context.manager()->getBackend(m_context);
            if (!m_backend) {
                return WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
            }
            const auto result = initialize();
            code = result.code;
            m_state = result.result == Result::RECOVERABLE_ERROR ? State::BackendFailed : State::Ready;
            break;
        }
        case State::Ready:
            CALLS_ASSERT(m_backend);
            m_state = m_pendingFrame ? State::Encoding : State::Releasing;
            break;
        case State::Encoding: {
            if (!m_encoder) {
                code = 0;
                m_state = State::Ready;
                m_pendingFrame = nullptr;
                break;
            }
            const auto result = m_encoder->encode(m_pendingFrame);
            code = result.code;
            if (result.result != Result::SUCCESS) {
                reportError();
                if (result.result == Result::RECOVERABLE_ERROR) {
                    spdlog::warn("ffmpeg::Encoder - a frame probably dropped due to encoder backend error, ts={}",
                                 m_pendingFrame->timestamp());
                    m_state = State::BackendFailed;
                    m_pendingFrame = nullptr;
                    break;
                }
            }
            m_state = State::Ready;
            m_pendingFrame = nullptr;
            break;
        }
        case State::BackendFailed:
            CALLS_ASSERT(m_backend);
            if (m_encoder) {
                m_encoder->flush();
            }
            if (m_backend) {
                blockBackend(*m_backend);
                m_backend.reset();
            }
            m_state = State::Releasing;
            break;
        case State::Releasing:
            if (m_encoder) {
                const auto result = m_encoder->release();
                CALLS_ASSERT(result.result != Result::RECOVERABLE_ERROR);
                if (target == State::Uninitialized && result.result != Result::SUCCESS) {
                    code = result.code;
                }
                m_encoder.reset();
            }
            m_state = State::Uninitialized;
            break;
        }
    } while (m_state != target);
    return code;
}

} // namespace calls::codecs::ffmpeg
