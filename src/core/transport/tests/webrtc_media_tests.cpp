// Field trials, the device watchdog, the processing lists, the factory builder and the first RTP
// packet observer.

#include "core/transport/audio_device_watchdog.h"
#include "core/transport/audio_processing_lists.h"
#include "core/transport/field_trials.h"
#include "core/transport/peer_connection_factory_builder.h"
#include "core/transport/rtp_first_packet_observer.h"
#include "core/transport/video_encoder_usage_observer.h"
#include "test_support/default_log_capture.h"
#include "test_support/loopback_audio_factory.h"

#include <api/task_queue/default_task_queue_factory.h>
#include <api/video_codecs/video_codec.h>
#include <modules/audio_device/include/test_audio_device.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace calls::transport;

TEST(DefaultFieldTrialsTest, EveryCallGivesItsOwnCopyOfTheTwelveDefaults)
{
    auto first = makeDefaultFieldTrials();
    auto second = makeDefaultFieldTrials();
    ASSERT_NE(first.get(), second.get());
    EXPECT_EQ(first->m_trials.size(), 12u);
    EXPECT_EQ(first->m_trials, second->m_trials);
    first->m_trials.emplace("WebRTC-Extra", "Enabled");
    EXPECT_EQ(second->m_trials.size(), 12u);
    EXPECT_EQ(makeDefaultFieldTrials()->m_trials.size(), 12u);

    EXPECT_EQ(second->Lookup("WebRTC-CALLS-DREDMinBitrate"), "Enabled,48000");
    EXPECT_EQ(second->Lookup("WebRTC-Video-QualityScaling"), "Enabled-29,95,149,205,28,39,26,36,0.9995,0.9999,1");
    EXPECT_EQ(second->Lookup("WebRTC-Unknown"), "");
    const auto bwe = second->Lookup("WebRTC-Bwe-LossBasedBweV2");
    EXPECT_EQ(bwe.size(), 474u);
    EXPECT_TRUE(bwe.ends_with(",_20230522"));
}

TEST(DefaultFieldTrialsTest, TheFirstReadOfAKnownTrialIsLoggedAsApplied)
{
    DefaultLogCapture log;
    const auto made = makeDefaultFieldTrials();
    auto* trials = dynamic_cast<AppliedFieldTrials*>(made.get());
    ASSERT_NE(trials, nullptr);
    trials->Lookup("WebRTC-RttMult");
    trials->Lookup("WebRTC-RttMult");
    trials->Lookup("WebRTC-NotThere");
    EXPECT_EQ(trials->appliedNames(), (std::set<std::string>{"WebRTC-RttMult"}));
    EXPECT_EQ(log.count("WebRTC field trial applied: WebRTC-RttMult=Enabled-1.0,1000"), 1u);
    EXPECT_FALSE(log.contains("WebRTC-NotThere"));

    trials->dump();
    const auto dump = log.texts(spdlog::level::info).back();
    EXPECT_TRUE(dump.starts_with("WebRTC-field-trials begin{\nfield_trial WebRTC-Aec3TransparentModeHmm=Enabled\n"));
    EXPECT_TRUE(dump.ends_with("field_trial WebRTC-Video-QualityScaling=Enabled-29,95,149,205,28,39,26,36,0.9995,0.9999,1\n"
                               "} WebRTC-field-trials end\n"));
}

// Feeds a watchdog buffers at a fixed pace and counts its restart requests.
struct Paced {
    int restarts = 0;
    std::int64_t now = 1000;
    AudioDeviceWatchdog watchdog{"render", [this] { ++restarts; }, [this] { return now; }};

    // The window (1-based) whose buffer asked for a restart, or 0.
    int run(std::size_t frames, std::int64_t stepMs, int windows)
    {
        watchdog.processFrames(frames, now);
        for (int window = 1; window <= windows; ++window) {
            now += stepMs;
            const int before = restarts;
            watchdog.processFrames(frames, now);
            if (restarts != before)
                return window;
        }
        return 0;
    }
};

