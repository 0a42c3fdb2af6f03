#include "calls/codecs/ffmpeg/stream_encoder.h"

#include <circles/libyuv/convert.h>
#include <circles/libyuv/copy.h>
#include <circles/webrtc/video_frame.h>
#include <foundation/assert.h>

#include <api/video/nv12_buffer.h>

#include <spdlog/spdlog.h>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <vector>

namespace calls::codecs::ffmpeg {
namespace {

constexpr AVRational kRtpTimeBase{1, 90000};

void releaseWebrtcBuffer(void* opaque, std::uint8_t*) { static_cast<const webrtc::VideoFrameBuffer*>(opaque)->Release(); }

// Holds the pool memory of one plane until FFmpeg drops the plane.
struct PoolMemory {
    std::vector<circles::SPtr<circles::MainMemoryBufferBase>> buffers;
};

void releasePoolMemory(void* opaque, std::uint8_t*) { delete static_cast<PoolMemory*>(opaque); }

struct Plane {
    const std::uint8_t* data;
    int stride;
    int rows;
};

// One FFmpeg buffer per plane over memory that `keepAlive` holds until FFmpeg frees the buffer.
template <typename KeepAlive, typename Release>
FramePtr wrapPlanes(AVPixelFormat format, const std::vector<Plane>& planes, KeepAlive&& keepAlive, Release&& release)
{
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        return {};
    }
    frame->format = format;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const auto& plane = planes[i];
        void* opaque = keepAlive();
        AVBufferRef* buffer = av_buffer_create(const_cast<std::uint8_t*>(plane.data),
                                               static_cast<std::size_t>(plane.stride) * plane.rows, release, opaque, 0);
        if (!buffer) {
            release(opaque, nullptr);
            return {};
        }
        frame->buf[i] = buffer;
        frame->data[i] = buffer->data;
        frame->linesize[i] = plane.stride;
    }
    return frame;
}

bool aligned(int value, int alignment) { return alignment <= 1 || value % alignment == 0; }

template <typename Container>
FramePtr wrapContainer(const Container& container, AVPixelFormat format, const std::vector<Plane>& planes, int strideAlignment)
{
    for (const auto& plane : planes) {
        if (!aligned(plane.stride, strideAlignment)) {
            return {};
        }
    }
    const auto items = container.buffers.items();
    return wrapPlanes(
        format, planes,
        [&] {
            return static_cast<void*>(new PoolMemory{{items.begin(), items.end()}});
        },
        releasePoolMemory);
}

} // namespace

FramePtr wrapFrameBuffer(const webrtc::PlanarYuv8Buffer* src, const VideoFrameAlignmentReqs& reqs)
{
    CALLS_ASSERT(src);
    if (!src) {
        return {};
    }
    if (!aligned(src->StrideY(), reqs.stride) || !aligned(src->StrideU(), reqs.stride) || !aligned(src->StrideV(), reqs.stride) ||
        !aligned(src->height(), reqs.height)) {
        return {};
    }
    const int chromaRows = src->ChromaHeight();
    return wrapPlanes(
        toAVPixelFormat(src->type()),
        {{src->DataY(), src->StrideY(), src->height()},
         {src->DataU(), src->StrideU(), chromaRows},
         {src->DataV(), src->StrideV(), chromaRows}},
        [src] {
            src->AddRef();
            return static_cast<void*>(const_cast<webrtc::PlanarYuv8Buffer*>(src));
        },
        releaseWebrtcBuffer);
}

FramePtr wrapFrameBuffer(const webrtc::NV12BufferInterface* src, const VideoFrameAlignmentReqs& reqs)
{
    CALLS_ASSERT(src);
    if (!src) {
        return {};
    }
    const int yStride = src->StrideY();
    const int uvStride = src->StrideUV();
    CALLS_ASSERT(yStride > 0 && uvStride > 0);
    if (!aligned(yStride, reqs.stride) || !aligned(uvStride, reqs.stride) || !aligned(src->height(), reqs.height)) {
        return {};
    }
    return wrapPlanes(
        AV_PIX_FMT_NV12, {{src->DataY(), yStride, src->height()}, {src->DataUV(), uvStride, src->ChromaHeight()}},
        [src] {
            src->AddRef();
            return static_cast<void*>(const_cast<webrtc::NV12BufferInterface*>(src));
        },
        releaseWebrtcBuffer);
}

