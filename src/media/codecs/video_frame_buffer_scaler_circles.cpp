#include "calls/codecs/video_frame_buffer_scaler_circles.h"

#include <circles/image_meta.h>
#include <circles/libyuv/scale.h>
#include <circles/webrtc/video_frame.h>
#include <foundation/assert.h>

namespace calls::codecs {

VideoFrameBufferScalerCircles::VideoFrameBufferScalerCircles(circles::SPtr<circles::MainMemoryPool> memoryPool)
    : m_memoryPool(std::move(memoryPool))
{
    CALLS_ASSERT(m_memoryPool);
}

rtc::scoped_refptr<webrtc::VideoFrameBuffer>
VideoFrameBufferScalerCircles::scale(rtc::scoped_refptr<webrtc::VideoFrameBuffer> videoFrameBuffer, int width, int height)
{
    if (!videoFrameBuffer) {
        CALLS_ASSERT_MSG(videoFrameBuffer, "null VideoFrameBuffer specified");
        return nullptr;
    }
    const auto fallback = [&] {
        return videoFrameBuffer->CropAndScale(0, 0, videoFrameBuffer->width(), videoFrameBuffer->height(), width, height);
    };
    if (!m_memoryPool) {
        return fallback();
    }
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> scaled;
    {
        const auto source = circles::webrtc::wrapInVideoFrameBuffer(videoFrameBuffer);
        auto result =
            circles::libyuv::allocateAndScale(*m_memoryPool, source, {width, height}, circles::libyuv::ScaleQuality::Best);
        if (!result) {
            return fallback();
        }
        scaled = circles::webrtc::wrap(result.value(), circles::ImageMeta{});
    }
    return scaled ? scaled : fallback();
}

} // namespace calls::codecs