TEST(AudioDeviceWatchdogTest, RestartsOnlyWhenTheRateStaysBeyondHalfOrTwiceNominal)
{
    struct Case {
        std::size_t frames;
        std::int64_t stepMs;
        int restartWindow;
    };
    const Case cases[] = {
        {480, 10, 0},  // on time
        {432, 10, 0},  // 43.2 kHz: one millisecond late per window, within bounds
        {480, 25, 41}, // 19.2 kHz: the tracker passes 10 ms in its 41st step
        {960, 8, 41},  // 120 kHz: the tracker passes -10 ms in its 41st step
    };
    for (const auto& c : cases) {
        DefaultLogCapture log;
        Paced paced;
        paced.watchdog.Initialize(48000, 1);
        EXPECT_EQ(paced.run(c.frames, c.stepMs, 400), c.restartWindow) << c.frames << " frames every " << c.stepMs << " ms";
        if (c.restartWindow != 0) {
            EXPECT_TRUE(log.contains("AudioDeviceWatchdog: render real audio rate = ")) << log.text();
        }
    }
}

TEST(AudioDeviceWatchdogTest, AfterARestartRequestTheDriftBuildsUpAgainFromZero)
{
    Paced paced;
    paced.watchdog.Initialize(48000, 1);
    ASSERT_EQ(paced.run(480, 25, 100), 41);
    // The next buffer only starts a new measurement; 41 more windows are needed.
    EXPECT_EQ(paced.run(480, 25, 100), 41);
    EXPECT_EQ(paced.restarts, 2);
}

TEST(AudioDeviceWatchdogTest, ShortGapsJoinTheNextWindowAndInitializeRestartsTheMeasurement)
{
    DefaultLogCapture log;
    Paced paced;
    paced.watchdog.Initialize(48000, 2);
    EXPECT_TRUE(log.contains("AudioDeviceWatchdog::Initialize render new format hz = 48000, ch = 2"));
    EXPECT_EQ(paced.watchdog.ToString(), "AudioDeviceWatchdog_render");
    // Bursts of two buffers 1 ms apart, 20 ms per burst: one window per burst, on time.
    paced.watchdog.processFrames(480, paced.now);
    for (int burst = 0; burst < 200; ++burst) {
        paced.now += 19;
        paced.watchdog.processFrames(480, paced.now);
        paced.now += 1;
        paced.watchdog.processFrames(480, paced.now);
    }
    EXPECT_EQ(paced.restarts, 0);
    // Without a format nothing can be expected, so nothing is asked for however slow the device is.
    Paced noFormat;
    EXPECT_EQ(noFormat.run(480, 100, 200), 0);
    noFormat.watchdog.Initialize(48000, 1);
    EXPECT_EQ(noFormat.run(480, 25, 100), 41);
}

class CountingProcessing final : public webrtc::CustomProcessing {
public:
    explicit CountingProcessing(std::string name, std::vector<std::string>* calls)
        : m_name(std::move(name))
        , m_calls(calls)
    {
    }
    void Initialize(int rate, int channels) override
    {
        m_calls->push_back(m_name + " init " + std::to_string(rate) + "/" + std::to_string(channels));
    }
    void Process(webrtc::AudioBuffer*) override { m_calls->push_back(m_name + " process"); }
    std::string ToString() const override { return m_name; }

private:
    std::string m_name;
    std::vector<std::string>* m_calls;
};

class FixedEchoDetector : public webrtc::EchoDetector {
public:
    explicit FixedEchoDetector(double likelihood)
        : m_likelihood(likelihood)
    {
    }
    void Initialize(int, int, int, int) override { ++initialized; }
    void AnalyzeRenderAudio(rtc::ArrayView<const float> audio) override { rendered += audio.size(); }
    void AnalyzeCaptureAudio(rtc::ArrayView<const float> audio) override { captured += audio.size(); }
    Metrics GetMetrics() const override
    {
        Metrics metrics;
        metrics.echo_likelihood = m_likelihood;
        return metrics;
    }
    int initialized = 0;
    std::size_t rendered = 0;
    std::size_t captured = 0;

private:
    double m_likelihood;
};

