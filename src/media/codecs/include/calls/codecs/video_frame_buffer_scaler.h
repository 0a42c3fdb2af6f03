#pragma once

#include <api/scoped_refptr.h>
#include <api/video/video_frame_buffer.h>

namespace rurud_webrtc {

// How a simulcast adapter shrinks a frame for a lower layer: the whole frame, nothing cropped.
// Null when the buffer cannot be scaled.
class VideoFrameBufferScaler {
public:
    virtual ~VideoFrameBufferScaler() = default;
    virtual rtc::scoped_refptr<webrtc::VideoFrameBuffer> scale(rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer, int width,
                                                               int height) = 0;
};

// The buffer scales itself (CropAndScale).
class VideoFrameBufferScalerDefault final : public VideoFrameBufferScaler {
public:
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> scale(rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer, int width,
                                                       int height) override
    {
        return buffer->CropAndScale(0, 0, buffer->width(), buffer->height(), width, height);
    }
};

} // namespace rurud_webrtc
