// The calls core's audio device module over our PulseAudio module, against a private daemon.

#include "core/audio/audio_device_module_factory.h"
#include "core/audio/webrtc_audio_device_factory.h"

#include "test_support/default_log_capture.h"
#include "test_support/pulse_server.h"

#include <circles/main_mem/main_memory_pool.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using calls::AudioDeviceModule;
using calls::AudioDeviceType;
using calls::Volume;
using rudiv::test_support::PulseServer;
using DeviceList = AudioDeviceModule::DeviceList;

constexpr auto kWait = 10s;

// What the module reported, from its queue and its recording thread.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<AudioDeviceType, DeviceList>> lists;
    std::vector<std::pair<AudioDeviceType, std::string>> defaults;
    std::vector<Volume> speakerVolumes;
    std::vector<std::int32_t> levels;

    template <class F>
    void update(F f)
    {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }

    template <class Done>
    bool waitFor(Done done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWait, done);
    }

    std::optional<DeviceList> lastList(AudioDeviceType type)
    {
        for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
            if (it->first == type) {
                return it->second;
            }
        }
        return std::nullopt;
    }
};

// A 44.1 kHz stereo tone, as a sound file would give it.
class ToneSource final : public calls::transport::AudioChunkProvider {
public:
    calls::transport::RawAudioFormat getFormat() const override
    {
        calls::transport::RawAudioFormat format(44100, 2);
        format.bitsPerSample = 16;
        return format;
    }

    Result getMoreData(void* data, std::size_t frames, std::size_t& framesRead, std::int64_t*) override
    {
        auto* out = static_cast<std::int16_t*>(data);
        for (std::size_t i = 0; i < frames; ++i, ++m_frame) {
            const auto sample = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440 * double(m_frame) / 44100));
            out[2 * i] = out[2 * i + 1] = sample;
        }
        framesRead = frames;
        return Result::Ok;
    }

private:
    std::size_t m_frame = 0;
};

class AudioDeviceModuleTest : public testing::Test {
protected:
    AudioDeviceModuleTest()
        : server({{"speakers", "Speakers"}, {"headphones", "Headphones"}}, {{"sine", "SineMicrophone", 440}})
    {
    }

    std::unique_ptr<AudioDeviceModule> makeModule()
    {
        auto module = factory.createAudioDeviceModule({});
        EXPECT_TRUE(module);
        return module;
    }

    // A module whose device lists have arrived, so that devices can be set.
    std::unique_ptr<AudioDeviceModule> makeListedModule()
    {
        auto module = makeModule();
        if (module) {
            subscribeToLists(*module);
            EXPECT_TRUE(reports.waitFor([&] { return reports.lists.size() >= 2; }));
        }
        return module;
    }

    void subscribeToLists(AudioDeviceModule& module)
    {
        module.subscribeToDeviceList([this](AudioDeviceType type, DeviceList list) {
            reports.update([&] { reports.lists.emplace_back(type, std::move(list)); });
        });
    }

    PulseServer server;
    // Before the factory: a task that still runs when a test drops its module may report here, and
    // the factory's end waits for that task.
    Reports reports;
    foundation::execution::ExecutionContextManagerSPtr contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    calls::AudioDeviceModuleFactory factory{circles::getDefaultMainMemoryPool(),
                                            std::make_shared<calls::WebRTCAudioDeviceFactory>(contexts)};
};

TEST_F(AudioDeviceModuleTest, ListsTheDefaultFirstAndFollowsSinksThatComeAndGo)
{
    server.pactl("set-default-sink headphones");
    auto module = makeModule();
    ASSERT_TRUE(module);
    subscribeToLists(*module);
    ASSERT_TRUE(reports.waitFor([&] { return reports.lists.size() >= 2; }));
    {
        std::lock_guard lock(reports.mutex);
        // The microphone first, then the speaker, both at once.
        EXPECT_EQ(reports.lists[0].first, AudioDeviceType::Microphone);
        EXPECT_EQ(reports.lists[0].second,
                  (DeviceList{{"default", " SineMicrophone", false}, {"sine", "SineMicrophone", false}}));
        EXPECT_EQ(reports.lists[1].first, AudioDeviceType::Speaker);
        EXPECT_EQ(reports.lists[1].second,
                  (DeviceList{
                      {"default", " Headphones", false}, {"speakers", "Speakers", false}, {"headphones", "Headphones", false}}));
    }

    const std::string loaded = server.pactl("load-module module-null-sink sink_name=usb sink_properties=device.description=Usb");
    ASSERT_TRUE(reports.waitFor([&] {
        const auto list = reports.lastList(AudioDeviceType::Speaker);
        return list && list->size() == 4 && list->back().id == "usb";
    }));
    server.pactl("unload-module " + loaded);
    ASSERT_TRUE(reports.waitFor([&] {
        const auto list = reports.lastList(AudioDeviceType::Speaker);
        return list && list->size() == 3;
    }));
}

