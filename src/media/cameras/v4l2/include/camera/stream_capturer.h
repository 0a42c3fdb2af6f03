#pragma once

#include "camera/types.h"

#include <circles/image.h>
#include <circles/main_mem/main_memory_pool.h>

#include <linux/videodev2.h>

#include <functional>
#include <memory>

namespace camera {

// Valid only during the call that receives it.
struct PlatformFrameData {
    void* data = nullptr;
    const v4l2_format* format = nullptr;
    const v4l2_buffer* buffer = nullptr;
    bool flag = false;
};

struct StreamCapturerCallback {
    // Every captured frame, on the capture thread; required.
    std::function<void(const circles::main_mem::Image&)> onCpuDataCb;
    // Every dequeued buffer before it is copied; optional.
    std::function<void(const PlatformFrameData&)> onPlatformDataCb;
    // Required. Called on the capture thread when it ends by itself (an unplugged camera, a stall
    // or a driver error), never when it was asked to stop.
    std::function<void()> onStreamFinishedCb;
};

namespace platform_specific {
class StreamCapturerImpl;
}

// Captures one camera in one format on a capture thread of its own.
class StreamCapturer {
public:
    StreamCapturer(const MediaEngineSettings& settings, DeviceInfo deviceInfo, CaptureFormatInfo formatInfo,
                   StreamCapturerCallback callback, std::shared_ptr<circles::MainMemoryPool> pool);
    ~StreamCapturer();
    StreamCapturer(const StreamCapturer&) = delete;
    StreamCapturer& operator=(const StreamCapturer&) = delete;

    bool init();
    void stop();
    // Stop and init again, when capturing.
    void restart();
    bool isCapturing() const;
    const DeviceInfo& getDeviceInfo() const;
    const CaptureFormatInfo& getCaptureFormatInfo() const;

private:
    std::unique_ptr<platform_specific::StreamCapturerImpl> m_impl;
};

} // namespace camera
