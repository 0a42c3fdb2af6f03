// Device selection and look-up of the WebRTC audio device helper over a scripted module.

#include "core/audio/webrtc_audio_device_factory.h"
#include "test_support/default_log_capture.h"

#include <api/make_ref_counted.h>
#include <modules/audio_device/include/audio_device_default.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using calls::WebRtcAudioDeviceHelper;
using calls::transport::AudioDeviceCredentialsBase;

// A module with a fixed device list that records the calls the helper makes.
class ScriptedDevices : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
public:
    struct Device {
        std::string name;
        std::string guid;
    };

    std::vector<Device> devices;
    std::vector<std::string> calls;
    bool recording = false;
    std::int32_t setDeviceResult = 0;
    bool stereo = true;

    int16_t PlayoutDevices() override { return static_cast<int16_t>(devices.size()); }
    int16_t RecordingDevices() override { return static_cast<int16_t>(devices.size()); }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override
    {
        return copy(index, name, guid);
    }
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override
    {
        return copy(index, name, guid);
    }
    int32_t SetPlayoutDevice(uint16_t index) override
    {
        return record("SetPlayoutDevice " + std::to_string(index), setDeviceResult);
    }
    int32_t SetRecordingDevice(uint16_t index) override
    {
        return record("SetRecordingDevice " + std::to_string(index), setDeviceResult);
    }
    int32_t InitSpeaker() override { return record("InitSpeaker"); }
    int32_t InitMicrophone() override { return record("InitMicrophone"); }
    int32_t StereoPlayoutIsAvailable(bool* available) const override
    {
        *available = stereo;
        return 0;
    }
    int32_t StereoRecordingIsAvailable(bool* available) const override
    {
        *available = stereo;
        return 0;
    }
    int32_t SetStereoPlayout(bool enable) override { return record(std::string("SetStereoPlayout ") + (enable ? "on" : "off")); }
    int32_t SetStereoRecording(bool enable) override
    {
        return record(std::string("SetStereoRecording ") + (enable ? "on" : "off"));
    }
    int32_t StopPlayout() override { return record("StopPlayout"); }
    int32_t InitPlayout() override { return record("InitPlayout"); }
    int32_t StartPlayout() override { return record("StartPlayout"); }
    bool Recording() const override { return recording; }
    int32_t StopRecording() override { return record("StopRecording"); }
    int32_t InitRecording() override { return record("InitRecording"); }
    int32_t StartRecording() override { return record("StartRecording"); }

private:
    int32_t record(std::string call, int32_t result = 0)
    {
        calls.push_back(std::move(call));
        return result;
    }
    int32_t copy(uint16_t index, char* name, char* guid) const
    {
        if (index >= devices.size())
            return -1;
        std::strcpy(name, devices[index].name.c_str());
        std::strcpy(guid, devices[index].guid.c_str());
        return 0;
    }
};

class AudioDeviceHelperTest : public testing::Test {
protected:
    rtc::scoped_refptr<ScriptedDevices> adm = rtc::make_ref_counted<ScriptedDevices>();
    DefaultLogCapture log;

    AudioDeviceHelperTest()
    {
        adm->devices = {{"Default", "default-guid"}, {"Headset", "usb-1"}, {"No Id Card", ""}, {"Twin", "usb-1"}};
    }
};

TEST_F(AudioDeviceHelperTest, SelectingASpeakerByIdRestartsPlayoutOnIt)
{
    WebRtcAudioDeviceHelper helper(adm.get(), 0);
    EXPECT_EQ(helper.setPlayoutDevice("usb-1"), (AudioDeviceCredentialsBase{"usb-1", "Headset"}));
    EXPECT_EQ(adm->calls,
              (std::vector<std::string>{"StopPlayout", "SetPlayoutDevice 1", "InitSpeaker", "SetStereoPlayout on", "InitPlayout",
                                        "StartPlayout"}));
    EXPECT_TRUE(log.contains("AudioDeviceModule(speaker=\"usb-1\") succeeded to init and start playout"));
}

