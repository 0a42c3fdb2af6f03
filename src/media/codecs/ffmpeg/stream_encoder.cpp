#include "calls/codecs/ffmpeg/stream_encoder.h"

#include <foundation/assert.h>

#include <api/video_codecs/vp9_profile.h>
#include <modules/video_coding/include/video_codec_interface.h>
#include <modules/video_coding/include/video_error_codes.h>

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <charconv>
#include <limits>

namespace calls::codecs::ffmpeg {
namespace {

constexpr std::array<AVPixelFormat, 3> kPreferredSoftwareFormats{AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P};
constexpr AVRational kRtpTimeBase{1, 90000};

VideoFrameAlignmentReqs findRequiedVideoFrameAlignment(const EncoderState& state)
{
    if (!state.encoder) {
        CALLS_ASSERT_MSG(state.encoder, "No AVCodec in StreamEncoder");
        return {1, 1};
    }
    switch (getHwVendor(state.encoder, state.hwConfig)) {
    case HwVendor::QSV:
        if (state.encoder->id == AV_CODEC_ID_HEVC) {
            return {32, 32};
        }
        if (state.encoder->id == AV_CODEC_ID_AV1) {
            return {16, 32};
        }
        return {16, 16};
    case HwVendor::AMF:
        return {16, 16};
    default:
        return {8, 8};
    }
}

// The first preferred format in FFmpeg's list; `fallback` when FFmpeg gives no list.
AVPixelFormat firstPreferred(const AVPixelFormat* list, AVPixelFormat fallback, AVPixelFormat none)
{
    if (!list) {
        return fallback;
    }
    for (const auto preferred : kPreferredSoftwareFormats) {
        for (const auto* format = list; *format != AV_PIX_FMT_NONE; ++format) {
            if (*format == preferred) {
                return preferred;
            }
        }
    }
    return none;
}

std::string_view nameOr(const char* name, std::string_view fallback) { return name ? std::string_view(name) : fallback; }

} // namespace

StreamEncoder::StreamEncoder(StreamId streamId, EncoderState state, circles::WPtr<circles::MainMemoryPool> pool)
    : m_memoryPool(pool.lock())
    , m_streamId(streamId)
    , m_state(std::move(state))
    , m_alignment(findRequiedVideoFrameAlignment(m_state))
{
    if (m_state.hwConfig) {
        m_useDeviceContext = (m_state.hwConfig->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0;
        m_useFramesContext = (m_state.hwConfig->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX) != 0;
    }
    CALLS_ASSERT(m_state.codec);
    CALLS_ASSERT(m_state.codecContext);
    CALLS_ASSERT(m_state.encoder);
    CALLS_ASSERT(m_memoryPool);
    if (m_state.codec && m_state.codecContext) {
        const auto& parameters = m_state.codecContext->formatParameters();
        if (m_state.codec->codecType == webrtc::kVideoCodecH264) {
            H264Params params;
            if (const auto mode = parameters.find("packetization-mode"); mode != parameters.end()) {
                params.packetizationMode = mode->second == "1" ? webrtc::H264PacketizationMode::NonInterleaved
                                                               : webrtc::H264PacketizationMode::SingleNalUnit;
            }
            if (const auto id = webrtc::ParseSdpForH264ProfileLevelId(parameters)) {
                params.profileLevelId = *id;
            }
            m_codecParams = params;
        } else if (m_state.codec->codecType == webrtc::kVideoCodecVP9) {
            VP9Params params;
            if (const auto id = parameters.find("profile-id"); id != parameters.end()) {
                std::int32_t value = -1;
                const auto* end = id->second.data() + id->second.size();
                const auto parsed = std::from_chars(id->second.data(), end, value);
                if (parsed.ec == std::errc() && parsed.ptr == end && value >= 0 && value <= 3) {
                    params.profile = static_cast<webrtc::VP9Profile>(value);
                }
            }
            m_codecParams = params;
        }
    }
    spdlog::debug("StreamEncoder ptr: {} required alignment stride: {} height: {}", fmt::ptr(this), m_alignment.stride,
                  m_alignment.height);
}

StreamEncoder::~StreamEncoder() = default;

HwVendor StreamEncoder::hwVendor() const { return getHwVendor(m_state.encoder, m_state.hwConfig); }

bool StreamEncoder::isHardwareAccelerated() const
{
    if (!m_state.encoder) {
        return false;
    }
    const int caps = m_state.encoder->capabilities;
    return (caps & AV_CODEC_CAP_HARDWARE) != 0 || ((caps & AV_CODEC_CAP_HYBRID) != 0 && m_state.hwConfig);
}

bool StreamEncoder::isQpTrusted() const
{
    return m_state.encoder && m_state.encoder->id == AV_CODEC_ID_H264 && hwVendor() != HwVendor::VAAPI;
}

std::pair<std::int32_t, std::int32_t> StreamEncoder::resolution() const
{
    return m_state.codec ? std::pair<std::int32_t, std::int32_t>(m_state.codec->width, m_state.codec->height) : std::pair(0, 0);
}

std::optional<webrtc::VideoFrameBuffer::Type> StreamEncoder::inputBufferType() const
{
    if (!m_codecContext) {
        return std::nullopt;
    }
    return toVideoFrameBufferType(m_useFramesContext ? m_codecContext->sw_pix_fmt : m_codecContext->pix_fmt);
}

StreamEncoder::OpResult StreamEncoder::init()
{
    if (!m_state.codec) {
        return {OpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_ERROR};
    }
    const auto& codec = *m_state.codec;
    return init(
        BitrateParams{static_cast<std::int64_t>(codec.minBitrate) * 1000, static_cast<std::int64_t>(codec.maxBitrate) * 1000,
                      static_cast<std::int64_t>(codec.startBitrate) * 1000, static_cast<std::int32_t>(codec.maxFramerate)});
}

StreamEncoder::OpResult StreamEncoder::fail()
{
    m_codecContext.reset();
    return {OpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_ERROR};
}

StreamEncoder::OpResult StreamEncoder::init(const BitrateParams& params)
{
    // Without the objects the constructor asserted on there is nothing to open.
    if (!m_state.codec || !m_state.codecContext || !m_state.encoder || !m_memoryPool) {
        return {OpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_ERROR};
    }
    if (!m_codecContext) {
        m_codecContext.reset(avcodec_alloc_context3(m_state.encoder));
        if (!m_codecContext) {
            return {OpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_ERROR};
        }
    }
    if (params.fps < 1) {
        spdlog::error("StreamEncoder ptr: {} invalid fps={} specified", fmt::ptr(this), params.fps);
        return fail();
    }
    auto& context = *m_codecContext;
    const auto& codec = *m_state.codec;
    context.time_base = kRtpTimeBase;
    context.framerate = AVRational{params.fps, 1};
    context.width = codec.width;
    context.height = codec.height;
    context.bit_rate = params.cur;
    context.bit_rate_tolerance = 0;
    context.rc_max_rate = params.max;
    context.rc_min_rate = params.min;
    context.qmax = codec.qpMax == 0 ? -1 : static_cast<int>(codec.qpMax);
    const char* kind = codec.mode == webrtc::VideoCodecMode::kScreensharing ? "screenshare" : "video";

    if (!initCodecSpecificOptions()) {
        spdlog::error("StreamEncoder ptr: {} init of Codec Specific options failed", fmt::ptr(this));
        return fail();
    }
    if (!initPixFormat()) {
        spdlog::error("StreamEncoder ptr: {} failed to init pixel format", fmt::ptr(this));
        return fail();
    }
    if (!initHwContext()) {
        spdlog::error("StreamEncoder ptr: {} configHwContext has failed", fmt::ptr(this));
        return fail();
    }
    auto vendor = getVendorOptions();
    if (!vendor.valid) {
        spdlog::error("StreamEncoder ptr: {} failed to set Vendor Specific options", fmt::ptr(this));
        return fail();
    }
    AVDictionary* options = vendor.options.release();
    if (const auto* configured = m_state.codecContext->avOptions()) {
        av_dict_copy(&options, configured, 0);
    }
    AVDictionaryPtr ownedOptions(options);
    logCodecContext("before init", kind);
    int opened = 0;
    try {
        AVDictionary* passed = ownedOptions.release();
        opened = avcodec_open2(m_codecContext.get(), m_state.encoder, &passed);
        ownedOptions.reset(passed);
    } catch (const std::exception& e) {
        spdlog::error("StreamEncoder ptr: {} avcodec raised an exception: {}", fmt::ptr(this), e.what());
        return fail();
    } catch (...) {
        spdlog::error("StreamEncoder ptr: {} avcodec raised an unknown exception", fmt::ptr(this));
        return fail();
    }
    if (opened < 0) {
        spdlog::error("StreamEncoder ptr: {} avcodec_open2 has failed {}", fmt::ptr(this), avErrorToString(opened).c_str());
        return fail();
    }
    m_keyFrameRequested = true;
    logCodecContext("after init", kind);
    m_name = m_state.encoder->name;
    return {};
}

bool StreamEncoder::initPixFormat()
{
    if (m_state.hwConfig && m_state.hwConfig->pix_fmt != AV_PIX_FMT_NONE) {
        m_codecContext->pix_fmt = m_state.hwConfig->pix_fmt;
        return true;
    }
    const auto* list = getSupportedPixelFormats(m_state.encoder, m_codecContext.get());
    if (!list) {
        m_codecContext->pix_fmt = AV_PIX_FMT_NV12;
        return true;
    }
    CALLS_ASSERT(list[0] != AV_PIX_FMT_NONE);
    m_codecContext->pix_fmt = firstPreferred(list, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE);
    return m_codecContext->pix_fmt != AV_PIX_FMT_NONE;
}

bool StreamEncoder::initHwContext()
{
    if (!m_useDeviceContext && !m_useFramesContext) {
        return true;
    }
    if (!m_state.hwDeviceContext) {
        return false;
    }
    m_codecContext->hw_device_ctx = av_buffer_ref(m_state.hwDeviceContext.get());
    if (!m_codecContext->hw_device_ctx) {
        spdlog::error("StreamEncoder ptr: {} Could not allocate hardware device context", fmt::ptr(this));
        return false;
    }
    if (!m_useFramesContext) {
        // A QSV session handed over through AVQSVContext needs the Intel media SDK headers, which
        // this machine lacks: FFmpeg's QSV encoder then creates its own session from the device.
        return true;
    }
    AVBufferRefPtr frames(av_hwframe_ctx_alloc(m_state.hwDeviceContext.get()));
    if (!frames) {
        spdlog::error("StreamEncoder ptr: {} av_hwframe_ctx_aclloc has failed", fmt::ptr(this));
        return false;
    }
    auto* framesCtx = reinterpret_cast<AVHWFramesContext*>(frames->data);
    CALLS_ASSERT(framesCtx);
    CALLS_ASSERT(m_state.hwConfig);
    framesCtx->initial_pool_size = 16;
    framesCtx->format = m_state.hwConfig->pix_fmt;
    framesCtx->width = m_state.codec->width;
    framesCtx->height = m_state.codec->height;
    framesCtx->sw_format = firstPreferred(getSupportedPixelFormats(m_state.encoder), AV_PIX_FMT_NV12, AV_PIX_FMT_NV12);
    AVPixelFormat* uploadable = nullptr;
    if (av_hwframe_transfer_get_formats(frames.get(), AV_HWFRAME_TRANSFER_DIRECTION_TO, &uploadable, 0) >= 0 && uploadable) {
        std::string names;
        for (const auto* format = uploadable; *format != AV_PIX_FMT_NONE; ++format) {
            names += fmt::format("{},", pixelFormatName(*format));
        }
        spdlog::info("StreamEncoder ptr: {} hardware-supported pixel formats: {}", fmt::ptr(this), names);
        framesCtx->sw_format = firstPreferred(uploadable, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE);
        av_freep(&uploadable);
    }
    if (framesCtx->sw_format == AV_PIX_FMT_NONE) {
        spdlog::error("StreamEncoder ptr: {} failed to find compatible software pixel format", fmt::ptr(this));
        return false;
    }
    if (const int error = av_hwframe_ctx_init(frames.get()); error < 0) {
        spdlog::error("StreamEncoder ptr: {} av_hwframe_ctx_init failed {}", fmt::ptr(this), avErrorToString(error).c_str());
        return false;
    }
    m_codecContext->hw_frames_ctx = av_buffer_ref(frames.get());
    if (!m_codecContext->hw_frames_ctx) {
        spdlog::error("StreamEncoder ptr: {} hw frames lifetime control issues", fmt::ptr(this));
        return false;
    }
    return true;
}

void StreamEncoder::logCodecContext(const char* stage, const char* kind) const
{
    if (!m_codecContext) {
        return;
    }
    const auto& c = *m_codecContext;
    spdlog::info(
        "StreamEncoder {} for {} ptr: {} name: {} device: {} init params resolution: {}x{} fps: {}/{} rc_min_rate: {} "
        "rc_maxrate: {} bit_rate: {} bit_rate_tolerance: {} rc_buffer_size: {} gop_size: {} qmin: {} qmax: {} profile: {} "
        "level: {} pix_fmt: {} sw_pix_fmt: {}",
        stage, kind, fmt::ptr(this), nameOr(c.codec ? c.codec->name : nullptr, "unknown"),
        m_state.hwConfig ? hwDeviceTypeName(m_state.hwConfig->device_type) : "none", c.width, c.height, c.framerate.num,
        c.framerate.den, c.rc_min_rate, c.rc_max_rate, c.bit_rate, c.bit_rate_tolerance, c.rc_buffer_size, c.gop_size, c.qmin,
        c.qmax, c.profile, c.level, pixelFormatName(c.pix_fmt), pixelFormatName(c.sw_pix_fmt));
}

int StreamEncoder::normalizeKeyFrameInterval(HwVendor vendor, int n)
{
    switch (vendor) {
    case HwVendor::QSV:
        return std::min(n, 108000);
    case HwVendor::NVENC:
        return n <= 0 ? -1 : n;
    case HwVendor::VAAPI:
        return n <= 0 ? 108000 : n;
    case HwVendor::AMF: {
        if (n < 0) {
            return 0;
        }
        if (n <= 1000) {
            return n;
        }
        const int k0 = (n + 999) / 1000;
        for (int k = k0; k <= 2 * k0 - 1; ++k) {
            if (n % k == 0) {
                return n / k;
            }
        }
        return 1000;
    }
    case HwVendor::Unknown:
        break;
    }
    return n;
}

bool StreamEncoder::initCodecSpecificOptions()
{
    auto& context = *m_codecContext;
    const auto vendor = hwVendor();
    const auto id = m_state.encoder->id;
    context.slices = vendor == HwVendor::VAAPI && id == AV_CODEC_ID_VP9 ? 0 : 1;
    context.max_b_frames = -1;
    switch (id) {
    case AV_CODEC_ID_VP8:
        context.gop_size = normalizeKeyFrameInterval(vendor, m_state.codec->VP8().keyFrameInterval);
        break;
    case AV_CODEC_ID_VP9: {
        context.gop_size = normalizeKeyFrameInterval(vendor, m_state.codec->VP9().keyFrameInterval);
        const auto* params = std::get_if<VP9Params>(&m_codecParams);
        if (!params) {
            spdlog::error("StreamEncoder ptr: {} expects VP9 specific params present", fmt::ptr(this));
            return false;
        }
        if (params->profile) {
            if (*params->profile == webrtc::VP9Profile::kProfile2 || *params->profile == webrtc::VP9Profile::kProfile3) {
                spdlog::error("StreamEncoder ptr: {} does not support VP9 profiles with 10-bit color yet", fmt::ptr(this));
                return false;
            }
            context.profile = toAVProfileVP9(*params->profile);
        }
        break;
    }
    case AV_CODEC_ID_H264: {
        context.gop_size = normalizeKeyFrameInterval(vendor, m_state.codec->H264().keyFrameInterval);
        const auto* paramsForH264 = std::get_if<H264Params>(&m_codecParams);
        if (!paramsForH264) {
            CALLS_ASSERT_MSG(paramsForH264, "StreamEncoder expects H264 specific params present");
            return false;
        }
        if (paramsForH264->profileLevelId) {
            context.level = static_cast<int>(paramsForH264->profileLevelId->level);
            context.profile = toAVProfileH264(paramsForH264->profileLevelId->profile);
        }
        break;
    }
    default:
        return false;
    }
    if (vendor == HwVendor::QSV) {
        context.rc_buffer_size = std::max(static_cast<int>(context.rc_max_rate / 4), 20480000);
    }
    return true;
}

StreamEncoder::AVOptionsResult StreamEncoder::getVendorOptions() const
{
    switch (hwVendor()) {
    case HwVendor::VAAPI:
        return getVendorOptionsForVA();
    case HwVendor::QSV:
        return getVendorOptionsForQSV();
    case HwVendor::NVENC:
        return getVendorOptionsForNV();
    case HwVendor::AMF:
        return getVendorOptionsForAMF();
    case HwVendor::Unknown:
        break;
    }
    return {};
}

namespace {

struct Options {
    AVDictionary* dictionary = nullptr;
    void set(const char* key, const char* value) { av_dict_set(&dictionary, key, value, 0); }
    void set(const char* key, std::int64_t value) { av_dict_set_int(&dictionary, key, value, 0); }
    StreamEncoder::AVOptionsResult result(bool valid) { return {AVDictionaryPtr(dictionary), valid}; }
};

} // namespace

StreamEncoder::AVOptionsResult StreamEncoder::getVendorOptionsForVA() const
{
    Options options;
    options.set("idr_interval", std::int64_t{0});
    options.set("rc_mode", "CBR");
    if (m_state.encoder->id == AV_CODEC_ID_H264) {
        options.set("coder", "cavlc");
        const auto* paramsForH264 = std::get_if<H264Params>(&m_codecParams);
        if (!paramsForH264) {
            CALLS_ASSERT_MSG(paramsForH264, "StreamEncoder expects H264 specific params present");
            return options.result(false);
        }
        if (paramsForH264->profileLevelId) {
            const int profileId = toAVProfileH264(paramsForH264->profileLevelId->profile);
            CALLS_ASSERT(profileId != -99);
            options.set("profile", std::int64_t{profileId});
        }
    }
    return options.result(true);
}

StreamEncoder::AVOptionsResult StreamEncoder::getVendorOptionsForQSV() const
{
    Options options;
    options.set("low_power", std::int64_t{-1});
    options.set("async_depth", std::int64_t{2});
    options.set("preset", "medium");
    options.set("max_frame_encode_time", std::int64_t{800000});
    if (m_state.encoder->id == AV_CODEC_ID_H264) {
        options.set("forced_idr", std::int64_t{1});
        options.set("idr_interval", std::int64_t{0});
        options.set("vcm", std::int64_t{1});
        options.set("scenario", "videoconference");
        options.set("look_ahead", std::int64_t{0});
        const auto* paramsForH264 = std::get_if<H264Params>(&m_codecParams);
        if (!paramsForH264) {
            CALLS_ASSERT_MSG(paramsForH264, "StreamEncoder expects H264 specific params present");
            return options.result(false);
        }
        if (paramsForH264->profileLevelId) {
            const int profile = toQsvProfileH264(paramsForH264->profileLevelId->profile);
            if (profile == 0) {
                spdlog::error("StreamEncoder ptr: {} unknown H264 profile", fmt::ptr(this));
                return options.result(false);
            }
            options.set("profile", std::int64_t{profile});
        }
    } else if (m_state.encoder->id == AV_CODEC_ID_VP9) {
        const auto* params = std::get_if<VP9Params>(&m_codecParams);
        if (!params) {
            spdlog::error("StreamEncoder ptr: {} expects VP9 specific params present", fmt::ptr(this));
            return options.result(false);
        }
        if (params->profile) {
            const int profile = toQsvProfileVP9(*params->profile);
            if (profile == 0) {
                spdlog::error("StreamEncoder ptr: {} unknown VP9 profile", fmt::ptr(this));
                return options.result(false);
            }
            options.set("profile", std::int64_t{profile});
        }
    }
    return options.result(true);
}

StreamEncoder::AVOptionsResult StreamEncoder::getVendorOptionsForNV() const
{
    Options options;
    if (m_state.encoder->id != AV_CODEC_ID_H264) {
        return options.result(true);
    }
    bool valid = true;
    const auto* paramsForH264 = std::get_if<H264Params>(&m_codecParams);
    if (!paramsForH264) {
        CALLS_ASSERT_MSG(paramsForH264, "StreamEncoder expects H264 specific params present");
        valid = false;
    } else if (paramsForH264->profileLevelId) {
        if (const char* name = toNvencProfileName(paramsForH264->profileLevelId->profile)) {
            options.set("profile", name);
        } else {
            spdlog::error("StreamEncoder ptr: {} h264_nvenc - invalid profile specified", fmt::ptr(this));
            valid = false;
        }
    }
    options.set("tune", "ull");
    options.set("rc", "cbr");
    options.set("forced-idr", std::int64_t{1});
    options.set("zerolatency", std::int64_t{1});
    options.set("coder", "auto");
    if (m_state.codec->H264().keyFrameInterval > 0) {
        options.set("strict_gop", std::int64_t{1});
    }
    return options.result(valid);
}

StreamEncoder::AVOptionsResult StreamEncoder::getVendorOptionsForAMF() const
{
    Options options;
    if (m_state.encoder->id == AV_CODEC_ID_H264) {
        options.set("usage", "ultralowlatency");
        options.set("quality", "balanced");
        options.set("rc", "cbr");
        options.set("header_spacing", std::int64_t{m_codecContext ? m_codecContext->gop_size : 0});
        options.set("forced_idr", std::int64_t{1});
    }
    return options.result(true);
}

StreamEncoder::OpResult StreamEncoder::encode(const webrtc::VideoFrame* frame)
{
    if (!m_state.callback) {
        spdlog::error("StreamEncoder ptr: {} InitEncode() has been called, but a callback function has not been set with "
                      "RegisterEncodeCompleteCallback()",
                      fmt::ptr(this));
        return {OpResult::FAILURE, WEBRTC_VIDEO_CODEC_UNINITIALIZED};
    }
    if (!m_codecContext) {
        return {OpResult::FAILURE, WEBRTC_VIDEO_CODEC_UNINITIALIZED};
    }
    spdlog::trace("StreamEncoder encode ptr: {} in-frame {}{}", fmt::ptr(this), m_frameCount,
                  !frame ? ":NULL" : (m_keyFrameRequested ? ":KEY" : ""));
    ++m_frameCount;

    PreparedFrames prepared;
    if (frame) {
        prepared = prepareFrames(*frame);
        m_colorSpace = frame->color_space() ? std::optional(*frame->color_space()) : std::nullopt;
        if (!m_sending) {
            spdlog::warn("StreamEncoder ptr: {} encode when in paused state", fmt::ptr(this));
        }
        // Sending no frame would start FFmpeg's draining and end the stream: skip this one and
        // keep its key-frame request for the next.
        if (!prepared.software) {
            return {};
        }
    }
    AVFrame* sent = frame ? (m_useFramesContext ? prepared.hardware.get() : prepared.software.get()) : nullptr;
    if (const int error = avcodec_send_frame(m_codecContext.get(), sent); error < 0) {
        spdlog::error("StreamEncoder ptr: {} avcodec_send_frame has failed {} ({})", fmt::ptr(this), error,
                      avErrorToString(error).c_str());
        return {OpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE};
    }
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            spdlog::error("StreamEncoder ptr: {} av_packet_alloc has failed", fmt::ptr(this));
            return {OpResult::FAILURE, WEBRTC_VIDEO_CODEC_MEMORY};
        }
        const int received = avcodec_receive_packet(m_codecContext.get(), packet.get());
        if (received == 0) {
            sendEncoded(std::move(packet));
            continue;
        }
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        spdlog::error("StreamEncoder ptr: {} avcodec_receive_packet has failed {} ({})", fmt::ptr(this), received,
                      avErrorToString(received).c_str());
        return {OpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE};
    }
}

