#pragma once

// A WebRTC audio device module over the PulseAudio sound server: one threaded mainloop per module,
// a playout and a recording thread that move 10 ms blocks through WebRTC's AudioDeviceBuffer, and
// device lists, default devices and volumes kept current by a subscription, so that queries never
// wait on the server.
//
// Threads: the module's operations may be called from any thread, but WebRTC's AudioDeviceBuffer
// wants its start and stop calls (and its destruction) on the thread or queue that created the
// module, as WebRTC's own modules do. An operation that needs the server waits at most 2 s.

#include "pulse_symbols.h"

#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/audio_device_buffer.h>
#include <modules/audio_device/include/audio_device.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace rurud_webrtc::pulse {

class PulseAudioDeviceModule : public webrtc::AudioDeviceModule {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr const char* kDefaultLibrary = "libpulse.so.0";

    // An empty server is libpulse's choice (PULSE_SERVER, then the user's own server).
    explicit PulseAudioDeviceModule(webrtc::TaskQueueFactory* taskQueueFactory, std::string library = kDefaultLibrary,
                                    std::string server = {});
    ~PulseAudioDeviceModule() override;

    int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
    int32_t RegisterAudioCallback(webrtc::AudioTransport* audioCallback) override;

    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;

    int16_t PlayoutDevices() override;
    int16_t RecordingDevices() override;
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override;

    int32_t SetPlayoutDevice(uint16_t index) override;
    int32_t SetPlayoutDevice(WindowsDeviceType device) override;
    int32_t SetRecordingDevice(uint16_t index) override;
    int32_t SetRecordingDevice(WindowsDeviceType device) override;

    int32_t PlayoutIsAvailable(bool* available) override;
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override;
    int32_t RecordingIsAvailable(bool* available) override;
    int32_t InitRecording() override;
    bool RecordingIsInitialized() const override;

    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override;
    int32_t StartRecording() override;
    int32_t StopRecording() override;
    bool Recording() const override;

    int32_t InitSpeaker() override;
    bool SpeakerIsInitialized() const override;
    int32_t InitMicrophone() override;
    bool MicrophoneIsInitialized() const override;

    int32_t SpeakerVolumeIsAvailable(bool* available) override;
    int32_t SetSpeakerVolume(uint32_t volume) override;
    int32_t SpeakerVolume(uint32_t* volume) const override;
    int32_t MaxSpeakerVolume(uint32_t* maxVolume) const override;
    int32_t MinSpeakerVolume(uint32_t* minVolume) const override;

    int32_t MicrophoneVolumeIsAvailable(bool* available) override;
    int32_t SetMicrophoneVolume(uint32_t volume) override;
    int32_t MicrophoneVolume(uint32_t* volume) const override;
    int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const override;
    int32_t MinMicrophoneVolume(uint32_t* minVolume) const override;

    int32_t SpeakerMuteIsAvailable(bool* available) override;
    int32_t SetSpeakerMute(bool enable) override;
    int32_t SpeakerMute(bool* enabled) const override;
    int32_t MicrophoneMuteIsAvailable(bool* available) override;
    int32_t SetMicrophoneMute(bool enable) override;
    int32_t MicrophoneMute(bool* enabled) const override;

    int32_t StereoPlayoutIsAvailable(bool* available) const override;
    int32_t SetStereoPlayout(bool enable) override;
    int32_t StereoPlayout(bool* enabled) const override;
    int32_t StereoRecordingIsAvailable(bool* available) const override;
    int32_t SetStereoRecording(bool enable) override;
    int32_t StereoRecording(bool* enabled) const override;

    int32_t PlayoutDelay(uint16_t* delayMS) const override;

    bool BuiltInAECIsAvailable() const override { return false; }
    bool BuiltInAGCIsAvailable() const override { return false; }
    bool BuiltInNSIsAvailable() const override { return false; }
    int32_t EnableBuiltInAEC(bool) override { return -1; }
    int32_t EnableBuiltInAGC(bool) override { return -1; }
    int32_t EnableBuiltInNS(bool) override { return -1; }

