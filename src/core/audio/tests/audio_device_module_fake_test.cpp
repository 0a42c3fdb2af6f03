// The audio device module over a scripted platform module: the device names, duplicate ids and
// orderings that a real sound server does not produce on demand.

#include "core/audio/audio_device_module_factory.h"
#include "core/audio/webrtc_audio_device_factory.h"

#include "test_support/default_log_capture.h"

#include <api/make_ref_counted.h>
#include <modules/audio_device/include/audio_device_default.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calls::AudioDeviceModule;
using calls::AudioDeviceType;
using DeviceList = AudioDeviceModule::DeviceList;

struct Device {
    std::string name;
    std::string id;
};

// Every call it gets goes into a log the test reads; the devices are scripted.
class ScriptedModule : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
public:
    std::vector<Device> speakers;
    std::atomic<bool> playing{false};

    int16_t PlayoutDevices() override { return static_cast<int16_t>(speakers.size()); }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override
    {
        if (index >= speakers.size()) {
            return -1;
        }
        std::strncpy(name, speakers[index].name.c_str(), webrtc::kAdmMaxDeviceNameSize - 1);
        std::strncpy(guid, speakers[index].id.c_str(), webrtc::kAdmMaxGuidSize - 1);
        return 0;
    }
    int32_t SetPlayoutDevice(uint16_t index) override { return record("SetPlayoutDevice " + std::to_string(index)); }
    int32_t StartPlayout() override
    {
        playing = true;
        return record("StartPlayout");
    }
    int32_t StopPlayout() override
    {
        playing = false;
        return record("StopPlayout");
    }
    bool Playing() const override { return playing; }
    int32_t StopRecording() override { return record("StopRecording"); }
    int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override
    {
        return record(transport != nullptr ? "RegisterAudioCallback" : "RegisterAudioCallback null");
    }
    int32_t Terminate() override { return record("Terminate"); }

    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    bool waitForCall(const std::string& call)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end(); });
    }

private:
    int32_t record(std::string call)
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_changed.notify_all();
        return 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
};

// Hands out the scripted module instead of opening a sound server, then blank ones (for the
// round trips through the queue that the tests wait on).
class ScriptedFactory final : public calls::WebRTCAudioDeviceFactory {
public:
    explicit ScriptedFactory(rtc::scoped_refptr<ScriptedModule> module)
        : calls::WebRTCAudioDeviceFactory(std::make_shared<foundation::execution::ExecutionContextManager<>>(2))
        , m_module(std::move(module))
    {
    }
    rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDeviceModule(webrtc::TaskQueueFactory*, bool, bool,
                                                                          const BackendConfig*) override
    {
        return m_module ? std::exchange(m_module, nullptr) : rtc::make_ref_counted<ScriptedModule>();
    }

private:
    rtc::scoped_refptr<ScriptedModule> m_module;
};

// A source that is never read here.
class SilentSource final : public calls::transport::AudioChunkAdaptiveProvider {
public:
    bool isSameSource(const AudioChunkAdaptiveProvider&) const override { return false; }
    calls::transport::AudioChunkProvider::Result getMoreData(const calls::transport::RawAudioFormat&, void*, std::size_t,
                                                             std::size_t&, std::int64_t*) override
    {
        return calls::transport::AudioChunkProvider::Result::Ok;
    }
};

class ScriptedModuleTest : public testing::Test {
protected:
    std::unique_ptr<AudioDeviceModule> make() { return factory.createAudioDeviceModule({}); }

    // The next speaker list the module reports.
    DeviceList nextSpeakerList(AudioDeviceModule& module)
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<DeviceList> got;
        module.subscribeToDeviceList([&](AudioDeviceType type, DeviceList list) {
            if (type == AudioDeviceType::Speaker) {
                std::lock_guard lock(mutex);
                got = std::move(list);
                changed.notify_all();
            }
        });
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return got.has_value(); });
        lock.unlock();
        module.subscribeToDeviceList(nullptr);
        sync();
        return got.value_or(DeviceList{});
    }

    // Returns once every task posted before has run: making a module is a round trip through the queue.
    void sync() { factory.createAudioDeviceModule({}).reset(); }

    rtc::scoped_refptr<ScriptedModule> adm = rtc::make_ref_counted<ScriptedModule>();
    calls::AudioDeviceModuleFactory factory{nullptr, std::make_shared<ScriptedFactory>(adm)};
};

TEST_F(ScriptedModuleTest, SkipsEveryDefaultPseudoDeviceAndSelectsTheLaterOfTwoEqualIds)
{
    adm->speakers = {{"default: Built-in", "builtin"}, {"Built-in", "builtin"}, {"default:", "other"}, {"Dock", "builtin"}};
    auto module = make();
    ASSERT_TRUE(module);
    const DeviceList list = nextSpeakerList(*module);
    EXPECT_EQ(list, (DeviceList{{"default", " Built-in", false}, {"builtin", "Built-in", false}, {"builtin", "Dock", false}}));

    module->setDevice(AudioDeviceType::Speaker, "builtin");
    EXPECT_TRUE(adm->waitForCall("SetPlayoutDevice 3"));
    module->setDevice(AudioDeviceType::Speaker, "default");
    EXPECT_TRUE(adm->waitForCall("SetPlayoutDevice 0"));
}

TEST_F(ScriptedModuleTest, WaitsForAListAndASpeakerBeforePlaying)
{
    DefaultLogCapture log;
    adm->speakers = {{"default: Speakers", "speakers"}, {"Speakers", "speakers"}};
    auto module = make();
    ASSERT_TRUE(module);
    module->setDevice(AudioDeviceType::Speaker, "speakers");
    module->startPlayback(std::make_shared<SilentSource>());
    sync();
    nextSpeakerList(*module);
    EXPECT_TRUE(log.contains("AudioDevice list for type: Speaker, has not been retrieved yet"));
    EXPECT_TRUE(log.contains("AudioDeviceModule::Impl cannot start playback before playback device is set"));
    EXPECT_FALSE(adm->playing);

    // The source waited: the speaker's selection starts it.
    module->setDevice(AudioDeviceType::Speaker, "speakers");
    EXPECT_TRUE(adm->waitForCall("StartPlayout"));
    module->setDevice(AudioDeviceType::Speaker, "nowhere");
    sync();
    EXPECT_TRUE(log.contains("AudioDevice type: Speaker, id: nowhere not found"));
}

TEST_F(ScriptedModuleTest, ShutsThePlatformModuleDownBeforeTheHandleIsGone)
{
    adm->speakers = {{"Speakers", "speakers"}};
    auto module = make();
    ASSERT_TRUE(module);
    module.reset();
    const auto calls = adm->calls();
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"StopRecording", "StopPlayout", "RegisterAudioCallback null", "Terminate"}));
    EXPECT_EQ(calls.front(), "RegisterAudioCallback");
}

} // namespace
