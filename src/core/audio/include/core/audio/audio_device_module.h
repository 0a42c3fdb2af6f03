#pragma once

// The calls core's audio devices: listing and selecting speakers and microphones, watching volumes
// and default devices, playing one PCM source and metering the microphone. Every operation only
// posts to the factory's "AudioDeviceTaskQueue" and returns; callbacks run on that queue, except the
// microphone level, which runs on the platform's recording thread.

#include "core/types/audio_chunk_provider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calls {

struct Volume {
    std::uint32_t minVolume = 0;
    std::uint32_t maxVolume = 0;
    std::uint32_t currentVolume = 0;
    bool muted = false;

    friend bool operator==(const Volume&, const Volume&) = default;
};

enum class AudioDeviceType : std::int32_t {
    Speaker = 0,
    Microphone = 1,
};

// The device index at which a platform module reports its default pseudo-device.
using AudioDeviceDefaultType = std::uint16_t;

class AudioDeviceModule {
public:
    struct Settings {
        // The shortest time between two microphone level reports.
        std::int64_t microphoneLevelIntervalMs = 200;
    };

    struct DeviceInfo {
        std::string id;
        std::string name;
        bool isActive = false;

        friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
    };
    using DeviceList = std::vector<DeviceInfo>;

    using VolumeCallback = std::function<void(Volume)>;
    // The list starts with {"default", the default device's name}.
    using DeviceListCallback = std::function<void(AudioDeviceType, DeviceList)>;
    using DefaultDeviceCallback = std::function<void(AudioDeviceType, std::string)>;
    // dB below full scale: 0 is full scale, 127 silence. Short: it runs on the recording thread.
    using MicrophoneLevelCallback = std::function<void(std::int32_t)>;

    class Impl;

    explicit AudioDeviceModule(std::shared_ptr<Impl> impl);
    // The last reference shuts the platform module down on the queue and waits for it (dropped on
    // the queue itself, it shuts down there and then).
    ~AudioDeviceModule();
    AudioDeviceModule(const AudioDeviceModule&) = delete;
    AudioDeviceModule& operator=(const AudioDeviceModule&) = delete;

    void subscribeToDefaultDeviceChange(DefaultDeviceCallback callback);
    void subscribeToDeviceList(DeviceListCallback callback);
    // "default" selects the system's default device and follows it.
    void setDevice(AudioDeviceType type, std::string id);
    void subscribeToSpeakerVolume(VolumeCallback callback);
    void subscribeToMicrophoneVolume(VolumeCallback callback);
    void setSpeakerVolume(Volume volume);
    void setMicrophoneVolume(Volume volume);
    void stopPlayback();
    void startRecording();
    void stopRecording();
    void subscribeToMicrophoneLevel(MicrophoneLevelCallback callback);
    void unsubscribeFromMicrophoneLevel();
    void resetSubscriptions();
    void startPlayback(std::shared_ptr<transport::AudioChunkAdaptiveProvider> source);

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace calls