void StreamEncoder::sendEncoded(PacketPtr packet)
{
    if (!packet) {
        CALLS_ASSERT(packet);
        return;
    }
    const auto info = makeCodecSpecificInfo(packet);
    m_encodedImage.SetTimestamp(static_cast<std::uint32_t>(packet->dts));
    m_encodedImage._encodedWidth = static_cast<std::uint32_t>(m_codecContext->width);
    m_encodedImage._encodedHeight = static_cast<std::uint32_t>(m_codecContext->height);
    m_encodedImage.SetSpatialIndex(m_streamId);
    m_encodedImage._frameType =
        (packet->flags & AV_PKT_FLAG_KEY) ? webrtc::VideoFrameType::kVideoFrameKey : webrtc::VideoFrameType::kVideoFrameDelta;
    if (m_colorSpace) {
        m_encodedImage.SetColorSpace(*m_colorSpace);
    }
    m_encodedImage.SetEncodedData(rtc::make_ref_counted<EncodedImageBuffer>(std::move(packet)));
    m_state.callback->OnEncodedImage(m_encodedImage, &info);
}

webrtc::CodecSpecificInfo StreamEncoder::makeCodecSpecificInfo(const PacketPtr& packet)
{
    webrtc::CodecSpecificInfo info;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    switch (m_state.encoder->id) {
    case AV_CODEC_ID_H264: {
        info.codecType = webrtc::kVideoCodecH264;
        const auto* params = std::get_if<H264Params>(&m_codecParams);
        info.codecSpecific.H264.packetization_mode =
            params && params->packetizationMode ? *params->packetizationMode : webrtc::H264PacketizationMode::NonInterleaved;
        info.codecSpecific.H264.temporal_idx = webrtc::kNoTemporalIdx;
        info.codecSpecific.H264.base_layer_sync = false;
        info.codecSpecific.H264.idr_frame = key;
        std::size_t statsSize = 0;
        const auto* stats = av_packet_get_side_data(packet.get(), AV_PKT_DATA_QUALITY_STATS, &statsSize);
        if (stats && statsSize >= 4) {
            std::uint32_t quality = 0;
            std::memcpy(&quality, stats, sizeof(quality));
            m_encodedImage.qp_ = static_cast<int>(quality / FF_QP2LAMBDA);
        } else {
            m_h264Parser.ParseBitstream(rtc::ArrayView<const std::uint8_t>(packet->data, static_cast<std::size_t>(packet->size)));
            m_encodedImage.qp_ = m_h264Parser.GetLastSliceQp().value_or(-1);
        }
        break;
    }
    case AV_CODEC_ID_VP9: {
        info.codecType = webrtc::kVideoCodecVP9;
        auto& vp9 = info.codecSpecific.VP9;
        vp9.first_frame_in_picture = true;
        vp9.non_ref_for_inter_layer_pred = true;
        vp9.temporal_idx = webrtc::kNoTemporalIdx;
        vp9.temporal_up_switch = true;
        vp9.inter_layer_predicted = false;
        vp9.num_spatial_layers = 1;
        info.end_of_picture = true;
        if (key) {
            vp9.ss_data_available = true;
            vp9.spatial_layer_resolution_present = true;
            vp9.width[0] = static_cast<std::uint16_t>(m_codecContext->width);
            vp9.height[0] = static_cast<std::uint16_t>(m_codecContext->height);
            vp9.gof.num_frames_in_gof = 1;
            vp9.gof.temporal_idx[0] = 0;
            vp9.gof.temporal_up_switch[0] = true;
            vp9.gof.num_ref_pics[0] = 1;
            vp9.gof.pid_diff[0][0] = 1;
        } else {
            vp9.inter_pic_predicted = true;
            vp9.num_ref_pics = 1;
            vp9.p_diff[0] = 1;
        }
        break;
    }
    default:
        break;
    }
    return info;
}