    // The latest stream latencies handed to the echo canceller, in milliseconds.
    int recordingDelayMs() const { return m_recordDelayMs.load(); }

private:
    // One sink or source as the server last described it.
    struct Device {
        std::string name; // the server's name: the unique id
        std::string description;
        uint32_t channels = 0;
        uint32_t volume = 0; // channel average
        bool muted = false;
    };

    struct Devices {
        std::vector<Device> sinks;
        std::vector<Device> sources; // monitors left out
        std::string defaultSink;
        std::string defaultSource;
    };

    // One direction of audio: playout writes to a sink, recording reads a source.
    struct Direction {
        bool playout = true;
        uint16_t deviceIndex = 0;
        bool deviceSet = false;
        bool initialized = false;
        bool deviceInitialized = false;
        size_t channels = 1;
        std::atomic<bool> active{false}; // started and not stopped
        std::atomic<bool> ended{false};  // the stream failed under it
        std::atomic<bool> stopping{false};
        pa_stream* stream = nullptr; // guarded by the mainloop lock
        std::thread thread;
        std::binary_semaphore wake{0};
    };

    class Lock;
    struct ListRequest;

    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void onSuccess(pa_context* context, int success, void* self);
    void finishList(ListRequest* request, bool sinks);
    static void onStreamState(pa_stream* stream, void* direction);
    static void onStreamRequest(pa_stream* stream, size_t bytes, void* direction);

    void signal();
    // With the mainloop lock held: waits for `operation` (and drops it) at most 2 s.
    bool waitFor(pa_operation* operation);
    // With the mainloop lock held: waits until `done` holds, the context fails or 2 s pass.
    template <class Done>
    bool waitUntil(Done done);
    void requestServerInfo();
    void requestSinks();
    void requestSources();
    bool contextReady() const;
    std::string lastError() const;
    void shutDownServer();

    int16_t deviceCount(bool playout);
    int32_t deviceName(bool playout, uint16_t index, char* name, char* guid);
    int32_t setDevice(Direction& direction, uint16_t index);
    int32_t initDirection(Direction& direction);
    int32_t startDirection(Direction& direction);
    int32_t stopDirection(Direction& direction);
    // The server name of the direction's device; empty for the server's default.
    std::string deviceNameFor(const Direction& direction) const;
    std::optional<Device> currentDevice(const Direction& direction) const;
    int32_t readVolume(const Direction& direction, uint32_t* volume) const;
    int32_t readMute(const Direction& direction, bool* muted) const;
    int32_t setVolume(Direction& direction, uint32_t volume);
    int32_t setMute(Direction& direction, bool muted);
    int32_t available(bool* available) const;
    static int32_t volumeRange(uint32_t* volume, bool maximum);

    void runPlayout();
    void runRecording();
    void reportStreamEnd(Direction& direction, pa_stream_state_t state);
    int latencyMs(pa_stream* stream);

    const std::string m_library;
    const std::string m_server;
    Symbols m_pa;
    webrtc::AudioDeviceBuffer m_buffer;

    // Serialises the public operations; the audio threads never take it.
    mutable std::recursive_mutex m_apiMutex;
    bool m_initialized = false;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;

    // A sink or source list being received; the last one asked for is the last one to finish.
    struct ListRequest {
        PulseAudioDeviceModule* self = nullptr;
        std::vector<Device> devices;
    };

    // Guarded by the mainloop lock; written by the mainloop thread only.
    Devices m_devices;
    std::vector<std::unique_ptr<ListRequest>> m_requests;
    bool m_serverInfoKnown = false;
    int m_listsReceived = 0;

    Direction m_playout;
    Direction m_recording;

    std::atomic<int> m_playDelayMs{0};
    std::atomic<int> m_recordDelayMs{0};
};

} // namespace rurud_webrtc::pulse
