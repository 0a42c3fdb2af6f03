#pragma once

#include <api/video/i420_buffer.h>
#include <api/video_codecs/video_encoder.h>

#include <cstdint>

namespace codecs_bench {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A 1280x720 picture whose diagonal stripes move with `index`.
inline rtc::scoped_refptr<webrtc::I420Buffer> picture(int index)
{
    auto buffer = webrtc::I420Buffer::Create(kWidth, kHeight);
    webrtc::I420Buffer::SetBlack(buffer.get());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            buffer->MutableDataY()[y * buffer->StrideY() + x] = static_cast<std::uint8_t>((x + y + index * 8) & 0xff);
        }
    }
    return buffer;
}

// Counts what it is given and keeps nothing.
struct Discard final : webrtc::EncodedImageCallback {
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override
    {
        bytes += image.size();
        return Result(Result::OK);
    }
    std::size_t bytes = 0;
};

} // namespace codecs_bench
