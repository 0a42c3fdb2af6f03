#pragma once

#include "camera/platform_specific/v4l2_io.h"
#include "camera/types.h"

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace camera::platform_specific {

// Process-wide timers on Linux timer descriptors, dispatched by `run` on whichever thread calls it.
// The registry is locked: timers are added and removed from other threads while `run` reads it.
class TimerLoop {
public:
    static TimerLoop& instance();

    // The timer's descriptor, or -1 (no descriptor), -2 (not non-blocking), -3 (not armed).
    int addTimer(std::int64_t periodMs, std::function<void()> callback, bool oneShot);
    // Unknown ids are ignored.
    void removeTimer(int id);
    // Until `stop` or a failing wait. Callbacks run outside the lock and may add or remove timers.
    void run();
    void stop();
    bool hasTimer(int id) const;

private:
    struct Entry {
        int fd = -1;
        std::shared_ptr<std::function<void()>> callback;
        bool oneShot = false;
        std::uint32_t noDrain = 0;
    };

    TimerLoop() = default;

    mutable std::mutex m_mutex;
    std::unordered_map<int, Entry> m_entries;
    std::atomic<bool> m_running{true};
};

class TimerLoopHandle {
public:
    TimerLoopHandle()
        : m_loop(&TimerLoop::instance())
    {
    }
    int addTimer(std::int64_t periodMs, std::function<void()> callback, bool oneShot)
    {
        return m_loop->addTimer(periodMs, std::move(callback), oneShot);
    }
    void removeTimer(int id) { m_loop->removeTimer(id); }
    void run() { m_loop->run(); }
    void stop() { m_loop->stop(); }

private:
    TimerLoop* m_loop;
};

CaptureFormat toCaptureFormat(std::uint32_t fourcc, std::uint32_t quantization);
ColorPrimaries toColorPrimaries(std::uint32_t colorspace);
bool needsDeviceListChecks();

// The video capture devices of /dev/video0 to /dev/video63 as V4L2 describes them.
class DeviceListImpl {
public:
    DeviceListImpl(const MediaEngineSettings& settings, std::function<void()> onUpdate);
    ~DeviceListImpl();
    DeviceListImpl(const DeviceListImpl&) = delete;
    DeviceListImpl& operator=(const DeviceListImpl&) = delete;

    std::vector<DeviceInfo> getCurrentDeviceList() const;
    // Enumerates again and calls the change callback on this thread when the list differs.
    void checkUpdate();

private:
    void probeFormat(int fd, DeviceInfo& device, std::uint32_t bufferType, bool extPixFormat, std::uint32_t pixelFormat,
                     const std::string& description) const;
    std::vector<float> frameRates(int fd, std::uint32_t pixelFormat, std::int32_t width, std::int32_t height,
                                  bool firstSizeEntry) const;

    MediaEngineSettings m_settings;
    std::function<void()> m_onUpdate;
    TimerLoopHandle m_timerLoop;
    std::int32_t m_timerId = -1;
    std::vector<DeviceInfo> m_lastDevices;
    std::shared_ptr<V4l2Io> m_io;
};

} // namespace camera::platform_specific