void StreamEncoder::setRates(const webrtc::VideoEncoder::RateControlParameters& rp)
{
    spdlog::info("StreamEncoder new rc-params ptr: {} at frame {}: tbr: {} br: {} fps: {} bandwidth: {} bps", fmt::ptr(this),
                 m_frameCount, rp.target_bitrate.ToString(), rp.bitrate.ToString(), rp.framerate_fps,
                 rp.bandwidth_allocation.bps());
    const auto index = static_cast<std::size_t>(m_streamId);
    const std::int64_t t = rp.target_bitrate.GetBitrate(index, 0);
    const std::int64_t b = rp.bitrate.GetBitrate(index, 0);
    BitrateParams p;
    p.min = std::min(t, b);
    p.max = t + (m_codecContext ? m_codecContext->bit_rate_tolerance : 0);
    p.cur = std::min(std::max(b, p.min), p.max);
    p.fps = static_cast<std::int32_t>(rp.framerate_fps);
    setRates(p);
}

void StreamEncoder::setRates(const BitrateParams& p)
{
    // Rates arriving while nothing is open are taken by the next init from the codec settings.
    if (!m_codecContext) {
        return;
    }
    auto& context = *m_codecContext;
    context.framerate = AVRational{p.fps, 1};
    context.rc_max_rate = p.max;
    context.rc_min_rate = p.min;
    context.bit_rate = p.cur;
    spdlog::debug("StreamEncoder ptr: {} update rates: min={} cur={} max={} fps={}/{}", fmt::ptr(this), context.rc_min_rate,
                  context.bit_rate, context.rc_max_rate, context.framerate.num, context.framerate.den);
}

void StreamEncoder::setSendingState(bool sending)
{
    if (sending == m_sending) {
        return;
    }
    if (sending) {
        m_keyFrameRequested = true;
    }
    m_sending = sending;
    spdlog::debug("StreamEncoder ptr: {} SendingState={}", fmt::ptr(this), sending);
}

int StreamEncoder::flush()
{
    if (!m_codecContext) {
        return 0;
    }
    spdlog::info("StreamEncoder ptr: {} flush", fmt::ptr(this));
    encode(nullptr);
    if (m_state.encoder->capabilities & AV_CODEC_CAP_ENCODER_FLUSH) {
        avcodec_flush_buffers(m_codecContext.get());
        return 1;
    }
    return 2;
}

StreamEncoder::OpResult StreamEncoder::release()
{
    spdlog::info("StreamEncoder ptr: {} release", fmt::ptr(this));
    m_codecContext.reset();
    return {};
}

} // namespace calls::codecs::ffmpeg
