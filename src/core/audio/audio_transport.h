#pragma once

#include "core/audio/audio_device_module.h"

#include <modules/audio_device/include/audio_device_defines.h>
#include <modules/audio_processing/rms_level.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace calls {

// The audio callback of the calls core's platform module: meters the recorded audio for one level
// subscriber and fills playout from one PCM source, with silence where there is none.
class AudioTransportImpl final : public webrtc::AudioTransport {
public:
    explicit AudioTransportImpl(std::int64_t levelIntervalMs);
    ~AudioTransportImpl() override;

    void setSource(std::shared_ptr<transport::AudioChunkAdaptiveProvider> source);
    bool hasSource();
    // Must not be called from the level callback itself.
    void setLevelCallback(AudioDeviceModule::MicrophoneLevelCallback callback);
    bool hasLevelCallback();

    int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t nBytesPerSample, size_t nChannels,
                                    uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t clockDrift, uint32_t currentMicLevel,
                                    bool keyPressed, uint32_t& newMicLevel) override;
    int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels, uint32_t samplesPerSec,
                             void* audioSamples, size_t& nSamplesOut, int64_t* elapsed_time_ms, int64_t* ntp_time_ms) override;
    void PullRenderData(int bits_per_sample, int sample_rate, size_t number_of_channels, size_t number_of_frames,
                        void* audio_data, int64_t* elapsed_time_ms, int64_t* ntp_time_ms) override;

private:
    class SpinLock;

    std::shared_ptr<transport::AudioChunkAdaptiveProvider> m_source;
    webrtc::RmsLevel m_rmsLevel;
    std::atomic_flag m_levelLock = ATOMIC_FLAG_INIT;
    AudioDeviceModule::MicrophoneLevelCallback m_levelCallback;
    std::int64_t m_lastLevelReport = 0;
    const std::int64_t m_levelIntervalMs;
    std::mutex m_sourceLock;
};

} // namespace calls
