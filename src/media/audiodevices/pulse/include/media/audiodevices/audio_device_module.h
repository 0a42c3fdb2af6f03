#pragma once

// The one place that makes a platform audio device module.

#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/audio_device.h>

#include <string>

namespace rurud_webrtc {

class AudioDeviceModule {
public:
    struct CreationOptions {
        webrtc::AudioDeviceModule::AudioLayer audioLayer = webrtc::AudioDeviceModule::kPlatformDefaultAudio;
        // Borrowed: the module makes its own queue ("AudioDeviceBufferTimer") from it, so the caller
        // keeps it alive as long as the module.
        webrtc::TaskQueueFactory* taskQueueFactory = nullptr;
    };

    // Which devices the process uses, chosen once at start-up (the "debug" settings group).
    struct Backend {
        enum class Kind {
            System, // the sound server: PulseAudio
            Test,   // WebRTC's test module: a WAV file or pulsed noise in, a WAV file or nothing out
        };
        Kind kind = Kind::System;
        std::string inputWav;  // empty: pulsed noise
        std::string outputWav; // empty: discarded

        friend bool operator==(const Backend&, const Backend&) = default;
    };

    // A module that is created but not initialised (the caller calls Init()), or null when the layer
    // has none on this platform. The platform default and PulseAudio layers give our PulseAudio
    // module, or the test module when the test backend is chosen; ALSA gives none yet; the dummy
    // layer gives WebRTC's silent module.
    static rtc::scoped_refptr<webrtc::AudioDeviceModule> Create(const CreationOptions& options);

    // Call before the first Create; not thread-safe.
    static void setBackend(Backend backend);
    static const Backend& backend();
};

} // namespace rurud_webrtc
