#pragma once

#include "core/audio/audio_device_module.h"
#include "core/exec/execution_context.h"
#include "core/exec/task_queue.h"

#include <api/scoped_refptr.h>
#include <modules/audio_device/include/audio_device.h>

#include <cstdint>
#include <string>
#include <utility>

namespace calls {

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

// Reads device names of a platform module.
class WebRtcAudioDeviceHelper {
public:
    WebRtcAudioDeviceHelper(webrtc::AudioDeviceModule* adm, AudioDeviceDefaultType defaultType);

    // Id then name; the id is the name when the platform gives no unique id; both empty when the
    // query fails.
    std::pair<std::string, std::string> getDeviceInfo(std::uint16_t index, bool recording) const;

    static std::string defaultTypeToString(AudioDeviceDefaultType type);

private:
    webrtc::AudioDeviceModule* m_adm;
    AudioDeviceDefaultType m_defaultType;
};

} // namespace calls
