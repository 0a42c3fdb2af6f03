#include "calls/codecs/ffmpeg/ffmpeg_utils.h"

#include <fmt/format.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <tuple>
#include <utility>

namespace calls::codecs {

std::string_view toString(CodecType type)
{
    switch (type) {
    case CodecType::ENCODER:
        return "ENCODER";
    case CodecType::DECODER:
        return "DECODER";
    case CodecType::UNKNOWN:
        return "UNKNOWN";
    }
    return {};
}

namespace ffmpeg {
namespace {

template <std::size_t N>
std::string bitsToString(int bits, const std::array<std::pair<int, const char*>, N>& names)
{
    std::string text;
    const char* separator = "";
    for (const auto& [bit, name] : names) {
        if (bits & (1 << bit)) {
            fmt::format_to(std::back_inserter(text), "{} {}", separator, name);
            separator = " |";
        }
    }
    return text;
}

} // namespace

bool CodecBackendLess::operator()(const CodecBackend& a, const CodecBackend& b) const
{
    return std::tuple(a.codec, a.hwConfig, static_cast<std::int32_t>(a.type)) <
        std::tuple(b.codec, b.hwConfig, static_cast<std::int32_t>(b.type));
}

bool isHardwareBackend(const CodecBackend& backend)
{
    return backend.hwConfig && backend.hwConfig->device_type != AV_HWDEVICE_TYPE_NONE;
}

std::string toString(const CodecBackend& backend)
{
    const char* name = backend.codec && backend.codec->name ? backend.codec->name : "";
    if (backend.hwConfig) {
        return fmt::format("({}, {}, {})", name, hwDeviceTypeName(backend.hwConfig->device_type),
                           pixelFormatName(backend.hwConfig->pix_fmt));
    }
    return fmt::format("({})", name);
}

const AVPixelFormat* getSupportedPixelFormats(const AVCodec* codec, const AVCodecContext* context)
{
    return compat::supportedPixelFormats(codec, context);
}

std::string_view pixelFormatName(AVPixelFormat format)
{
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : "none";
}

std::string_view hwDeviceTypeName(AVHWDeviceType type)
{
    const char* name = av_hwdevice_get_type_name(type);
    return name ? name : "none";
}

Codec toCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_VP8:
        return Codec::VP8;
    case AV_CODEC_ID_VP9:
        return Codec::VP9;
    default:
        return Codec::H264;
    }
}

AVCodecID toAVCodecID(Codec codec)
{
    switch (codec) {
    case Codec::VP8:
        return AV_CODEC_ID_VP8;
    case Codec::VP9:
        return AV_CODEC_ID_VP9;
    case Codec::H264:
        return AV_CODEC_ID_H264;
    }
    return AV_CODEC_ID_NONE;
}

AVCodecID toAVCodecID(webrtc::VideoCodecType type)
{
    switch (type) {
    case webrtc::kVideoCodecVP8:
        return AV_CODEC_ID_VP8;
    case webrtc::kVideoCodecVP9:
        return AV_CODEC_ID_VP9;
    case webrtc::kVideoCodecAV1:
        return AV_CODEC_ID_AV1;
    case webrtc::kVideoCodecH264:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

std::string avErrorToString(int error)
{
    std::string text(64, '\0');
    av_strerror(error, text.data(), text.size());
    return text;
}

std::string pixelFormatsToString(const CodecBackend& backend)
{
    std::string text = "[";
    if (const auto* formats = getSupportedPixelFormats(backend.codec)) {
        const char* separator = "";
        for (; *formats != AV_PIX_FMT_NONE; ++formats) {
            fmt::format_to(std::back_inserter(text), "{}{}", separator, pixelFormatName(*formats));
            separator = ", ";
        }
    }
    return text + "]";
}

std::string capabilitiesToString(int capabilities)
{
    static constexpr std::array<std::pair<int, const char*>, 17> kNames{{
        {0, "AV_CODEC_CAP_DRAW_HORIZ_BAND"},
        {1, "AV_CODEC_CAP_DR1"},
        {5, "AV_CODEC_CAP_DELAY"},
        {6, "AV_CODEC_CAP_SMALL_LAST_FRAME"},
        {8, "AV_CODEC_CAP_SUBFRAMES"},
        {9, "AV_CODEC_CAP_EXPERIMENTAL"},
        {10, "AV_CODEC_CAP_CHANNEL_CONF"},
        {12, "AV_CODEC_CAP_FRAME_THREADS"},
        {13, "AV_CODEC_CAP_SLICE_THREADS"},
        {14, "AV_CODEC_CAP_PARAM_CHANGE"},
        {15, "AV_CODEC_CAP_OTHER_THREADS"},
        {16, "AV_CODEC_CAP_VARIABLE_FRAME_SIZE"},
        {17, "AV_CODEC_CAP_AVOID_PROBING"},
        {18, "AV_CODEC_CAP_HARDWARE"},
        {19, "AV_CODEC_CAP_HYBRID"},
        {20, "AV_CODEC_CAP_ENCODER_REORDERED_OPAQUE"},
        {21, "AV_CODEC_CAP_ENCODER_FLUSH"},
    }};
    return bitsToString(capabilities, kNames);
}

std::string hwConfigMethodsToString(int methods)
{
    static constexpr std::array<std::pair<int, const char*>, 4> kNames{{
        {0, "AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX"},
        {1, "AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX"},
        {2, "AV_CODEC_HW_CONFIG_METHOD_INTERNAL"},
        {3, "AV_CODEC_HW_CONFIG_METHOD_AD_HOC"},
    }};
    return bitsToString(methods, kNames);
}

} // namespace ffmpeg
} // namespace calls::codecs