TEST(AudioProcessingListsTest, ListsForwardInOrderAndNest)
{
    std::vector<std::string> calls;
    auto inner = std::make_shared<CustomProcessingList>();
    inner->add(std::make_shared<CountingProcessing>("b", &calls));
    CustomProcessingList outer;
    outer.add(std::make_shared<CountingProcessing>("a", &calls));
    outer.add(inner);
    outer.Initialize(16000, 1);
    outer.Process(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a init 16000/1", "b init 16000/1", "a process", "b process"}));
    EXPECT_EQ(outer.ToString(), "CustomProcessingList(a,CustomProcessingList(b))");
}

TEST(AudioProcessingListsTest, EchoDetectorListReportsTheFirstMemberOrNothing)
{
    const auto empty = rtc::make_ref_counted<EchoDetectorList>();
    const float samples[4] = {};
    empty->Initialize(48000, 1, 48000, 1);
    empty->AnalyzeRenderAudio(samples);
    EXPECT_FALSE(empty->GetMetrics().echo_likelihood);
    EXPECT_FALSE(empty->GetMetrics().echo_likelihood_recent_max);

    const auto first = rtc::make_ref_counted<FixedEchoDetector>(0.25);
    const auto second = rtc::make_ref_counted<FixedEchoDetector>(0.75);
    const auto nested = rtc::make_ref_counted<EchoDetectorList>();
    nested->add(second);
    const auto list = rtc::make_ref_counted<EchoDetectorList>();
    list->add(first);
    list->add(nested);
    list->Initialize(48000, 1, 48000, 2);
    list->AnalyzeRenderAudio(samples);
    list->AnalyzeCaptureAudio(rtc::ArrayView<const float>(samples, 2));
    EXPECT_EQ(second->initialized, 1);
    EXPECT_EQ(second->rendered, 4u);
    EXPECT_EQ(second->captured, 2u);
    EXPECT_EQ(list->GetMetrics().echo_likelihood, 0.25);
}

struct RestartCounter final : TransportEvents {
    void microphoneStateChanged(bool) override {}
    void cameraStateChanged(bool) override {}
    void screencastStateChanged(bool, bool) override {}
    void iceTransportReconnectStats(int) override {}
    void targetTopologyChanged(calls::signaling::Topology) override {}
    void audioDeviceRestartRequested() override { ++restarts; }
    std::atomic<int> restarts{0};
};

class FactoryBuilderTest : public testing::Test {
protected:
    rudiv::test_support::PeerThreads threads{"builder"};
    std::unique_ptr<webrtc::TaskQueueFactory> queues = webrtc::CreateDefaultTaskQueueFactory();

    PeerConnectionFactorySettings settings(bool render, bool capture)
    {
        PeerConnectionFactorySettings result;
        result.networkThread = threads.network.get();
        result.workerThread = threads.worker.get();
        result.signalingThread = threads.signaling.get();
        result.taskQueueFactory = webrtc::CreateDefaultTaskQueueFactory();
        result.renderWatchdog = render;
        result.captureWatchdog = capture;
        result.loopbackNetworkOnly = true;
        return result;
    }

    PeerConnectionFactoryBuilder::AudioDeviceProvider testDevices()
    {
        return [this](const webrtc::PeerConnectionFactoryDependencies&) -> rtc::scoped_refptr<webrtc::AudioDeviceModule> {
            return webrtc::TestAudioDeviceModule::Create(queues.get(),
                                                         webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(8000, 48000),
                                                         webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
        };
    }
};

TEST_F(FactoryBuilderTest, AGivenTrialMapReplacesTheDefaultsAsAWhole)
{
    auto config = settings(false, false);
    config.fieldTrials = std::map<std::string, std::string>{{"WebRTC-Only", "Enabled"}};
    PeerConnectionFactoryBuilder builder(std::move(config));
    builder.createAudioProcessing({});
    builder.createPeerConnectionFactory(testDevices(), nullptr);
    ASSERT_TRUE(builder.factory());
    ASSERT_TRUE(builder.audioProcessing());
    ASSERT_TRUE(builder.audioMixer());
    ASSERT_NE(builder.fieldTrials(), nullptr);
    EXPECT_EQ(builder.fieldTrials()->m_trials, (std::map<std::string, std::string, std::less<>>{{"WebRTC-Only", "Enabled"}}));
}

TEST_F(FactoryBuilderTest, WithoutATrialMapTheDefaultsApplyAndAnEmptyProviderThrows)
{
    PeerConnectionFactoryBuilder builder(settings(false, false));
    ASSERT_NE(builder.fieldTrials(), nullptr);
    EXPECT_EQ(builder.fieldTrials()->m_trials, makeDefaultFieldTrials()->m_trials);
    builder.createAudioProcessing({});
    EXPECT_THROW(builder.createPeerConnectionFactory({}, nullptr), std::bad_function_call);
}

TEST_F(FactoryBuilderTest, WatchdogsAndExtraRenderProcessingsAreChainedInOrder)
{
    std::vector<std::string> calls;
    const auto extra = [&] {
        auto list = std::make_unique<CustomProcessingList>();
        list->add(std::make_shared<CountingProcessing>("extra", &calls));
        return list;
    };
    {
        PeerConnectionFactoryBuilder builder(settings(false, false));
        EXPECT_EQ(builder.renderProcessing(), nullptr);
        ASSERT_NE(builder.captureProcessing(), nullptr);
        EXPECT_TRUE(builder.captureProcessing()->empty());
        ASSERT_NE(builder.echoDetector(), nullptr);
        builder.addRenderProcessing(extra());
        ASSERT_NE(builder.renderProcessing(), nullptr);
        EXPECT_EQ(builder.renderProcessing()->ToString(), "CustomProcessingList(CustomProcessingList(extra))");
        builder.createAudioProcessing({});
        EXPECT_TRUE(builder.audioProcessing());
        EXPECT_EQ(builder.captureProcessing(), nullptr);
    }
    {
        PeerConnectionFactoryBuilder builder(settings(true, true));
        ASSERT_NE(builder.renderProcessing(), nullptr);
        EXPECT_EQ(builder.renderProcessing()->ToString(), "AudioDeviceWatchdog_render");
        EXPECT_EQ(builder.captureProcessing()->ToString(), "CustomProcessingList(AudioDeviceWatchdog_capture)");
        builder.addRenderProcessing(extra());
        EXPECT_EQ(builder.renderProcessing()->ToString(),
                  "CustomProcessingList(AudioDeviceWatchdog_render,CustomProcessingList(extra))");
    }
}

TEST_F(FactoryBuilderTest, TheWatchdogsAskTheTransportEventsForARestart)
{
    RestartCounter events;
    auto config = settings(false, true);
    config.events = &events;
    PeerConnectionFactoryBuilder builder(std::move(config));
    auto& watchdog = const_cast<webrtc::CustomProcessing&>(*builder.captureProcessing()->members().front());
    auto& typed = dynamic_cast<AudioDeviceWatchdog&>(watchdog);
    typed.Initialize(48000, 1);
    std::int64_t now = 1000;
    typed.processFrames(480, now);
    for (int i = 0; i < 41; ++i)
        typed.processFrames(480, now += 25);
    EXPECT_EQ(events.restarts.load(), 1);
}

// Records what a peer connection observer is told.
class StateObserver final : public webrtc::PeerConnectionObserver {
public:
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface*) override {}
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        states.push_back(state);
        first.setConnectionState(state);
    }

    std::shared_ptr<const int> owner = std::make_shared<int>(0);
    RtpFirstPacketObserver first{owner, this};
    std::vector<webrtc::PeerConnectionInterface::PeerConnectionState> states;
};