TEST_F(AudioDeviceHelperTest, ANameMatchesOnlyADeviceWithoutUniqueId)
{
    WebRtcAudioDeviceHelper helper(adm.get(), 0);
    EXPECT_EQ(helper.setRecordingDevice("No Id Card"), (AudioDeviceCredentialsBase{"", "No Id Card"}));
    adm->calls.clear();
    EXPECT_TRUE(helper.setRecordingDevice("Headset").empty());
    EXPECT_TRUE(log.contains("AudioDeviceModule(microphone=\"Headset\") could not find device"));
    // Not recording: nothing to stop, and nothing restarted after the failure.
    EXPECT_TRUE(adm->calls.empty());
}

TEST_F(AudioDeviceHelperTest, TheDefaultIsRestartedEvenWhenSettingItFails)
{
    adm->setDeviceResult = -1;
    adm->stereo = false;
    WebRtcAudioDeviceHelper helper(adm.get(), 0);
    EXPECT_EQ(helper.setPlayoutDevice("default"), (AudioDeviceCredentialsBase{"default-guid", "Default"}));
    EXPECT_TRUE(log.contains("AudioDeviceModule(speaker=\"default\") failed to set device: -1"));
    EXPECT_EQ(adm->calls, (std::vector<std::string>{"StopPlayout", "SetPlayoutDevice 0", "InitPlayout", "StartPlayout"}));

    adm->calls.clear();
    adm->recording = true;
    EXPECT_TRUE(helper.setRecordingDevice("usb-1").empty());
    EXPECT_TRUE(log.contains("AudioDeviceModule(microphone=\"usb-1\") could not set device: usb-1"));
    EXPECT_EQ(adm->calls, (std::vector<std::string>{"StopRecording", "SetRecordingDevice 1"}));
}

TEST_F(AudioDeviceHelperTest, NoDevicesOrNoModuleLeaveTheStreamStopped)
{
    adm->devices.clear();
    WebRtcAudioDeviceHelper helper(adm.get(), 0);
    EXPECT_TRUE(helper.setPlayoutDevice("usb-1").empty());
    EXPECT_TRUE(log.contains("AudioDeviceModule(speaker=\"usb-1\") could not get device count: 0"));
    EXPECT_EQ(adm->calls, (std::vector<std::string>{"StopPlayout"}));

    WebRtcAudioDeviceHelper none(nullptr, 0);
    EXPECT_TRUE(none.setRecordingDevice("default").empty());
    EXPECT_TRUE(log.contains("AudioDeviceModule(microphone=\"default\") is not available"));
    EXPECT_TRUE(log.contains("m_adm"));
}

TEST_F(AudioDeviceHelperTest, LookUpsReadIdsAndTheLowerIndexWins)
{
    WebRtcAudioDeviceHelper helper(adm.get(), 2);
    EXPECT_EQ(helper.findPlayoutDeviceIndex("usb-1"), 1);
    EXPECT_EQ(helper.findRecordingDeviceIndex("default"), 2);
    EXPECT_EQ(helper.findRecordingDeviceIndex(""), 2); // the first device without an id
    EXPECT_FALSE(helper.findPlayoutDeviceIndex("Headset"));
    EXPECT_EQ(helper.getDeviceCredentials(2, true), (AudioDeviceCredentialsBase{"No Id Card", "No Id Card"}));
    EXPECT_EQ(helper.getDefaultPlayoutDevice(), (AudioDeviceCredentialsBase{"No Id Card", "No Id Card"}));
    WebRtcAudioDeviceHelper pastTheEnd(adm.get(), 9);
    EXPECT_FALSE(pastTheEnd.getDefaultRecordingDevice());
    EXPECT_EQ(calls::toString(static_cast<calls::AudioDeviceDefaultType>(-2)), "DEFAULT(65534)");
}

} // namespace
