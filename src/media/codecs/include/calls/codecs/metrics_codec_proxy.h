#pragma once

#include "calls/codecs/codec_factory_dependencies.h"

#include <core/metrics/metrics_manager.h>

#include <string>

// Codecs handed to WebRTC, measured for the call metrics: each frame gives a begin, an end and a
// delivered event on the codec's own stream id.
namespace calls::codecs {

enum class CodecEventKind : std::int32_t {
    DecodeBegin = 0,
    DecodeEnd = 1,
    Decoded = 2,
    EncodeBegin = 3,
    EncodeEnd = 4,
    Encoded = 5
};

// A delivery while no target is registered is dropped.
class EncodedImageCallbackProxy : public webrtc::EncodedImageCallback {
public:
    EncodedImageCallbackProxy(metrics::StreamId streamId, const metrics::ManagerWPtr& metricsManager);

    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo* info) override;
    void OnDroppedFrame(DropReason reason) override;

    webrtc::EncodedImageCallback* m_callback = nullptr;

private:
    metrics::StreamId m_streamId;
    metrics::ManagerPtr m_metricsManager;
};

class DecodedImageCallbackProxy : public webrtc::DecodedImageCallback {
public:
    DecodedImageCallbackProxy(metrics::StreamId streamId, const metrics::ManagerWPtr& metricsManager);

    std::int32_t Decoded(webrtc::VideoFrame& frame) override;
    std::int32_t Decoded(webrtc::VideoFrame& frame, std::int64_t decodeTimeMs) override;
    void Decoded(webrtc::VideoFrame& frame, absl::optional<std::int32_t> decodeTimeMs, absl::optional<std::uint8_t> qp) override;

    webrtc::DecodedImageCallback* m_callback = nullptr;

private:
    metrics::StreamId m_streamId;
    metrics::ManagerPtr m_metricsManager;
};

class VideoEncoderProxy : public webrtc::VideoEncoder {
public:
    VideoEncoderProxy(EncoderPtr impl, const metrics::ManagerWPtr& metricsManager, std::string name,
                      VideoEncoderUsageObserverUPtr usageObserver);

    int InitEncode(const webrtc::VideoCodec* settings, const webrtc::VideoEncoder::Settings& encoderSettings) override;
    std::int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override;
    std::int32_t Release() override;
    std::int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* frameTypes) override;
    void SetRates(const RateControlParameters& parameters) override;
    EncoderInfo GetEncoderInfo() const override;

    metrics::StreamId streamId() const { return m_streamId; }

private:
    EncoderPtr m_impl;
    std::string m_name;
    metrics::StreamId m_streamId;
    metrics::ManagerPtr m_metricsManager;
    EncodedImageCallbackProxy m_callbackProxy;
    VideoEncoderUsageObserverUPtr m_usageObserver;
};

class VideoDecoderProxy : public webrtc::VideoDecoder {
public:
    VideoDecoderProxy(DecoderPtr impl, const metrics::ManagerWPtr& metricsManager);

    bool Configure(const Settings& settings) override;
    std::int32_t Decode(const webrtc::EncodedImage& image, bool missingFrames, std::int64_t renderTimeMs) override;
    std::int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override;
    std::int32_t Release() override;
    DecoderInfo GetDecoderInfo() const override;

    metrics::StreamId streamId() const { return m_streamId; }

private:
    DecoderPtr m_impl;
    metrics::StreamId m_streamId;
    metrics::ManagerPtr m_metricsManager;
    DecodedImageCallbackProxy m_callbackProxy;
};

// Null for a null codec (the name and the observer stay with the caller then).
EncoderPtr makeVideoEncoderProxy(EncoderPtr encoder, const metrics::ManagerWPtr& metricsManager, std::string&& name,
                                 VideoEncoderUsageObserverUPtr&& usageObserver);
DecoderPtr makeVideoDecoderProxy(DecoderPtr decoder, const metrics::ManagerWPtr& metricsManager);

} // namespace calls::codecs