TEST(RtpFirstPacketObserverTest, TheFirstPacketReportsConnectedOnceWhileNotConnected)
{
    using State = webrtc::PeerConnectionInterface::PeerConnectionState;
    DefaultLogCapture log;
    StateObserver observer;
    observer.OnConnectionChange(State::kConnecting);
    observer.first.OnFirstPacketReceived(cricket::MEDIA_TYPE_AUDIO);
    observer.first.OnFirstPacketReceived(cricket::MEDIA_TYPE_VIDEO);
    EXPECT_EQ(observer.states, (std::vector<State>{State::kConnecting, State::kConnected}));
    EXPECT_EQ(log.count("First RTP packet received of type: audio"), 1u);
    EXPECT_EQ(log.count("First RTP packet received of type: video"), 1u);
    EXPECT_EQ(log.count("Changing peer connection state to CONNECTED because first RTP packet received"), 1u);

    // A reconnecting connection is forced again by the next receiver's first packet.
    observer.OnConnectionChange(State::kNew);
    observer.first.OnFirstPacketReceived(cricket::MEDIA_TYPE_AUDIO);
    EXPECT_EQ(observer.states.back(), State::kConnected);

    observer.OnConnectionChange(State::kConnecting);
    observer.owner.reset();
    const auto lines = log.entries().size();
    observer.first.OnFirstPacketReceived(cricket::MEDIA_TYPE_AUDIO);
    EXPECT_EQ(log.entries().size(), lines);
    EXPECT_EQ(observer.states.back(), State::kConnecting);
}

} // namespace

