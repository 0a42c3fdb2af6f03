// Our PulseAudio module against a private daemon of the test's own.

#include "pulse_audio_device_module.h"

#include "recording_transport.h"

#include "test_support/default_log_capture.h"
#include "test_support/pulse_server.h"

#include <api/make_ref_counted.h>
#include <api/task_queue/default_task_queue_factory.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rudiv::test_support::PulseServer;
using rurud_webrtc::pulse::PulseAudioDeviceModule;
using rurud_webrtc::pulse::test_helpers::RecordingTransport;

struct Names {
    std::string name;
    std::string id;
};

Names playoutName(webrtc::AudioDeviceModule& adm, uint16_t index)
{
    char name[webrtc::kAdmMaxDeviceNameSize] = {};
    char id[webrtc::kAdmMaxGuidSize] = {};
    EXPECT_EQ(adm.PlayoutDeviceName(index, name, id), 0);
    return {name, id};
}

Names recordingName(webrtc::AudioDeviceModule& adm, uint16_t index)
{
    char name[webrtc::kAdmMaxDeviceNameSize] = {};
    char id[webrtc::kAdmMaxGuidSize] = {};
    EXPECT_EQ(adm.RecordingDeviceName(index, name, id), 0);
    return {name, id};
}

// Waits (bounded) until `done` holds; the device lists follow the server a moment later.
template <class Done>
bool eventually(Done done)
{
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class PulseModuleTest : public testing::Test {
protected:
    PulseModuleTest()
        : server({{"speakers", "Speakers"}, {"headphones", "Headphones"}}, {{"sine", "SineMicrophone", 440}})
        , queues(webrtc::CreateDefaultTaskQueueFactory())
        , adm(rtc::make_ref_counted<PulseAudioDeviceModule>(queues.get()))
    {
    }

    ~PulseModuleTest() override
    {
        adm->Terminate();
        adm = nullptr;
    }

    PulseServer server;
    std::unique_ptr<webrtc::TaskQueueFactory> queues;
    rtc::scoped_refptr<PulseAudioDeviceModule> adm;
};

TEST_F(PulseModuleTest, ListsTheDefaultPseudoDeviceFirstAndLeavesMonitorsOut)
{
    ASSERT_EQ(adm->Init(), 0);
    server.pactl("set-default-sink headphones");
    server.pactl("set-default-source sine");

    ASSERT_TRUE(eventually([&] { return playoutName(*adm, 0).id == "headphones"; }));
    EXPECT_EQ(adm->PlayoutDevices(), 3);
    EXPECT_EQ(playoutName(*adm, 0).name, "default: Headphones");
    EXPECT_EQ(playoutName(*adm, 1).id, "speakers");
    EXPECT_EQ(playoutName(*adm, 1).name, "Speakers");
    EXPECT_EQ(playoutName(*adm, 2).id, "headphones");

    // The sinks' monitors are sources too, but nobody speaks into them.
    EXPECT_EQ(adm->RecordingDevices(), 2);
    EXPECT_EQ(recordingName(*adm, 0).name, "default: SineMicrophone");
    EXPECT_EQ(recordingName(*adm, 0).id, "sine");
    EXPECT_EQ(recordingName(*adm, 1).id, "sine");

    char name[webrtc::kAdmMaxDeviceNameSize] = {};
    char id[webrtc::kAdmMaxGuidSize] = {};
    EXPECT_EQ(adm->PlayoutDeviceName(3, name, id), -1);
    EXPECT_EQ(adm->SetPlayoutDevice(3), -1);
}

TEST_F(PulseModuleTest, FollowsSinksThatComeAndGo)
{
    ASSERT_EQ(adm->Init(), 0);
    const std::string module =
        server.pactl("load-module module-null-sink sink_name=usb sink_properties=device.description=UsbHeadset");
    ASSERT_TRUE(eventually([&] { return adm->PlayoutDevices() == 4; }));
    EXPECT_EQ(playoutName(*adm, 3).name, "UsbHeadset");
    server.pactl("unload-module " + module);
    EXPECT_TRUE(eventually([&] { return adm->PlayoutDevices() == 3; }));
}

TEST_F(PulseModuleTest, SetsAndReadsTheSelectedDevicesVolumeAndMute)
{
    ASSERT_EQ(adm->Init(), 0);
    ASSERT_EQ(adm->SetPlayoutDevice(2), 0); // headphones
    uint32_t minimum = 1;
    uint32_t maximum = 0;
    EXPECT_EQ(adm->MinSpeakerVolume(&minimum), 0);
    EXPECT_EQ(adm->MaxSpeakerVolume(&maximum), 0);
    EXPECT_EQ(minimum, 0u);
    EXPECT_EQ(maximum, PA_VOLUME_NORM);

    ASSERT_EQ(adm->SetSpeakerVolume(PA_VOLUME_NORM / 2), 0);
    ASSERT_EQ(adm->SetSpeakerMute(true), 0);
    uint32_t volume = 0;
    bool muted = false;
    EXPECT_TRUE(eventually([&] { return adm->SpeakerVolume(&volume) == 0 && volume == PA_VOLUME_NORM / 2; }));
    EXPECT_TRUE(eventually([&] { return adm->SpeakerMute(&muted) == 0 && muted; }));
    // The server saw it on that sink, not on the other one.
    EXPECT_NE(server.pactl("get-sink-mute headphones").find("yes"), std::string::npos);
    EXPECT_NE(server.pactl("get-sink-mute speakers").find("no"), std::string::npos);
    EXPECT_EQ(adm->SetSpeakerVolume(PA_VOLUME_NORM + 1), -1);

    // A second module on the same server sees what the first one set.
    auto other = rtc::make_ref_counted<PulseAudioDeviceModule>(queues.get());
    ASSERT_EQ(other->Init(), 0);
    ASSERT_EQ(other->SetPlayoutDevice(2), 0);
    EXPECT_EQ(other->SpeakerVolume(&volume), 0);
    EXPECT_EQ(volume, PA_VOLUME_NORM / 2);
    other->Terminate();
}

TEST_F(PulseModuleTest, RecordsTheSineSourceIn10MsBlocksAt48kHz)
{
    ASSERT_EQ(adm->Init(), 0);
    RecordingTransport transport;
    ASSERT_EQ(adm->RegisterAudioCallback(&transport), 0);
    ASSERT_EQ(adm->SetRecordingDevice(1), 0);
    ASSERT_EQ(adm->InitRecording(), 0);
    ASSERT_EQ(adm->StartRecording(), 0);
    EXPECT_TRUE(adm->Recording());
    const auto recorded = transport.waitForRecording(60);
    EXPECT_EQ(adm->StopRecording(), 0);
    EXPECT_FALSE(adm->Recording());

    ASSERT_GE(recorded.size(), 60u * 480);
    EXPECT_EQ(transport.rate(), 48000u);
    // The last half second, past any start-up silence.
    const auto* tail = recorded.data() + recorded.size() - 24000;
    EXPECT_GT(rudiv::test_support::toneShare(tail, 24000, 48000, 440), 0.8);
    EXPECT_LT(rudiv::test_support::toneShare(tail, 24000, 48000, 1000), 0.05);
    EXPECT_EQ(adm->RegisterAudioCallback(nullptr), 0);
}

TEST_F(PulseModuleTest, PlaysToTheSelectedSink)
{
    ASSERT_EQ(adm->Init(), 0);
    RecordingTransport transport;
    ASSERT_EQ(adm->RegisterAudioCallback(&transport), 0);
    ASSERT_EQ(adm->SetStereoPlayout(true), 0);
    ASSERT_EQ(adm->SetPlayoutDevice(1), 0);
    ASSERT_EQ(adm->InitPlayout(), 0);
    ASSERT_EQ(adm->StartPlayout(), 0);
    EXPECT_TRUE(transport.waitForPlayout(50));
    // "<index>\t<sink index>\t...": the stream plays on the speakers' sink.
    const std::string sinks = server.pactl("list short sinks");
    const std::string speakersIndex = sinks.substr(0, sinks.find('\t'));
    ASSERT_NE(sinks.find(speakersIndex + "\tspeakers"), std::string::npos) << sinks;
    const std::string inputs = server.pactl("list short sink-inputs");
    EXPECT_NE(inputs.find("\t" + speakersIndex + "\t"), std::string::npos) << inputs;
    EXPECT_EQ(adm->StopPlayout(), 0);
    EXPECT_FALSE(adm->Playing());
    EXPECT_EQ(adm->RegisterAudioCallback(nullptr), 0);
}

TEST_F(PulseModuleTest, ADaemonThatDiesEndsBothStreamsAndTerminateReturns)
{
    DefaultLogCapture log;
    ASSERT_EQ(adm->Init(), 0);
    RecordingTransport transport;
    ASSERT_EQ(adm->RegisterAudioCallback(&transport), 0);
    ASSERT_EQ(adm->InitRecording(), 0);
    ASSERT_EQ(adm->StartRecording(), 0);
    ASSERT_EQ(adm->InitPlayout(), 0);
    ASSERT_EQ(adm->StartPlayout(), 0);
    transport.waitForRecording(10);

    server.kill();
    EXPECT_TRUE(eventually([&] { return !adm->Recording() && !adm->Playing(); }));
    EXPECT_TRUE(
        eventually([&] { return log.contains("the playout stream ended") && log.contains("the recording stream ended"); }));
    uint32_t volume = 0;
    EXPECT_EQ(adm->SetSpeakerVolume(100), -1);
    (void)adm->SpeakerVolume(&volume);
    adm->StopPlayout();
    adm->StopRecording();
    adm->RegisterAudioCallback(nullptr);
    EXPECT_EQ(adm->Terminate(), 0);
    EXPECT_FALSE(adm->Initialized());
}

// Init without a usable server or library; each row is its own module.
TEST(PulseModuleFailureTest, InitFailsWithoutAServerOrALibrary)
{
    struct Case {
        const char* what;
        const char* library;
        const char* server;
        const char* logged;
    };
    const auto folder = std::filesystem::temp_directory_path() / "rudiv-no-pulse";
    const std::string nowhere = "unix:" + (folder / "native").string();
    const Case cases[] = {
        {"no daemon", PulseAudioDeviceModule::kDefaultLibrary, nowhere.c_str(), "cannot connect to the sound server"},
        {"missing library", "librudiv-no-such-pulse.so.0", nowhere.c_str(), "cannot load librudiv-no-such-pulse.so.0"},
        {"library without the symbols", "libc.so.6", nowhere.c_str(), "missing symbol pa_threaded_mainloop_new"},
    };
    auto queues = webrtc::CreateDefaultTaskQueueFactory();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        setenv("PULSE_SERVER", row.server, 1);
        DefaultLogCapture log;
        auto adm = rtc::make_ref_counted<PulseAudioDeviceModule>(queues.get(), row.library);
        EXPECT_EQ(adm->Init(), -1);
        EXPECT_FALSE(adm->Initialized());
        EXPECT_EQ(adm->PlayoutDevices(), -1);
        EXPECT_EQ(adm->StartPlayout(), -1);
        EXPECT_TRUE(log.contains(row.logged)) << log.text();
        EXPECT_EQ(adm->Terminate(), 0);
    }
    unsetenv("PULSE_SERVER");
}

} // namespace
