#pragma once

#include "calls/codecs/ffmpeg/ffmpeg_utils.h"

#include <api/video/color_space.h>
#include <api/video/video_frame_buffer.h>
#include <api/video_codecs/h264_profile_level_id.h>
#include <api/video_codecs/vp9_profile.h>

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace calls::codecs::ffmpeg {

struct BitrateParams {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t cur = 0;
    std::int32_t fps = 0;

    friend bool operator==(const BitrateParams&, const BitrateParams&) = default;
};

// Which hardware wrapper family an FFmpeg back end belongs to.
enum class HwVendor : std::int32_t { Unknown = 0, QSV = 1, NVENC = 2, VAAPI = 3, AMF = 4 };

std::int64_t rescaleValue(std::int64_t value, std::int32_t from, std::int32_t to);
// Keeps the bits per frame.
BitrateParams rescaleToFps(const BitrateParams& params, std::int32_t fps);
HwVendor getHwVendor(const AVCodec* encoder, const AVCodecHWConfig* hwConfig);

int toAVProfileH264(webrtc::H264Profile profile);
int toQsvProfileH264(webrtc::H264Profile profile);
const char* toNvencProfileName(webrtc::H264Profile profile);
int toAVProfileVP9(webrtc::VP9Profile profile);
int toQsvProfileVP9(webrtc::VP9Profile profile);

AVColorPrimaries toColorPrimaries(webrtc::ColorSpace::PrimaryID id);
AVColorTransferCharacteristic toColorTransferCharacteristic(webrtc::ColorSpace::TransferID id);
AVColorSpace toColorSpace(webrtc::ColorSpace::MatrixID id);

AVPixelFormat toAVPixelFormat(webrtc::VideoFrameBuffer::Type type);
std::optional<webrtc::VideoFrameBuffer::Type> toVideoFrameBufferType(AVPixelFormat format);

} // namespace calls::codecs::ffmpeg

template <>
struct fmt::formatter<calls::codecs::ffmpeg::BitrateParams> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const calls::codecs::ffmpeg::BitrateParams& p, Context& context) const
    {
        return fmt::format_to(context.out(), "BitrateParams(min={},cur={},max={},fps={})", p.min, p.cur, p.max, p.fps);
    }
};
