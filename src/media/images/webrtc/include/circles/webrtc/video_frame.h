#pragma once

#include <circles/image.h>

#include <api/scoped_refptr.h>
#include <api/video/color_space.h>
#include <api/video/video_frame.h>
#include <api/video/video_frame_buffer.h>
#include <api/video/video_rotation.h>

#include <optional>

// Frames crossing between circles images and WebRTC, sharing the pixels both ways.
namespace circles::webrtc {

// Images as WebRTC frame buffers. I420, I420A, I422, I444, I010, I210 and NV12 wrap; the buffer
// holds the image's buffers until WebRTC's last release, on whatever thread that happens.
rtc::scoped_refptr<::webrtc::VideoFrameBuffer> wrap(const main_mem::Container& container, const ImageMeta& meta);
bool canWrap(const Image& image);
// No frame for an image that canWrap refuses: WebRTC's frame builder needs a buffer.
std::optional<::webrtc::VideoFrame> wrapInVideoFrame(const Image& image);
::webrtc::VideoRotation toVideoRotation(ImageRotation rotation);
::webrtc::ColorSpace::RangeID toRangeID(ImageColorRange range);

// WebRTC frames as images: the container's one buffer handle holds a reference to WebRTC's buffer.
main_mem::Container wrapInVideoFrameBuffer(rtc::scoped_refptr<::webrtc::VideoFrameBuffer> buffer);
Image wrapVideoFrame(const ::webrtc::VideoFrame& frame);
// The frame's I420 view (converted when WebRTC must), or an empty container.
Image wrapVideoFrameAsI420(const ::webrtc::VideoFrame& frame);
bool canWrap(const ::webrtc::VideoFrame& frame);
ImageMeta toImageMeta(const ::webrtc::VideoFrame& frame);
ImageRotation toRotation(::webrtc::VideoRotation rotation);
ImageColorRange toColorRange(::webrtc::ColorSpace::RangeID range);
ImageColorStandard toColorStandard(::webrtc::ColorSpace::MatrixID matrix);

} // namespace circles::webrtc
