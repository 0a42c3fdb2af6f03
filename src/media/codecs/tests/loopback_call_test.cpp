// Two peer connections in one process call each other over 127.0.0.1 with the video factories of
// the codec factories builder: each codec in turn, frames of the sent size decoded on the far side,
// every stage measured by the metrics proxies.

#include "calls/codecs/codec_factories_builder.h"
#include "frames.h"
#include "test_support/loopback_audio_factory.h"

#include <circles/main_mem/main_memory_pool.h>
#include <core/metrics/metrics_manager.h>

#include <api/jsep.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <media/base/adapted_video_track_source.h>
#include <modules/audio_device/include/test_audio_device.h>
#include <rtc_base/logging.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace calls::codecs {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFramesWanted = 30;

struct Events {
    std::mutex mutex;
    std::condition_variable changed;

    template <typename F>
    void update(F&& f)
    {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }

    template <typename Pred>
    bool waitFor(Pred done, const std::function<void()>& whileWaiting = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::unique_lock lock(mutex);
        while (!done()) {
            if (whileWaiting) {
                lock.unlock();
                whileWaiting();
                lock.lock();
                if (done()) {
                    break;
                }
            }
            if (changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + 50ms)) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline) {
                return done();
            }
        }
        return true;
    }
};

class FrameSource : public rtc::AdaptedVideoTrackSource {
public:
    void push(const webrtc::VideoFrame& frame) { OnFrame(frame); }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
};

class SizeCounter final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    explicit SizeCounter(Events& events)
        : m_events(events)
    {
    }
    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        m_events.update([&] { (frame.width() == kWidth && frame.height() == kHeight ? sentSize : otherSize)++; });
    }
    int sentSize = 0; // under Events::mutex
    int otherSize = 0;

private:
    Events& m_events;
};

class Observer final : public webrtc::PeerConnectionObserver {
public:
    explicit Observer(Events& events)
        : m_events(events)
    {
    }
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        std::string sdp;
        candidate->ToString(&sdp);
        m_events.update([&] { outbox.push_back({candidate->sdp_mid(), candidate->sdp_mline_index(), std::move(sdp)}); });
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override
    {
        m_events.update([&] { remote = transceiver->receiver()->track(); });
    }

    struct Candidate {
        std::string mid;
        int index;
        std::string sdp;
    };
    std::deque<Candidate> outbox;                                 // under Events::mutex
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> remote; // under Events::mutex

private:
    Events& m_events;
};

class DescriptionDone : public webrtc::SetLocalDescriptionObserverInterface,
                        public webrtc::SetRemoteDescriptionObserverInterface {
public:
    DescriptionDone(Events& events, bool& done, std::string& error)
        : m_events(events)
        , m_done(done)
        , m_error(error)
    {
    }
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { finish(error); }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { finish(error); }

private:
    void finish(const webrtc::RTCError& error)
    {
        m_events.update([&] {
            m_error = error.ok() ? "" : error.message();
            m_done = true;
        });
    }
    Events& m_events;
    bool& m_done;
    std::string& m_error;
};

struct Peer {
    Peer(const std::string& name, const std::string& codec, Events& events, const std::shared_ptr<metrics::Manager>& metrics)
        : threads(name)
        , observer(events)
    {
        audioQueues = webrtc::CreateDefaultTaskQueueFactory();
        auto audio = webrtc::TestAudioDeviceModule::Create(audioQueues.get(),
                                                           webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(800, 48000),
                                                           webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
        builder = createCodecFactoriesBuilder(circles::getDefaultMainMemoryPool());
        EXPECT_TRUE(builder->init({.supportedCodecs = {codec}}, {.supportedCodecs = {codec}}));
        factory = rudiv::test_support::createLoopbackAudioFactory(threads, std::move(audio),
                                                                  builder->createEncoderFactory({.metricsManager = metrics}),
                                                                  builder->createDecoderFactory(metrics));
        if (!factory) {
            ADD_FAILURE() << "no factory";
            return;
        }
        webrtc::PeerConnectionInterface::RTCConfiguration config;
        config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
        auto made = factory->CreatePeerConnectionOrError(config, webrtc::PeerConnectionDependencies(&observer));
        EXPECT_TRUE(made.ok());
        if (made.ok()) {
            pc = made.MoveValue();
        }
    }

    ~Peer()
    {
        if (pc) {
            pc->Close();
        }
        pc = nullptr;
        observer.remote = nullptr;
        track = nullptr;
        source = nullptr;
        factory = nullptr;
        threads.signaling.reset();
        threads.worker.reset();
        threads.network.reset();
    }

    rudiv::test_support::PeerThreads threads;
    Observer observer;
    std::unique_ptr<webrtc::TaskQueueFactory> audioQueues;
    std::unique_ptr<CodecFactoriesBuilder> builder;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
    rtc::scoped_refptr<FrameSource> source;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
};

class VideoLoopbackTest : public testing::TestWithParam<std::string> {
protected:
    void deliverCandidates(Peer& from, Peer& to)
    {
        std::deque<Observer::Candidate> candidates;
        {
            std::lock_guard lock(m_events.mutex);
            candidates.swap(from.observer.outbox);
        }
        for (const auto& c : candidates) {
            webrtc::SdpParseError error;
            std::unique_ptr<webrtc::IceCandidateInterface> candidate(webrtc::CreateIceCandidate(c.mid, c.index, c.sdp, &error));
            ASSERT_TRUE(candidate) << error.description;
            to.pc->AddIceCandidate(candidate.get());
        }
    }

