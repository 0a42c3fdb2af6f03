#pragma once

#include "calls/codecs/video_frame_buffer_scaler.h"

#include <circles/types.h>

namespace circles {
class MainMemoryPool;
}

namespace calls::codecs {

// Scales into pool memory with libyuv's box filter, reading the source planes in place; frames the
// pool path cannot take are left to WebRTC's CropAndScale.
class VideoFrameBufferScalerCircles final : public rurud_webrtc::VideoFrameBufferScaler {
public:
    explicit VideoFrameBufferScalerCircles(circles::SPtr<circles::MainMemoryPool> memoryPool);

    rtc::scoped_refptr<webrtc::VideoFrameBuffer> scale(rtc::scoped_refptr<webrtc::VideoFrameBuffer> videoFrameBuffer, int width,
                                                       int height) override;

private:
    circles::SPtr<circles::MainMemoryPool> m_memoryPool;
};

} // namespace calls::codecs
