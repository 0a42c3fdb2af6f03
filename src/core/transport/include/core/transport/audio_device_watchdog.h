#pragma once

// An audio processing stage that watches a device's pace: when the audio passing through it drifts
// for long from the wall-clock time (the device runs at under half or over twice its nominal rate),
// it asks for the audio devices to be restarted.

#include <modules/audio_processing/include/audio_processing.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace calls::transport {

class AudioDeviceWatchdog final : public webrtc::CustomProcessing {
public:
    using RestartRequest = std::function<void()>;
    using Clock = std::function<std::int64_t()>;

    // `name` is "render" or "capture". `clock` gives wall-clock milliseconds (the system clock when
    // empty).
    AudioDeviceWatchdog(std::string name, RestartRequest restartRequest, Clock clock = {});

    void Initialize(int sampleRateHz, int channels) override;
    void Process(webrtc::AudioBuffer* audio) override;
    std::string ToString() const override;
    void SetRuntimeSetting(webrtc::AudioProcessing::RuntimeSetting) override {}

    // One buffer of `frames` frames per channel seen at `nowMs`; Process reads the clock.
    void processFrames(std::size_t frames, std::int64_t nowMs);

private:
    const std::string m_name;
    const RestartRequest m_restartRequest;
    const Clock m_clock;
    std::mutex m_mutex;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_channels = 0;
    double m_avgError = 0;
    double m_medError = 0;
    std::int64_t m_lastTimeMs = 0;
    bool m_resetRequested = false;
    std::int64_t m_elapsedMs = 0;
    double m_frames = 0;
};

} // namespace calls::transport
