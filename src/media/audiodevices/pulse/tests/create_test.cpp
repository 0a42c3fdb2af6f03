// Which module each audio layer gives.

#include "media/audiodevices/audio_device_module.h"

#include "pulse_audio_device_module.h"

#include "recording_transport.h"

#include "test_support/default_log_capture.h"
#include "test_support/pulse_server.h"

#include <api/task_queue/default_task_queue_factory.h>
#include <modules/audio_device/include/test_audio_device.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>
#include <filesystem>

namespace {

using Layer = webrtc::AudioDeviceModule::AudioLayer;
using rurud_webrtc::AudioDeviceModule;

enum class Made { Pulse, Dummy, Test, Nothing };

Made kindOf(webrtc::AudioDeviceModule* adm)
{
    if (adm == nullptr) {
        return Made::Nothing;
    }
    if (dynamic_cast<rurud_webrtc::pulse::PulseAudioDeviceModule*>(adm) != nullptr) {
        return Made::Pulse;
    }
    if (dynamic_cast<webrtc::TestAudioDeviceModule*>(adm) != nullptr) {
        return Made::Test;
    }
    // WebRTC's own module over its silent device: no devices at all.
    const bool silent = adm->Init() == 0 && adm->PlayoutDevices() <= 0 && adm->RecordingDevices() <= 0;
    adm->Terminate();
    return silent ? Made::Dummy : Made::Nothing;
}

class CreateTest : public testing::Test {
protected:
    ~CreateTest() override { AudioDeviceModule::setBackend({}); }

    std::unique_ptr<webrtc::TaskQueueFactory> queues = webrtc::CreateDefaultTaskQueueFactory();
};

TEST_F(CreateTest, EachLayerGivesItsModule)
{
    struct Case {
        Layer layer;
        Made made;
        const char* logged; // empty: nothing at warning level or above
    };
    const Case cases[] = {
        {Layer::kPlatformDefaultAudio, Made::Pulse, ""},
        {Layer::kLinuxPulseAudio, Made::Pulse, ""},
        {Layer::kLinuxAlsaAudio, Made::Nothing, "no ALSA audio device module yet"},
        {Layer::kDummyAudio, Made::Dummy, ""},
        // Refusals, logged through WebRTC's own log as WebRTC does.
        {Layer::kWindowsCoreAudio, Made::Nothing, ""},
        {Layer::kWindowsCoreAudio2, Made::Nothing, ""},
        {Layer::kAndroidJavaAudio, Made::Nothing, ""},
        {Layer::kAndroidAAudioAudio, Made::Nothing, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.layer));
        DefaultLogCapture log;
        auto adm = AudioDeviceModule::Create({row.layer, queues.get()});
        if (adm) {
            // Created, not initialised: nothing is opened yet.
            EXPECT_FALSE(adm->Initialized());
        }
        EXPECT_EQ(kindOf(adm.get()), row.made);
        if (*row.logged != '\0') {
            EXPECT_EQ(log.count(row.logged), 1u) << log.text();
        } else {
            EXPECT_TRUE(log.texts(spdlog::level::warn).empty() && log.texts(spdlog::level::err).empty()) << log.text();
        }
    }
}

TEST_F(CreateTest, TheTestBackendGivesWebRtcsTestModuleForThePulseLayers)
{
    const auto folder = std::filesystem::temp_directory_path();
    AudioDeviceModule::setBackend({AudioDeviceModule::Backend::Kind::Test, "", (folder / "rudiv-create-test-out.wav").string()});
    for (const Layer layer : {Layer::kPlatformDefaultAudio, Layer::kLinuxPulseAudio}) {
        auto adm = AudioDeviceModule::Create({layer, queues.get()});
        EXPECT_EQ(kindOf(adm.get()), Made::Test);
        EXPECT_EQ(adm->Init(), 0);
    }
    std::filesystem::remove(folder / "rudiv-create-test-out.wav");
    // The other layers do not change.
    EXPECT_EQ(kindOf(AudioDeviceModule::Create({Layer::kDummyAudio, queues.get()}).get()), Made::Dummy);
}

TEST_F(CreateTest, AnUnreadableTestInputFallsBackToNoise)
{
    DefaultLogCapture log;
    AudioDeviceModule::setBackend({AudioDeviceModule::Backend::Kind::Test, "/nonexistent/rudiv-input.wav", ""});
    auto adm = AudioDeviceModule::Create({Layer::kPlatformDefaultAudio, queues.get()});
    EXPECT_EQ(kindOf(adm.get()), Made::Test);
    EXPECT_TRUE(log.contains("cannot read the test input '/nonexistent/rudiv-input.wav'")) << log.text();
}

// The test backend plays the input file as the microphone and writes what it plays to the output
// file: a 440 Hz tone made by sox comes back as 440 Hz blocks.
TEST_F(CreateTest, TheTestBackendRecordsTheInputFileAndWritesTheOutputFile)
{
    const auto folder = std::filesystem::temp_directory_path() / ("rudiv-test-backend-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto input = folder / "tone.wav";
    const auto output = folder / "speaker.wav";
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 '" + input.string() + "' synth 1 sine 440 2>/dev/null").c_str()), 0);
    AudioDeviceModule::setBackend({AudioDeviceModule::Backend::Kind::Test, input.string(), output.string()});

    auto adm = AudioDeviceModule::Create({Layer::kPlatformDefaultAudio, queues.get()});
    ASSERT_EQ(kindOf(adm.get()), Made::Test);
    rurud_webrtc::pulse::test_helpers::RecordingTransport transport;
    ASSERT_EQ(adm->Init(), 0);
    ASSERT_EQ(adm->RegisterAudioCallback(&transport), 0);
    ASSERT_EQ(adm->InitRecording(), 0);
    ASSERT_EQ(adm->StartRecording(), 0);
    ASSERT_EQ(adm->InitPlayout(), 0);
    ASSERT_EQ(adm->StartPlayout(), 0);
    const auto recorded = transport.waitForRecording(50);
    EXPECT_TRUE(transport.waitForPlayout(50));
    adm->StopRecording();
    adm->StopPlayout();
    adm->Terminate();
    adm = nullptr;

    ASSERT_GE(recorded.size(), 48000u / 2);
    EXPECT_GT(rudiv::test_support::toneShare(recorded.data(), 24000, 48000, 440), 0.9);
    // A WAV header and at least the 50 blocks played.
    EXPECT_GE(std::filesystem::file_size(output), 44u + 50 * 480 * 2);
    std::filesystem::remove_all(folder);
}

} // namespace
