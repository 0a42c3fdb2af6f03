#pragma once

#include "media/audiodevices/audio_device_module.h"

namespace Controllers {

// The audio devices chosen in "debug" of the default settings file: "audioDeviceBackend" is "system"
// (the default: the sound server) or "test" (WebRTC's test module, reading "audioTestInputWav" or
// pulsed noise, writing "audioTestOutputWav" or nothing). An unknown value is logged and means
// "system".
rurud_webrtc::AudioDeviceModule::Backend readAudioDeviceBackend();

// Reads the choice once, logs it and hands it to the audio device modules.
void applyAudioDeviceBackend();

} // namespace Controllers
