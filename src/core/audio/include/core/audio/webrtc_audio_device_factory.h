#pragma once

#include "core/audio/audio_device_module.h"
#include "core/exec/execution_context.h"
#include "core/exec/task_queue.h"

#include <api/scoped_refptr.h>
#include <modules/audio_device/include/audio_device.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace calls {

namespace transport {

// The identity of one device; empty means no device.
struct AudioDeviceCredentialsBase {
    std::string id;
    std::string name;

    bool empty() const { return id.empty() && name.empty(); }
    friend bool operator==(const AudioDeviceCredentialsBase&, const AudioDeviceCredentialsBase&) = default;
};

} // namespace transport

// Makes task-queue factories and initialised platform audio device modules: PulseAudio first, ALSA
// second.
class WebRTCAudioDeviceFactory {
public:
    // Nothing in it has an effect yet.
    struct BackendConfig {};

    explicit WebRTCAudioDeviceFactory(foundation::execution::ExecutionContextManagerSPtr executionContextManager);
    virtual ~WebRTCAudioDeviceFactory();

    // A factory over a new dedicated thread.
    virtual tasks::TaskQueueFactoryPtr createTaskQueueFactory();
    // Null when no layer can be created and initialised.
    virtual rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDeviceModule(webrtc::TaskQueueFactory* taskQueueFactory,
                                                                                  bool enableInput = true,
                                                                                  bool enableOutput = true,
                                                                                  const BackendConfig* config = nullptr);

private:
    foundation::execution::ExecutionContextManagerSPtr m_executionContextManager;
};

// Looks devices of a platform module up and switches its microphone or speaker. The module is not
// owned and must outlive the helper; one thread at a time.
class WebRtcAudioDeviceHelper {
public:
    WebRtcAudioDeviceHelper(webrtc::AudioDeviceModule* adm, AudioDeviceDefaultType defaultType);

    // Stops the stream, selects the device ("default" for the default index), initialises it with
    // stereo where available and starts the stream again. The identity of the device now in use;
    // empty when the selection failed, which leaves the stream stopped.
    transport::AudioDeviceCredentialsBase setRecordingDevice(const std::string& id);
    transport::AudioDeviceCredentialsBase setPlayoutDevice(const std::string& id);

    std::optional<transport::AudioDeviceCredentialsBase> getDefaultRecordingDevice() const;
    std::optional<transport::AudioDeviceCredentialsBase> getDefaultPlayoutDevice() const;
    // The id is the name when the platform gives no unique id; both empty when the query fails.
    transport::AudioDeviceCredentialsBase getDeviceCredentials(std::uint16_t index, bool recording) const;
    std::optional<std::uint16_t> findRecordingDeviceIndex(std::string_view id) const;
    std::optional<std::uint16_t> findPlayoutDeviceIndex(std::string_view id) const;

    static std::string defaultTypeToString(AudioDeviceDefaultType type);

private:
    transport::AudioDeviceCredentialsBase selectDevice(const std::string& id, bool recording);
    bool applyDevice(std::uint16_t index, bool recording, const std::string& label);
    void restartStream(bool recording, const std::string& label);
    std::optional<std::uint16_t> findDeviceIndex(std::string_view id, bool recording) const;

    webrtc::AudioDeviceModule* m_adm;
    AudioDeviceDefaultType m_defaultType;
};

// "DEFAULT(<value>)".
std::string toString(AudioDeviceDefaultType type);

} // namespace calls
