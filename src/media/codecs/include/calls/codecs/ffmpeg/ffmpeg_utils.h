#pragma once

#include "calls/codecs/codec_types.h"
#include "calls/codecs/ffmpeg/ffmpeg_compat.h"

#include <api/video/video_codec_type.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
}

#include <memory>
#include <string>
#include <string_view>

namespace calls::codecs {

enum class CodecType : std::int32_t { ENCODER = 0, DECODER = 1, UNKNOWN = 2 };
std::string_view toString(CodecType type);

namespace ffmpeg {

template <typename T, void (*Release)(T**)>
struct FFmpegDeleter {
    void operator()(T* object) const { Release(&object); }
};

using AVBufferRefPtr = std::unique_ptr<AVBufferRef, FFmpegDeleter<AVBufferRef, av_buffer_unref>>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, FFmpegDeleter<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, FFmpegDeleter<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FFmpegDeleter<AVPacket, av_packet_free>>;
using AVDictionaryPtr = std::unique_ptr<AVDictionary, FFmpegDeleter<AVDictionary, av_dict_free>>;

// One FFmpeg encoder with one of its hardware configurations.
struct CodecBackend {
    const AVCodec* codec = nullptr;
    const AVCodecHWConfig* hwConfig = nullptr;
    CodecType type = CodecType::UNKNOWN;
};

struct CodecBackendLess {
    bool operator()(const CodecBackend& a, const CodecBackend& b) const;
};

bool isHardwareBackend(const CodecBackend& backend);
std::string toString(const CodecBackend& backend);
const AVPixelFormat* getSupportedPixelFormats(const AVCodec* codec, const AVCodecContext* context = nullptr);
std::string_view pixelFormatName(AVPixelFormat format);
std::string_view hwDeviceTypeName(AVHWDeviceType type);
Codec toCodec(AVCodecID id);
AVCodecID toAVCodecID(Codec codec);
AVCodecID toAVCodecID(webrtc::VideoCodecType type);
// Always 64 characters, the description NUL-terminated inside.
std::string avErrorToString(int error);
std::string pixelFormatsToString(const CodecBackend& backend);
std::string capabilitiesToString(int capabilities);
std::string hwConfigMethodsToString(int methods);

} // namespace ffmpeg
} // namespace calls::codecs