    void exchange(Peer& from, Peer& to, webrtc::SdpType type)
    {
        bool localDone = false;
        std::string localError;
        from.pc->SetLocalDescription(rtc::make_ref_counted<DescriptionDone>(m_events, localDone, localError));
        ASSERT_TRUE(m_events.waitFor([&] { return localDone; }));
        ASSERT_EQ(localError, "");
        std::string sdp;
        from.pc->local_description()->ToString(&sdp);
        EXPECT_NE(sdp.find(GetParam() + "/90000"), std::string::npos) << sdp;
        webrtc::SdpParseError parseError;
        bool remoteDone = false;
        std::string remoteError;
        to.pc->SetRemoteDescription(webrtc::CreateSessionDescription(type, sdp, &parseError),
                                    rtc::make_ref_counted<DescriptionDone>(m_events, remoteDone, remoteError));
        ASSERT_TRUE(m_events.waitFor([&] { return remoteDone; }));
        ASSERT_EQ(remoteError, "");
    }

    Events m_events;
};

TEST_P(VideoLoopbackTest, TheFarSideDecodesFramesOfTheSentSizeAndEveryStageIsMeasured)
{
    rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
    const auto metrics = std::make_shared<metrics::Manager>();
    Peer caller("caller", GetParam(), m_events, metrics);
    Peer callee("callee", GetParam(), m_events, metrics);
    ASSERT_TRUE(caller.pc && callee.pc);
    caller.source = rtc::make_ref_counted<FrameSource>();
    caller.track = caller.factory->CreateVideoTrack("camera", caller.source.get());
    ASSERT_TRUE(caller.pc->AddTrack(caller.track, {"call"}).ok());

    exchange(caller, callee, webrtc::SdpType::kOffer);
    exchange(callee, caller, webrtc::SdpType::kAnswer);

    SizeCounter counter(m_events);
    rtc::scoped_refptr<webrtc::VideoTrackInterface> remote;
    ASSERT_TRUE(m_events.waitFor([&] { return callee.observer.remote != nullptr; }));
    {
        std::lock_guard lock(m_events.mutex);
        remote = rtc::scoped_refptr<webrtc::VideoTrackInterface>(
            static_cast<webrtc::VideoTrackInterface*>(callee.observer.remote.get()));
    }
    remote->AddOrUpdateSink(&counter, rtc::VideoSinkWants());

    // The camera: a frame about every 33 ms, from a thread of its own.
    std::atomic<bool> capturing{true};
    std::thread camera([&] {
        for (int i = 0; capturing; ++i) {
            auto frame = test::syntheticFrame(kWidth, kHeight, i);
            frame.set_timestamp_us(rtc::TimeMicros());
            caller.source->push(frame);
            std::this_thread::sleep_for(33ms);
        }
    });
    const bool decoded = m_events.waitFor([&] { return counter.sentSize >= kFramesWanted; },
                                          [&] {
                                              deliverCandidates(caller, callee);
                                              deliverCandidates(callee, caller);
                                          });
    capturing = false;
    camera.join();
    remote->RemoveSink(&counter);
    {
        std::lock_guard lock(m_events.mutex);
        EXPECT_TRUE(decoded) << "frames of the sent size: " << counter.sentSize << ", of other sizes: " << counter.otherSize;
    }

    // Encoding and decoding ran on WebRTC's threads: their batches of 32 have reached the manager.
    metrics->updateTimingWindow(std::chrono::steady_clock::now());
    std::set<std::int32_t> stages;
    for (const auto& [stream, perStage] : metrics->timingWindow()) {
        for (const auto& [stage, frames] : perStage) {
            if (!frames.empty()) {
                stages.insert(stage);
            }
        }
    }
    EXPECT_EQ(stages, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoLoopbackTest, testing::Values("VP8", "VP9", "H264"));

} // namespace
} // namespace calls::codecs