FramePtr wrapI420Container(const circles::main_mem::I420Container& c, int strideAlignment)
{
    return wrapContainer(c, AV_PIX_FMT_YUV420P,
                         {{c.planes[0].data, c.planes[0].stride, c.planes[0].height},
                          {c.planes[1].data, c.planes[1].stride, c.planes[1].height},
                          {c.planes[2].data, c.planes[2].stride, c.planes[2].height}},
                         strideAlignment);
}

FramePtr wrapNV12Container(const circles::main_mem::NV12Container& c, int strideAlignment)
{
    return wrapContainer(
        c, AV_PIX_FMT_NV12,
        {{c.y.data, c.y.stride, c.y.height}, {reinterpret_cast<const std::uint8_t*>(c.uv.data), c.uv.stride, c.uv.height}},
        strideAlignment);
}

StreamEncoder::PreparedFrames StreamEncoder::prepareFrames(const webrtc::VideoFrame& frame)
{
    PreparedFrames prepared;
    prepared.software = allocateSoftwareFrame(frame);
    if (!prepared.software) {
        return {};
    }
    if (!m_useFramesContext) {
        mark(*prepared.software);
        return prepared;
    }
    prepared.hardware = allocateHardwareFrame(frame);
    if (!prepared.hardware) {
        return {};
    }
    if (const int error = av_hwframe_transfer_data(prepared.hardware.get(), prepared.software.get(), 0); error < 0) {
        spdlog::error("StreamEncoder ptr: {} av_hwframe_transfer_data has failed {}", fmt::ptr(this),
                      avErrorToString(error).c_str());
        return {};
    }
    mark(*prepared.hardware);
    return prepared;
}

void StreamEncoder::mark(AVFrame& frame)
{
    if (m_keyFrameRequested) {
        compat::markKeyFrame(frame);
        m_keyFrameRequested = false;
    } else {
        frame.pict_type = AV_PICTURE_TYPE_P;
    }
}

FramePtr StreamEncoder::allocateSoftwareFrame(const webrtc::VideoFrame& frame)
{
    const AVPixelFormat requiredFormat = m_useFramesContext ? m_codecContext->sw_pix_fmt : m_codecContext->pix_fmt;
    if (m_useFramesContext) {
        CALLS_ASSERT(requiredFormat != AV_PIX_FMT_NONE);
    }
    auto converted = convertSwFrame(frame, requiredFormat);
    if (!converted) {
        const auto buffer = frame.video_frame_buffer();
        const char* formatName = av_get_pix_fmt_name(requiredFormat);
        spdlog::error("StreamEncoder ptr: {} allocateSoftwareFrame failed to convert incoming frame from {} to {}",
                      fmt::ptr(this), buffer ? webrtc::VideoFrameBufferTypeToString(buffer->type()) : "unknown",
                      formatName ? formatName : "unknown");
        return {};
    }
    converted->width = frame.width();
    converted->height = frame.height();
    converted->pts = static_cast<std::int64_t>(frame.timestamp());
    converted->pkt_dts = converted->pts;
    converted->time_base = kRtpTimeBase;
    if (const auto space = frame.color_space()) {
        converted->color_primaries = toColorPrimaries(space->primaries());
        converted->color_trc = toColorTransferCharacteristic(space->transfer());
        converted->colorspace = toColorSpace(space->matrix());
    }
    return converted;
}

