#include "media/audiodevices/audio_device_module.h"

#include "pulse_audio_device_module.h"

#include <api/make_ref_counted.h>
#include <rtc_base/logging.h>
#include <modules/audio_device/include/test_audio_device.h>

#include <spdlog/spdlog.h>

#include <fstream>

namespace rurud_webrtc {

namespace {

constexpr int kTestSampleRate = 48000;
constexpr int16_t kTestNoiseAmplitude = 8000;

AudioDeviceModule::Backend& chosenBackend()
{
    static AudioDeviceModule::Backend backend;
    return backend;
}

rtc::scoped_refptr<webrtc::AudioDeviceModule> createTestModule(webrtc::TaskQueueFactory* taskQueueFactory,
                                                               const AudioDeviceModule::Backend& backend)
{
    std::string input = backend.inputWav;
    // WebRTC's WAV reader aborts on a file it cannot open.
    if (!input.empty() && !std::ifstream(input).good()) {
        spdlog::error("rurud_webrtc::AudioDeviceModule::Create(): cannot read the test input '{}', using pulsed noise", input);
        input.clear();
    }
    auto capturer = input.empty()
        ? std::unique_ptr<webrtc::TestAudioDeviceModule::Capturer>(
              webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(kTestNoiseAmplitude, kTestSampleRate))
        : webrtc::TestAudioDeviceModule::CreateWavFileReader(input, true);
    auto renderer = backend.outputWav.empty()
        ? webrtc::TestAudioDeviceModule::CreateDiscardRenderer(kTestSampleRate)
        : webrtc::TestAudioDeviceModule::CreateWavFileWriter(backend.outputWav, kTestSampleRate);
    return webrtc::TestAudioDeviceModule::Create(taskQueueFactory, std::move(capturer), std::move(renderer));
}

} // namespace

void AudioDeviceModule::setBackend(Backend backend) { chosenBackend() = std::move(backend); }

const AudioDeviceModule::Backend& AudioDeviceModule::backend() { return chosenBackend(); }

rtc::scoped_refptr<webrtc::AudioDeviceModule> AudioDeviceModule::Create(const CreationOptions& options)
{
    switch (options.audioLayer) {
    case webrtc::AudioDeviceModule::kPlatformDefaultAudio:
    case webrtc::AudioDeviceModule::kLinuxPulseAudio:
        if (chosenBackend().kind == Backend::Kind::Test) {
            return createTestModule(options.taskQueueFactory, chosenBackend());
        }
        return rtc::make_ref_counted<pulse::PulseAudioDeviceModule>(options.taskQueueFactory);
    case webrtc::AudioDeviceModule::kLinuxAlsaAudio:
        spdlog::warn("rurud_webrtc::AudioDeviceModule::Create(): no ALSA audio device module yet");
        return nullptr;
    case webrtc::AudioDeviceModule::kDummyAudio:
    case webrtc::AudioDeviceModule::kWindowsCoreAudio2:
        // WebRTC's own answers: its silent module, or null with its error line.
        return webrtc::AudioDeviceModule::Create(options.audioLayer, options.taskQueueFactory);
    default:
        // WebRTC's package would give its silent module for these too; they are not this platform's.
        RTC_LOG(LS_ERROR) << "Failed to create the platform specific ADM implementation.";
        return nullptr;
    }
}

} // namespace rurud_webrtc
