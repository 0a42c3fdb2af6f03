#pragma once

// The calls core's entry for audio devices: makes the audio device modules, all of which work on
// one queue, "AudioDeviceTaskQueue", and the resampling sources the speaker plays.
// Used from one thread (the audio device manager's). Modules must go before their factory.

#include "core/audio/audio_device_module.h"
#include "core/exec/task_queue.h"

#include <circles/types.h>

#include <memory>

namespace circles {
class MainMemoryPool;
} // namespace circles

namespace calls {

class WebRTCAudioDeviceFactory;

class AudioDeviceModuleFactory {
public:
    AudioDeviceModuleFactory(circles::SPtr<circles::MainMemoryPool> mainMemoryPool,
                             std::shared_ptr<WebRTCAudioDeviceFactory> webrtcAudioDeviceFactory);
    ~AudioDeviceModuleFactory();
    AudioDeviceModuleFactory(const AudioDeviceModuleFactory&) = delete;
    AudioDeviceModuleFactory& operator=(const AudioDeviceModuleFactory&) = delete;

    // Blocks until the module is made on "AudioDeviceTaskQueue"; empty when no platform module could
    // be opened. Never call it on that queue: it would wait for itself (reported, and empty).
    // Throws std::future_error when the queue drops the creation task.
    std::unique_ptr<AudioDeviceModule> createAudioDeviceModule(const AudioDeviceModule::Settings& settings);

    // A new source over `source`, resampled to what the speaker asks for; never empty.
    std::unique_ptr<transport::AudioChunkAdaptiveProvider>
    createResamplingPcmDataSource(const std::shared_ptr<transport::AudioChunkProvider>& source);

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace calls
