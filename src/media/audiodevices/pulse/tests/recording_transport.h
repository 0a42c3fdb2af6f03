#pragma once

#include <modules/audio_device/include/audio_device_defines.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace rurud_webrtc::pulse::test_helpers {

// Keeps the first channel of what a module records, and plays silence.
class RecordingTransport final : public webrtc::AudioTransport {
public:
    int32_t RecordedDataIsAvailable(const void* samples, size_t frames, size_t, size_t channels, uint32_t rate, uint32_t, int32_t,
                                    uint32_t, bool, uint32_t&) override
    {
        std::lock_guard lock(m_mutex);
        const auto* first = static_cast<const int16_t*>(samples);
        for (size_t i = 0; i < frames; ++i) {
            m_recorded.push_back(first[i * channels]);
        }
        m_rate = rate;
        ++m_blocks;
        m_changed.notify_all();
        return 0;
    }

    int32_t NeedMorePlayData(size_t frames, size_t bytesPerFrame, size_t, uint32_t, void* samples, size_t& written, int64_t*,
                             int64_t*) override
    {
        std::memset(samples, 0, frames * bytesPerFrame);
        written = frames;
        std::lock_guard lock(m_mutex);
        ++m_played;
        m_changed.notify_all();
        return 0;
    }

    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

    // Waits until `blocks` 10 ms blocks were recorded; what they held.
    std::vector<int16_t> waitForRecording(size_t blocks)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_blocks >= blocks; });
        return m_recorded;
    }

    bool waitForPlayout(size_t blocks)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_played >= blocks; });
    }

    uint32_t rate()
    {
        std::lock_guard lock(m_mutex);
        return m_rate;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int16_t> m_recorded;
    size_t m_blocks = 0;
    size_t m_played = 0;
    uint32_t m_rate = 0;
};

} // namespace rurud_webrtc::pulse::test_helpers