FramePtr StreamEncoder::convertSwFrame(const webrtc::VideoFrame& frame, AVPixelFormat required)
{
    using Type = webrtc::VideoFrameBuffer::Type;
    namespace mm = circles::main_mem;
    const auto buffer = frame.video_frame_buffer();
    if (!buffer) {
        spdlog::error("StreamEncoder ptr: {} invalid source video frame without buffer", fmt::ptr(this));
        return {};
    }
    enum class Fallback { None, CopyI420, ConvertI420, CopyNV12, ConvertNV12 };
    FramePtr wrapped;
    Fallback fallback = Fallback::None;
    switch (required) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        if (buffer->type() == Type::kI420) {
            wrapped = wrapFrameBuffer(buffer->GetI420(), m_alignment);
            fallback = Fallback::CopyI420;
        } else if (buffer->type() == Type::kI420A) {
            wrapped = wrapFrameBuffer(buffer->GetI420A(), m_alignment);
            fallback = Fallback::ConvertI420;
        } else {
            const auto i420 = buffer->ToI420();
            if (!i420) {
                return {};
            }
            wrapped = wrapFrameBuffer(i420.get(), m_alignment);
            fallback = Fallback::ConvertI420;
        }
        break;
    case AV_PIX_FMT_YUV422P:
        if (buffer->type() == Type::kI422) {
            return wrapFrameBuffer(buffer->GetI422(), m_alignment);
        }
        return {};
    case AV_PIX_FMT_NV12:
        if (buffer->type() == Type::kNV12) {
            wrapped = wrapFrameBuffer(buffer->GetNV12(), m_alignment);
            fallback = Fallback::CopyNV12;
        } else {
            fallback = Fallback::ConvertNV12;
        }
        break;
    default:
        spdlog::error("StreamEncoder ptr: {} unsupported destination video frame pixel format {}", fmt::ptr(this),
                      static_cast<int>(required));
        return {};
    }
    if (wrapped || fallback == Fallback::None) {
        return wrapped;
    }

    const circles::Image image = circles::webrtc::wrapVideoFrame(frame);
    const auto* source = std::get_if<mm::Image>(&image.variant());
    if (!image.isValid() || !source || !m_memoryPool) {
        spdlog::error("StreamEncoder ptr: {} failed to wrap VideoFrame into circles::Image", fmt::ptr(this));
        return {};
    }
    mm::Container converted;
    switch (fallback) {
    case Fallback::CopyI420:
    case Fallback::CopyNV12: {
        auto copy = mm::allocateContainer(*m_memoryPool, *source);
        if (!copy) {
            spdlog::error("StreamEncoder ptr: {} failed copy video frame in circles::Image", fmt::ptr(this));
            return {};
        }
        converted = std::move(copy.value().getContainer());
        break;
    }
    case Fallback::ConvertI420: {
        auto result = circles::libyuv::allocateAndConvert<mm::ContainerType::I420>(*m_memoryPool, *source, false);
        if (!result) {
            spdlog::error("StreamEncoder ptr: {} failed convert circles::Image to I420Container", fmt::ptr(this));
            return {};
        }
        converted = std::move(result.value().getContainer());
        break;
    }
    case Fallback::ConvertNV12: {
        mm::Image destination(mm::allocateOfFormat(*m_memoryPool, mm::ContainerType::NV12, mm::getSize(source->getContainer())),
                              source->getMeta());
        if (!destination.isValid() || circles::libyuv::convert(*source, destination, false) != 0) {
            spdlog::error("StreamEncoder ptr: {} failed to convert circles::Image to NV12Container", fmt::ptr(this));
            return {};
        }
        converted = std::move(destination.getContainer());
        break;
    }
    case Fallback::None:
        break;
    }
    if (fallback == Fallback::CopyI420 || fallback == Fallback::ConvertI420) {
        const auto* convertedContainer = std::get_if<mm::I420Container>(&converted);
        if (!convertedContainer) {
            CALLS_ASSERT_MSG(convertedContainer, "StreamEncoder requested I420Container but didn't get it");
            return {};
        }
        return wrapI420Container(*convertedContainer, m_alignment.stride);
    }
    const auto* convertedContainer = std::get_if<mm::NV12Container>(&converted);
    if (!convertedContainer) {
        CALLS_ASSERT_MSG(convertedContainer,
                         fallback == Fallback::CopyNV12 ? "StreamEncoder copied NV12Container but got something other"
                                                        : "StreamEncoder requested NV12Container but didn't got it");
        return {};
    }
    return wrapNV12Container(*convertedContainer, m_alignment.stride);
}

FramePtr StreamEncoder::allocateHardwareFrame(const webrtc::VideoFrame& frame)
{
    FramePtr hardware(av_frame_alloc());
    if (!hardware) {
        spdlog::error("StreamEncoder ptr: {} HW Frame allocation error", fmt::ptr(this));
        return {};
    }
    if (const int error = av_hwframe_get_buffer(m_codecContext->hw_frames_ctx, hardware.get(), 0); error < 0) {
        spdlog::error("StreamEncoder ptr: {} av_hwframe_get_buffer has failed {}", fmt::ptr(this),
                      avErrorToString(error).c_str());
        return {};
    }
    hardware->pts = static_cast<std::int64_t>(frame.timestamp());
    hardware->pkt_dts = hardware->pts;
    hardware->time_base = kRtpTimeBase;
    return hardware;
}

} // namespace calls::codecs::ffmpeg
