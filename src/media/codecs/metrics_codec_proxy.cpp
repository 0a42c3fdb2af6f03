#include "calls/codecs/metrics_codec_proxy.h"

#include <foundation/assert.h>

#include <modules/video_coding/include/video_error_codes.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>

namespace calls::codecs {
namespace {

std::atomic<metrics::StreamId> g_encoderStreams{0};
std::atomic<metrics::StreamId> g_decoderStreams{0};

void sendEvent(const metrics::ManagerPtr& manager, CodecEventKind kind, std::uint32_t rtpTimestamp, metrics::StreamId streamId)
{
    if (!manager) {
        return;
    }
    metrics::Manager::addTimingRecord(
        *manager, {static_cast<std::int32_t>(kind), rtpTimestamp, streamId, std::chrono::steady_clock::now()});
}

} // namespace

EncodedImageCallbackProxy::EncodedImageCallbackProxy(metrics::StreamId streamId, const metrics::ManagerWPtr& metricsManager)
    : m_streamId(streamId)
    , m_metricsManager(metricsManager.lock())
{
    CALLS_ASSERT(m_metricsManager);
}

webrtc::EncodedImageCallback::Result EncodedImageCallbackProxy::OnEncodedImage(const webrtc::EncodedImage& image,
                                                                               const webrtc::CodecSpecificInfo* info)
{
    sendEvent(m_metricsManager, CodecEventKind::Encoded, image.Timestamp(), m_streamId);
    if (!m_callback) {
        return Result(Result::ERROR_SEND_FAILED);
    }
    return m_callback->OnEncodedImage(image, info);
}

void EncodedImageCallbackProxy::OnDroppedFrame(DropReason reason)
{
    if (m_callback) {
        m_callback->OnDroppedFrame(reason);
    }
}

DecodedImageCallbackProxy::DecodedImageCallbackProxy(metrics::StreamId streamId, const metrics::ManagerWPtr& metricsManager)
    : m_streamId(streamId)
    , m_metricsManager(metricsManager.lock())
{
    CALLS_ASSERT(m_metricsManager);
}

std::int32_t DecodedImageCallbackProxy::Decoded(webrtc::VideoFrame& frame)
{
    sendEvent(m_metricsManager, CodecEventKind::Decoded, frame.timestamp(), m_streamId);
    return m_callback ? m_callback->Decoded(frame) : WEBRTC_VIDEO_CODEC_ERROR;
}

std::int32_t DecodedImageCallbackProxy::Decoded(webrtc::VideoFrame& frame, std::int64_t decodeTimeMs)
{
    sendEvent(m_metricsManager, CodecEventKind::Decoded, frame.timestamp(), m_streamId);
    return m_callback ? m_callback->Decoded(frame, decodeTimeMs) : WEBRTC_VIDEO_CODEC_ERROR;
}

void DecodedImageCallbackProxy::Decoded(webrtc::VideoFrame& frame, absl::optional<std::int32_t> decodeTimeMs,
                                        absl::optional<std::uint8_t> qp)
{
    sendEvent(m_metricsManager, CodecEventKind::Decoded, frame.timestamp(), m_streamId);
    if (m_callback) {
        m_callback->Decoded(frame, decodeTimeMs, qp);
    }
}

VideoEncoderProxy::VideoEncoderProxy(EncoderPtr impl, const metrics::ManagerWPtr& metricsManager, std::string name,
                                     VideoEncoderUsageObserverUPtr usageObserver)
    : m_impl(std::move(impl))
    , m_name(std::move(name))
    , m_streamId(g_encoderStreams.fetch_add(1))
    , m_metricsManager(metricsManager.lock())
    , m_callbackProxy(m_streamId, metricsManager)
    , m_usageObserver(std::move(usageObserver))
{
    CALLS_ASSERT(m_impl != nullptr);
    CALLS_ASSERT(m_metricsManager);
}

int VideoEncoderProxy::InitEncode(const webrtc::VideoCodec* settings, const webrtc::VideoEncoder::Settings& encoderSettings)
{
    if (settings && m_usageObserver) {
        m_usageObserver->onInitEncode(settings);
    }
    return m_impl->InitEncode(settings, encoderSettings);
}

std::int32_t VideoEncoderProxy::RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback)
{
    m_callbackProxy.m_callback = callback;
    return m_impl->RegisterEncodeCompleteCallback(&m_callbackProxy);
}

std::int32_t VideoEncoderProxy::Release()
{
    if (m_usageObserver) {
        m_usageObserver->onRelease(GetEncoderInfo());
    }
    return m_impl->Release();
}

std::int32_t VideoEncoderProxy::Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* frameTypes)
{
    sendEvent(m_metricsManager, CodecEventKind::EncodeBegin, frame.timestamp(), m_streamId);
    const auto result = m_impl->Encode(frame, frameTypes);
    sendEvent(m_metricsManager, CodecEventKind::EncodeEnd, frame.timestamp(), m_streamId);
    return result;
}

void VideoEncoderProxy::SetRates(const RateControlParameters& parameters) { m_impl->SetRates(parameters); }

webrtc::VideoEncoder::EncoderInfo VideoEncoderProxy::GetEncoderInfo() const
{
    auto info = m_impl->GetEncoderInfo();
    if (!m_name.empty()) {
        info.implementation_name = fmt::format("{}.{}", m_name, info.implementation_name);
    }
    return info;
}

VideoDecoderProxy::VideoDecoderProxy(DecoderPtr impl, const metrics::ManagerWPtr& metricsManager)
    : m_impl(std::move(impl))
    , m_streamId(g_decoderStreams.fetch_add(1))
    , m_metricsManager(metricsManager.lock())
    , m_callbackProxy(m_streamId, metricsManager)
{
    CALLS_ASSERT(m_impl != nullptr);
    CALLS_ASSERT(m_metricsManager);
}

bool VideoDecoderProxy::Configure(const Settings& settings) { return m_impl->Configure(settings); }

std::int32_t VideoDecoderProxy::Decode(const webrtc::EncodedImage& image, bool missingFrames, std::int64_t renderTimeMs)
{
    sendEvent(m_metricsManager, CodecEventKind::DecodeBegin, image.Timestamp(), m_streamId);
    const auto result = m_impl->Decode(image, missingFrames, renderTimeMs);
    sendEvent(m_metricsManager, CodecEventKind::DecodeEnd, image.Timestamp(), m_streamId);
    return result;
}

std::int32_t VideoDecoderProxy::RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback)
{
    m_callbackProxy.m_callback = callback;
    return m_impl->RegisterDecodeCompleteCallback(&m_callbackProxy);
}

std::int32_t VideoDecoderProxy::Release() { return m_impl->Release(); }

webrtc::VideoDecoder::DecoderInfo VideoDecoderProxy::GetDecoderInfo() const { return m_impl->GetDecoderInfo(); }

EncoderPtr makeVideoEncoderProxy(EncoderPtr encoder, const metrics::ManagerWPtr& metricsManager, std::string&& name,
                                 VideoEncoderUsageObserverUPtr&& usageObserver)
{
    if (!encoder) {
        return nullptr;
    }
    return std::make_unique<VideoEncoderProxy>(std::move(encoder), metricsManager, std::move(name), std::move(usageObserver));
}

DecoderPtr makeVideoDecoderProxy(DecoderPtr decoder, const metrics::ManagerWPtr& metricsManager)
{
    if (!decoder) {
        return nullptr;
    }
    return std::make_unique<VideoDecoderProxy>(std::move(decoder), metricsManager);
}

} // namespace calls::codecs