TEST_F(AudioDeviceModuleTest, ReportsTheDefaultDeviceAndItsChanges)
{
    auto module = makeModule();
    ASSERT_TRUE(module);
    module->subscribeToDefaultDeviceChange([this](AudioDeviceType type, std::string name) {
        reports.update([&] { reports.defaults.emplace_back(type, std::move(name)); });
    });
    ASSERT_TRUE(reports.waitFor([&] { return reports.defaults.size() >= 2; }));
    server.pactl("set-default-sink headphones");
    ASSERT_TRUE(reports.waitFor([&] { return reports.defaults.size() >= 3; }));
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.defaults[0], std::make_pair(AudioDeviceType::Microphone, std::string(" SineMicrophone")));
    EXPECT_EQ(reports.defaults[1], std::make_pair(AudioDeviceType::Speaker, std::string(" Speakers")));
    EXPECT_EQ(reports.defaults[2], std::make_pair(AudioDeviceType::Speaker, std::string(" Headphones")));
}

TEST_F(AudioDeviceModuleTest, PlaysA44kStereoSourceOnTheSelectedSpeaker)
{
    auto module = makeListedModule();
    ASSERT_TRUE(module);
    module->setDevice(AudioDeviceType::Speaker, "headphones");
    module->startPlayback(factory.createResamplingPcmDataSource(std::make_shared<ToneSource>()));

    const auto heard = server.record("headphones.monitor", 3);
    const auto quiet = server.record("speakers.monitor", 3);
    ASSERT_GT(heard.size(), 24000u);
    ASSERT_GT(quiet.size(), 0u);
    const auto* tail = heard.data() + heard.size() - 24000;
    EXPECT_GT(rudiv::test_support::toneShare(tail, 24000, 48000, 440), 0.8);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](std::int16_t sample) { return sample == 0; }));
}

TEST_F(AudioDeviceModuleTest, KeepsTheSelectedSpeakerWhenItMovesToAnotherIndex)
{
    DefaultLogCapture log;
    auto module = makeListedModule();
    ASSERT_TRUE(module);
    module->setDevice(AudioDeviceType::Speaker, "headphones");
    module->startPlayback(factory.createResamplingPcmDataSource(std::make_shared<ToneSource>()));

    // Removing the first sink moves the headphones from index 2 to index 1.
    const std::string modules = server.pactl("list short modules");
    const auto line = modules.find("sink_name=speakers");
    ASSERT_NE(line, std::string::npos);
    const auto start = modules.rfind('\n', line);
    const std::string index = modules.substr(start == std::string::npos ? 0 : start + 1);
    server.pactl("unload-module " + index.substr(0, index.find('\t')));
    ASSERT_TRUE(reports.waitFor([&] {
        const auto list = reports.lastList(AudioDeviceType::Speaker);
        return list && list->size() == 2;
    }));
    EXPECT_TRUE(reports.waitFor([&] { return log.contains("again because its index was changed"); }));

    const auto heard = server.record("headphones.monitor", 3);
    ASSERT_GT(heard.size(), 24000u);
    // A loaded machine may underrun while playback restarts: one clean half second shows the tone.
    double best = 0;
    for (std::size_t end = heard.size(); end >= 24000; end -= 12000)
        best = std::max(best, rudiv::test_support::toneShare(heard.data() + end - 24000, 24000, 48000, 440));
    EXPECT_GT(best, 0.8);
}

TEST_F(AudioDeviceModuleTest, MetersTheMicrophoneWhileRecording)
{
    auto module = makeListedModule();
    ASSERT_TRUE(module);
    module->setDevice(AudioDeviceType::Microphone, "default");
    module->subscribeToMicrophoneLevel([this](std::int32_t level) { reports.update([&] { reports.levels.push_back(level); }); });
    module->startRecording();
    // Once the sine flows, its level is far above silence (127).
    ASSERT_TRUE(reports.waitFor([&] { return reports.levels.size() >= 4; }));
    {
        std::lock_guard lock(reports.mutex);
        EXPECT_LT(reports.levels.back(), 60);
    }
    module->unsubscribeFromMicrophoneLevel();
    module->stopRecording();
}