namespace {

struct UsageEvents {
    std::shared_ptr<const int> owner = std::make_shared<int>(0);
    std::vector<calls::events::CodecUsageStatsReady> published;
    calls::VideoEncoderUsageObserverFactoryImpl factory{
        owner, [this](std::shared_ptr<calls::events::CodecUsageStatsReady> event) { published.push_back(*event); }};
};

webrtc::VideoEncoder::EncoderInfo implementation(std::string name)
{
    webrtc::VideoEncoder::EncoderInfo info;
    info.implementation_name = std::move(name);
    return info;
}

TEST(VideoEncoderUsageObserverTest, EachReleaseAfterAnInitialisationIsReportedWithItsMode)
{
    UsageEvents usage;
    auto named = usage.factory.create("video");
    named->onRelease(implementation("libvpx"));
    EXPECT_TRUE(usage.published.empty());

    webrtc::VideoCodec settings;
    settings.SetScalabilityMode(webrtc::ScalabilityMode::kL1T3);
    named->onInitEncode(&settings);
    named->onRelease(implementation("libvpx"));
    named->onRelease(implementation("libvpx"));
    ASSERT_EQ(usage.published.size(), 2u);
    EXPECT_EQ(usage.published[0].codec, "video.libvpx");
    EXPECT_EQ(usage.published[0].scalabilityMode, "scmode=L1T3");
    EXPECT_FALSE(usage.published[1].scalabilityMode);
    EXPECT_GE(usage.published[1].durationMs, usage.published[0].durationMs);

    auto unnamed = usage.factory.create("");
    unnamed->onInitEncode(&settings);
    settings.UnsetScalabilityMode();
    unnamed->onInitEncode(&settings);
    unnamed->onRelease(implementation("libvpx"));
    ASSERT_EQ(usage.published.size(), 3u);
    EXPECT_EQ(usage.published[2].codec, "libvpx");
    EXPECT_FALSE(usage.published[2].scalabilityMode);

    usage.owner.reset();
    unnamed->onRelease(implementation("libvpx"));
    EXPECT_EQ(usage.published.size(), 3u);
}

} // namespace
