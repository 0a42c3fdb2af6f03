#pragma once

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <api/video_codecs/video_codec.h>
#include <api/video_codecs/video_encoder.h>

#include <cmath>
#include <cstdint>

namespace calls::codecs::test {

// A picture with gradients and a square that moves with `index`, so that encoders have both
// texture and motion to work on.
inline rtc::scoped_refptr<webrtc::I420Buffer> syntheticPicture(int width, int height, int index)
{
    auto buffer = webrtc::I420Buffer::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inSquare = std::abs(x - (index * 4) % width) < width / 8 && std::abs(y - height / 2) < height / 8;
            buffer->MutableDataY()[y * buffer->StrideY() + x] =
                static_cast<std::uint8_t>(inSquare ? 235 : 16 + (x * 200 / width + y * 20 / height));
        }
    }
    for (int y = 0; y < (height + 1) / 2; ++y) {
        for (int x = 0; x < (width + 1) / 2; ++x) {
            buffer->MutableDataU()[y * buffer->StrideU() + x] = static_cast<std::uint8_t>(64 + (x * 128 * 2 / width));
            buffer->MutableDataV()[y * buffer->StrideV() + x] = static_cast<std::uint8_t>(192 - (y * 128 * 2 / height));
        }
    }
    return buffer;
}

inline webrtc::VideoFrame syntheticFrame(int width, int height, int index)
{
    return webrtc::VideoFrame::Builder()
        .set_video_frame_buffer(syntheticPicture(width, height, index))
        .set_timestamp_rtp(static_cast<std::uint32_t>(90000 + index * 3000))
        .set_timestamp_us(1'000'000 + index * 33'333)
        .build();
}

// One stream at 30 fps, no layers, key frames every 3000 frames.
inline webrtc::VideoCodec singleStreamSettings(webrtc::VideoCodecType type, int width, int height, unsigned startKbps)
{
    webrtc::VideoCodec settings{};
    settings.codecType = type;
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    settings.maxFramerate = 30;
    settings.startBitrate = startKbps;
    settings.maxBitrate = startKbps * 2;
    settings.numberOfSimulcastStreams = 1;
    auto& stream = settings.simulcastStream[0];
    stream.width = settings.width;
    stream.height = settings.height;
    stream.maxFramerate = 30;
    stream.numberOfTemporalLayers = 1;
    stream.maxBitrate = settings.maxBitrate;
    stream.targetBitrate = startKbps;
    stream.minBitrate = 30;
    stream.active = true;
    switch (type) {
    case webrtc::kVideoCodecVP8:
        settings.VP8()->numberOfTemporalLayers = 1;
        settings.VP8()->keyFrameInterval = 3000;
        break;
    case webrtc::kVideoCodecVP9:
        settings.VP9()->numberOfTemporalLayers = 1;
        settings.VP9()->numberOfSpatialLayers = 1;
        settings.VP9()->keyFrameInterval = 3000;
        break;
    case webrtc::kVideoCodecH264:
        settings.H264()->numberOfTemporalLayers = 1;
        settings.H264()->keyFrameInterval = 3000;
        break;
    default:
        break;
    }
    return settings;
}

inline const webrtc::VideoEncoder::Settings kEncoderSettings(webrtc::VideoEncoder::Capabilities(false), 1, 1200);

} // namespace calls::codecs::test