TEST_F(AudioDeviceModuleTest, ReportsAndSetsTheSpeakerVolume)
{
    auto module = makeListedModule();
    ASSERT_TRUE(module);
    module->setDevice(AudioDeviceType::Speaker, "speakers");
    module->subscribeToSpeakerVolume(
        [this](Volume volume) { reports.update([&] { reports.speakerVolumes.push_back(volume); }); });
    ASSERT_TRUE(reports.waitFor([&] { return !reports.speakerVolumes.empty(); }));
    module->setSpeakerVolume({0, 65536, 32768, true});
    ASSERT_TRUE(reports.waitFor([&] { return reports.speakerVolumes.back() == Volume{0, 65536, 32768, true}; }));
    EXPECT_NE(server.pactl("get-sink-mute speakers").find("yes"), std::string::npos);
}

// The last reference dropped by a task of the queue shuts the module down there and then, instead of
// waiting for the queue it runs on.
TEST_F(AudioDeviceModuleTest, ALastReferenceDroppedOnTheQueueShutsDownInline)
{
    std::unique_ptr<AudioDeviceModule> module = makeModule();
    ASSERT_TRUE(module);
    std::mutex handover;
    module->subscribeToDeviceList([&](AudioDeviceType, DeviceList) {
        std::lock_guard lock(handover);
        if (module) {
            module.reset(); // the running task still holds the module: it ends with the task
            reports.update([&] { reports.lists.emplace_back(); });
        }
    });
    ASSERT_TRUE(reports.waitFor([&] { return !reports.lists.empty(); }));
    // The queue is free again: a new module can be made on it.
    EXPECT_TRUE(factory.createAudioDeviceModule({}));
}

TEST_F(AudioDeviceModuleTest, CreatingAModuleOnItsOwnQueueIsRefused)
{
    DefaultLogCapture log;
    auto module = makeModule();
    ASSERT_TRUE(module);
    // Shared with the callback, which may still run once the test has moved on.
    auto attempted = std::make_shared<std::atomic<bool>>(false);
    std::optional<bool> made;
    module->subscribeToDeviceList([&, attempted](AudioDeviceType, DeviceList) {
        if (!attempted->exchange(true)) {
            const bool result = factory.createAudioDeviceModule({}) != nullptr;
            reports.update([&] { made = result; });
        }
    });
    ASSERT_TRUE(reports.waitFor([&] { return made.has_value(); }));
    EXPECT_FALSE(*made);
    EXPECT_TRUE(log.contains("createAudioDeviceModule must not be called on AudioDeviceTaskQueue"));
    module->resetSubscriptions();
}

TEST_F(AudioDeviceModuleTest, ADaemonKilledWhileRecordingLeavesAModuleThatStillShutsDown)
{
    DefaultLogCapture log;
    auto module = makeListedModule();
    ASSERT_TRUE(module);
    module->setDevice(AudioDeviceType::Microphone, "default");
    module->setDevice(AudioDeviceType::Speaker, "default");
    module->subscribeToMicrophoneLevel([this](std::int32_t level) { reports.update([&] { reports.levels.push_back(level); }); });
    module->startRecording();
    module->startPlayback(factory.createResamplingPcmDataSource(std::make_shared<ToneSource>()));
    ASSERT_TRUE(reports.waitFor([&] { return !reports.levels.empty(); }));

    server.kill();
    ASSERT_TRUE(reports.waitFor([&] { return log.contains("the recording stream ended"); }));
    module->setDevice(AudioDeviceType::Speaker, "speakers");
    module->setSpeakerVolume({0, 65536, 100, false});
    module.reset(); // returns: nothing waits for the dead server
}

TEST(AudioDeviceModuleFactoryTest, GivesNoModuleWithoutASoundServer)
{
    setenv("PULSE_SERVER", ("unix:" + (std::filesystem::temp_directory_path() / "rudiv-no-pulse" / "native").string()).c_str(),
           1);
    DefaultLogCapture log;
    auto contexts = std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    calls::AudioDeviceModuleFactory factory{nullptr, std::make_shared<calls::WebRTCAudioDeviceFactory>(contexts)};
    EXPECT_EQ(log.count("m_context.mainMemoryPool"), 1u);
    // PulseAudio fails, then ALSA has no module: nothing.
    EXPECT_FALSE(factory.createAudioDeviceModule({}));
    EXPECT_TRUE(log.contains("cannot connect to the sound server"));
    EXPECT_TRUE(log.contains("no ALSA audio device module yet"));
    // The factory still works for sources.
    EXPECT_TRUE(factory.createResamplingPcmDataSource(std::make_shared<ToneSource>()));
    unsetenv("PULSE_SERVER");
}

} // namespace
