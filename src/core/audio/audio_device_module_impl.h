#pragma once

#include "audio_transport.h"

#include "core/audio/audio_device_module.h"

#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_base.h>
#include <modules/audio_device/include/audio_device.h>

#include <map>
#include <optional>
#include <regex>
#include <string>

namespace calls {

// All state lives on "AudioDeviceTaskQueue"; the public operations only post to it.
class AudioDeviceModule::Impl : public std::enable_shared_from_this<AudioDeviceModule::Impl> {
public:
    Impl(webrtc::TaskQueueBase* taskQueue, rtc::scoped_refptr<webrtc::AudioDeviceModule> adm, const Settings& settings);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void subscribeToDefaultDeviceChange(DefaultDeviceCallback callback);
    void subscribeToDeviceList(DeviceListCallback callback);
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

    // On the queue.
    bool isRecordingRequested() const { return m_recordingRequested; }
    bool hasPlaybackSource() { return m_audioTransport.hasSource(); }
    bool isVolumeMonitored() const { return m_speakerVolumeCallback || m_microphoneVolumeCallback; }
    void stopRecordingImpl();

private:
    struct DeviceListEntry {
        AudioDeviceDefaultType defaultIndex = 0;
        DeviceList devices; // without the default pseudo-device
        std::map<std::string, std::uint16_t> indexById;
        std::string defaultId;
        std::string defaultName;
    };

    struct DefaultDeviceInfo {
        std::string selectionId = "default";
        std::string name;
        std::string id;
    };

    template <class Task>
    void post(Task task);
    template <class Task>
    void postDelayed(Task task, std::int64_t milliseconds);
    bool checkOnQueue();

    void startPlayout();
    void startMonitoringPlayout(bool onlyIfMonitored);
    void startRecordingImpl();
    void selectDevice(AudioDeviceType type, const std::string& id);
    void pollSpeakerVolume();
    void pollMicrophoneVolume();
    void pollVolume(bool speaker);
    std::optional<std::string> parseDefaultDeviceName(const std::string& name);
    DefaultDeviceInfo getDefaultDeviceInfo(AudioDeviceType type);
    DeviceListEntry buildDeviceList(AudioDeviceType type);
    void refreshDeviceList(AudioDeviceType type, const std::string& currentId);
    void pollDeviceLists();
    void checkDefaultDevice(AudioDeviceType type);
    void pollDefaultDevices();
    void shutDown();

    webrtc::TaskQueueBase* const m_taskQueue;
    AudioTransportImpl m_audioTransport;
    bool m_recordingRequested = false;
    bool m_stopped = false;
    const AudioDeviceDefaultType m_defaultDeviceKind = 0;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_adm;
    std::string m_currentMicrophoneId;
    std::string m_currentSpeakerId;
    std::optional<Volume> m_lastSpeakerVolume;
    std::optional<Volume> m_lastMicrophoneVolume;
    VolumeCallback m_speakerVolumeCallback;
    VolumeCallback m_microphoneVolumeCallback;
    std::map<AudioDeviceType, DeviceListEntry> m_deviceLists;
    DefaultDeviceCallback m_defaultDeviceCallback;
    DeviceListCallback m_deviceListCallback;
    std::optional<std::regex> m_defaultDeviceNameRegex;
};

} // namespace calls
