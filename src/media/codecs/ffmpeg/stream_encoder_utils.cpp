#include "calls/codecs/ffmpeg/stream_encoder_utils.h"

#include <foundation/assert.h>

extern "C" {
#include <libavutil/mathematics.h>
}

#include <array>
#include <string_view>
#include <utility>

namespace calls::codecs::ffmpeg {
namespace {

using BufferType = webrtc::VideoFrameBuffer::Type;

// This WebRTC has no I410 buffers.
constexpr std::array<std::pair<BufferType, AVPixelFormat>, 7> kPixelFormats{{
    {BufferType::kI420, AV_PIX_FMT_YUV420P},
    {BufferType::kI420A, AV_PIX_FMT_YUVA420P},
    {BufferType::kI422, AV_PIX_FMT_YUV422P},
    {BufferType::kI444, AV_PIX_FMT_YUV444P},
    {BufferType::kI010, AV_PIX_FMT_YUV420P10LE},
    {BufferType::kI210, AV_PIX_FMT_YUV422P10LE},
    {BufferType::kNV12, AV_PIX_FMT_NV12},
}};

// Both sides carry the code points of ITU-T H.273.
template <typename To, typename From>
To passCodePoint(From id, bool supported)
{
    if (!supported) {
        CALLS_UNREACHABLE();
    }
    return static_cast<To>(static_cast<int>(id));
}

} // namespace

std::int64_t rescaleValue(std::int64_t value, std::int32_t from, std::int32_t to)
{
    return av_rescale(value, static_cast<std::int64_t>(to), static_cast<std::int64_t>(from));
}

BitrateParams rescaleToFps(const BitrateParams& p, std::int32_t fps)
{
    return {rescaleValue(p.min, p.fps, fps), rescaleValue(p.max, p.fps, fps), rescaleValue(p.cur, p.fps, fps), fps};
}

HwVendor getHwVendor(const AVCodec* encoder, const AVCodecHWConfig* hwConfig)
{
    if (hwConfig) {
        switch (hwConfig->device_type) {
        case AV_HWDEVICE_TYPE_VAAPI:
            return HwVendor::VAAPI;
        case AV_HWDEVICE_TYPE_QSV:
            return HwVendor::QSV;
        case AV_HWDEVICE_TYPE_CUDA:
            return HwVendor::NVENC;
        default:
            break;
        }
    }
    if (!encoder || !encoder->wrapper_name) {
        return HwVendor::Unknown;
    }
    const std::string_view wrapper = encoder->wrapper_name;
    if (wrapper == "qsv") {
        return HwVendor::QSV;
    }
    if (wrapper == "nvenc") {
        return HwVendor::NVENC;
    }
    if (wrapper == "vaapi") {
        return HwVendor::VAAPI;
    }
    if (wrapper == "amf") {
        return HwVendor::AMF;
    }
    return HwVendor::Unknown;
}

int toAVProfileH264(webrtc::H264Profile profile)
{
    switch (profile) {
    case webrtc::H264Profile::kProfileConstrainedBaseline:
        return FF_PROFILE_H264_CONSTRAINED_BASELINE;
    case webrtc::H264Profile::kProfileBaseline:
        return FF_PROFILE_H264_BASELINE;
    case webrtc::H264Profile::kProfileMain:
        return FF_PROFILE_H264_MAIN;
    case webrtc::H264Profile::kProfileConstrainedHigh:
        return FF_PROFILE_H264_HIGH_10_INTRA;
    case webrtc::H264Profile::kProfileHigh:
        return FF_PROFILE_H264_HIGH;
    case webrtc::H264Profile::kProfilePredictiveHigh444:
        return FF_PROFILE_H264_HIGH_444_PREDICTIVE;
    }
    return FF_PROFILE_UNKNOWN;
}

int toQsvProfileH264(webrtc::H264Profile profile)
{
    // The Intel media SDK's profile constants.
    switch (profile) {
    case webrtc::H264Profile::kProfileConstrainedBaseline:
        return 578;
    case webrtc::H264Profile::kProfileBaseline:
        return 66;
    case webrtc::H264Profile::kProfileMain:
        return 77;
    case webrtc::H264Profile::kProfileConstrainedHigh:
        return 100 + 4096 + 8192;
    case webrtc::H264Profile::kProfileHigh:
        return 100;
    default:
        return 0;
    }
}

const char* toNvencProfileName(webrtc::H264Profile profile)
{
    switch (profile) {
    case webrtc::H264Profile::kProfileConstrainedBaseline:
    case webrtc::H264Profile::kProfileBaseline:
        return "baseline";
    case webrtc::H264Profile::kProfileMain:
        return "main";
    case webrtc::H264Profile::kProfileHigh:
        return "high";
    case webrtc::H264Profile::kProfilePredictiveHigh444:
        return "high444p";
    default:
        return nullptr;
    }
}

int toAVProfileVP9(webrtc::VP9Profile profile)
{
    const auto value = static_cast<int>(profile);
    return value >= 0 && value <= 3 ? value : FF_PROFILE_UNKNOWN;
}

int toQsvProfileVP9(webrtc::VP9Profile profile)
{
    const auto value = static_cast<int>(profile);
    return value >= 0 && value <= 3 ? value + 1 : 0;
}

AVColorPrimaries toColorPrimaries(webrtc::ColorSpace::PrimaryID id)
{
    const auto v = static_cast<int>(id);
    return passCodePoint<AVColorPrimaries>(id, v == 1 || v == 2 || (v >= 4 && v <= 12) || v == 22);
}

AVColorTransferCharacteristic toColorTransferCharacteristic(webrtc::ColorSpace::TransferID id)
{
    const auto v = static_cast<int>(id);
    return passCodePoint<AVColorTransferCharacteristic>(id, v == 1 || v == 2 || (v >= 4 && v <= 18));
}

AVColorSpace toColorSpace(webrtc::ColorSpace::MatrixID id)
{
    const auto v = static_cast<int>(id);
    return passCodePoint<AVColorSpace>(id, v == 0 || v == 1 || v == 2 || (v >= 4 && v <= 14));
}

AVPixelFormat toAVPixelFormat(webrtc::VideoFrameBuffer::Type type)
{
    for (const auto& [bufferType, format] : kPixelFormats) {
        if (bufferType == type) {
            return format;
        }
    }
    return AV_PIX_FMT_NONE;
}

std::optional<webrtc::VideoFrameBuffer::Type> toVideoFrameBufferType(AVPixelFormat format)
{
    for (const auto& [bufferType, pixelFormat] : kPixelFormats) {
        if (pixelFormat == format) {
            return bufferType;
        }
    }
    return std::nullopt;
}

} // namespace calls::codecs::ffmpeg
