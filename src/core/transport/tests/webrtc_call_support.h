#pragma once

// What the WebRTC session tests share: the calls core's neighbours as recording fakes, the video
// codec builder over WebRTC's built-in software factories, a device module that plays noise, and
// the offer/answer and candidate exchange that a signaling server would carry.

#include "core/events/event_values.h"
#include "core/signaling/enums.h"
#include "core/transport/webrtc_client.h"
#include "core/transport/webrtc_session.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/call/call_factory_interface.h>
#include <api/create_peerconnection_factory.h>
#include <api/data_channel_interface.h>
#include <api/jsep.h>
#include <api/transport/field_trial_based_config.h>
#include <media/engine/webrtc_media_engine.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/fake_network.h>
#include <rtc_base/thread.h>
#include <api/make_ref_counted.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <modules/audio_device/include/test_audio_device.h>
#include <rtc_base/logging.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rtc_test {

using namespace std::chrono_literals;
using namespace calls::transport;

constexpr auto kWait = 10s;

// One lock and one condition for everything the WebRTC threads report to a test.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;

    template <class F>
    void update(F&& f)
    {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }

    template <class Pred>
    bool waitFor(Pred done, std::chrono::milliseconds timeout = kWait)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, done);
    }
};

class RecordingEvents final : public TransportEvents {
public:
    void microphoneStateChanged(bool enabled) override { add(fmt::format("microphone {}", enabled)); }
    void cameraStateChanged(bool enabled) override { add(fmt::format("camera {}", enabled)); }
    void screencastStateChanged(bool enabled, bool fast) override { add(fmt::format("screencast {} fast {}", enabled, fast)); }
    void iceTransportReconnectStats(int value) override { add(fmt::format("ice reconnect {}", value)); }
    void targetTopologyChanged(calls::signaling::Topology topology) override
    {
        add(fmt::format("topology {}", topologyText(topology)));
    }
    void audioDeviceRestartRequested() override { add("audio device restart"); }
    void directTransportConnectionStateChanged(TopologyState state, bool desired) override
    {
        add(fmt::format("direct {} desired {}", toString(state), desired));
    }
    void serverTransportConnectionStateChanged(TopologyState state, bool desired) override
    {
        add(fmt::format("server {} desired {}", toString(state), desired));
    }
    void directTransportReconnect(std::vector<calls::ParticipantKeyInternal> peers, std::size_t count) override
    {
        add(fmt::format("direct reconnect {} of {}", peers.size(), count));
    }
    void serverTransportReconnect(bool reconnected) override { add(fmt::format("server reconnected {}", reconnected)); }
    void dataChannelReset(DataChannelType type) override { add(fmt::format("channel reset {}", toString(type))); }

    std::vector<std::string> all()
    {
        std::lock_guard lock(m_mutex);
        return m_published;
    }
    bool waitFor(const std::string& text, std::chrono::milliseconds bound = kWait)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound,
                                  [&] { return std::find(m_published.begin(), m_published.end(), text) != m_published.end(); });
    }

private:
    void add(std::string text)
    {
        {
            std::lock_guard lock(m_mutex);
            m_published.push_back(std::move(text));
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_published;
};

class RecordingIntake final : public SignalingIntake {
public:
    explicit RecordingIntake(Events& events)
        : m_events(events)
    {
    }
    void handleMessage(std::string text) override
    {
        m_events.update([&] { texts.push_back(std::move(text)); });
    }

    std::vector<std::string> texts; // under Events::mutex

private:
    Events& m_events;
};

// Stands in for the codec builder: WebRTC's built-in software codecs.
class BuiltinVideoCodecs final : public VideoCodecFactoriesBuilder {
public:
    std::unique_ptr<webrtc::VideoEncoderFactory> createVideoEncoderFactory() override
    {
        return webrtc::CreateBuiltinVideoEncoderFactory();
    }
    std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory() override
    {
        return webrtc::CreateBuiltinVideoDecoderFactory();
    }
};

// A device module at real-time pace whose microphone plays noise.
inline AudioDeviceModuleFactory noiseDevices()
{
    return [](webrtc::TaskQueueFactory& queues) -> rtc::scoped_refptr<webrtc::AudioDeviceModule> {
        return webrtc::TestAudioDeviceModule::Create(&queues,
                                                     webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(8000, 48000),
                                                     webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
    };
}

// Local candidates of one side, queued on its signaling thread, delivered by the test thread.
struct CandidateQueue {
    Events& events;
    std::deque<LocalIceCandidate> queued; // under Events::mutex

    std::function<void(LocalIceCandidate)> sink()
    {
        return [this](LocalIceCandidate candidate) { events.update([&] { queued.push_back(std::move(candidate)); }); };
    }
};

inline WebRTCClientConfig makeConfig(TransportEvents* events, CandidateQueue* candidates, bool withCodecs = true)
{
    rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
    WebRTCClientConfig config;
    config.eventDispatcher = events;
    config.audioDeviceFactory = noiseDevices();
    config.taskQueueFactory = webrtc::CreateDefaultTaskQueueFactory();
    config.transport.allowLoopbackNetwork = true;
    if (withCodecs)
        config.codecFactoriesBuilder = std::make_shared<BuiltinVideoCodecs>();
    if (candidates)
        config.localIceCandidate = candidates->sink();
    return config;
}

// Reports the end of one description step to the test thread.
struct StepResult {
    Events& events;
    bool done = false;
    std::string error;

    void finish(const webrtc::RTCError& e)
    {
        events.update([&] {
            error = e.ok() ? "" : e.message();
            done = true;
        });
    }
};

class LocalDescriptionDone : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit LocalDescriptionDone(StepResult& result)
        : m_result(result)
    {
    }
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { m_result.finish(error); }

private:
    StepResult& m_result;
};

class RemoteDescriptionDone : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit RemoteDescriptionDone(StepResult& result)
        : m_result(result)
    {
    }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { m_result.finish(error); }

private:
    StepResult& m_result;
};

// Runs one step on a connection (through its proxy, from the test thread) and waits for it.
inline void applyDescription(Events& events, const std::function<void(StepResult&)>& step)
{
    StepResult result{events};
    step(result);
    ASSERT_TRUE(events.waitFor([&] { return result.done; })) << "description step did not finish";
    std::lock_guard lock(events.mutex);
    ASSERT_EQ(result.error, "");
}

// Offer from `offerer`, answer from `answerer`, as texts that cross the wire.
inline void negotiate(Events& events, webrtc::PeerConnectionInterface& offerer, webrtc::PeerConnectionInterface& answerer)
{
    applyDescription(events, [&](StepResult& r) { offerer.SetLocalDescription(rtc::make_ref_counted<LocalDescriptionDone>(r)); });
    std::string offer;
    ASSERT_TRUE(offerer.local_description()->ToString(&offer));
    applyDescription(events, [&](StepResult& r) {
        answerer.SetRemoteDescription(webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, offer),
                                      rtc::make_ref_counted<RemoteDescriptionDone>(r));
    });
    applyDescription(events,
                     [&](StepResult& r) { answerer.SetLocalDescription(rtc::make_ref_counted<LocalDescriptionDone>(r)); });
    std::string answer;
    ASSERT_TRUE(answerer.local_description()->ToString(&answer));
    applyDescription(events, [&](StepResult& r) {
        offerer.SetRemoteDescription(webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer),
                                     rtc::make_ref_counted<RemoteDescriptionDone>(r));
    });
}

// Hands the candidates each side has gathered so far to the other side.
inline void trickle(Events& events, CandidateQueue& from, webrtc::PeerConnectionInterface& to)
{
    std::deque<LocalIceCandidate> batch;
    {
        std::lock_guard lock(events.mutex);
        batch.swap(from.queued);
    }
    for (const auto& c : batch) {
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::IceCandidateInterface> candidate(
            webrtc::CreateIceCandidate(c.sdpMid, c.sdpMLineIndex, c.sdp, &error));
        ASSERT_TRUE(candidate) << error.description;
        EXPECT_TRUE(to.AddIceCandidate(candidate.get())) << c.sdp;
    }
}

// The media server's side of the producer: takes the client's channels, sends the mixed audio as
// "...audio-mix", and talks on the channels.
class ServerStandIn final : public webrtc::PeerConnectionObserver, public webrtc::DataChannelObserver {
public:
    explicit ServerStandIn(Events& events)
        : m_events(events)
        , candidates{events}
    {
        m_threads.notifySessionDestroyed();
        m_queues = webrtc::CreateDefaultTaskQueueFactory();
        webrtc::PeerConnectionFactoryDependencies deps;
        deps.network_thread = m_threads.networkThread();
        deps.worker_thread = m_threads.workerThread();
        deps.signaling_thread = m_threads.signalingThread();
        deps.socket_factory = m_threads.networkThread()->socketserver();
        auto loopback = std::make_unique<rtc::FakeNetworkManager>();
        loopback->AddInterface(rtc::SocketAddress("127.0.0.1", 0));
        deps.network_manager = std::move(loopback);
        deps.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
        deps.call_factory = webrtc::CreateCallFactory();
        deps.trials = std::make_unique<webrtc::FieldTrialBasedConfig>();
        cricket::MediaEngineDependencies media;
        media.task_queue_factory = deps.task_queue_factory.get();
        media.adm = noiseDevices()(*m_queues);
        media.audio_encoder_factory = webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>();
        media.audio_decoder_factory = webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>();
        media.audio_processing = webrtc::AudioProcessingBuilder().Create();
        media.trials = deps.trials.get();
        media.video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
        media.video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
        deps.media_engine = cricket::CreateMediaEngine(std::move(media));
        m_factory = webrtc::CreateModularPeerConnectionFactory(std::move(deps));
        webrtc::PeerConnectionInterface::RTCConfiguration config2;
        config2.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
        m_pc = m_factory->CreatePeerConnectionOrError(config2, webrtc::PeerConnectionDependencies(this)).MoveValue();
        m_track = m_factory->CreateAudioTrack("mix", m_factory->CreateAudioSource(cricket::AudioOptions()).get());
        m_pc->AddTrack(m_track, {"server-audio-mix"});
    }

    ~ServerStandIn() override
    {
        for (auto& channel : channels()) {
            channel->UnregisterObserver();
            channel->Close();
        }
        m_pc->Close();
        m_pc = nullptr;
        m_track = nullptr;
        {
            std::lock_guard lock(m_events.mutex);
            m_channels.clear();
        }
        m_factory = nullptr;
    }

    webrtc::PeerConnectionInterface& pc() { return *m_pc; }

    std::vector<rtc::scoped_refptr<webrtc::DataChannelInterface>> channels()
    {
        std::lock_guard lock(m_events.mutex);
        return m_channels;
    }

    rtc::scoped_refptr<webrtc::DataChannelInterface> channel(const std::string& label)
    {
        for (auto& c : channels()) {
            if (c->label() == label)
                return c;
        }
        return nullptr;
    }

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        LocalIceCandidate c{PeerConnectionType::UNKNOWN, {}, candidate->sdp_mid(), candidate->sdp_mline_index(), {}};
        candidate->ToString(&c.sdp);
        m_events.update([&] { candidates.queued.push_back(std::move(c)); });
    }
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override
    {
        channel->RegisterObserver(this);
        m_events.update([&] { m_channels.push_back(channel); });
    }
    // On the stand-in's signaling thread, where its channels may be asked directly.
    void OnStateChange() override
    {
        std::vector<std::string> open;
        for (const auto& c : channels()) {
            if (c->state() == webrtc::DataChannelInterface::kOpen)
                open.push_back(c->label());
        }
        m_events.update([&] { openLabels = std::move(open); });
    }
    void OnMessage(const webrtc::DataBuffer& buffer) override
    {
        std::string text(buffer.data.cdata<char>(), buffer.size());
        m_events.update([&] { received.push_back(std::move(text)); });
    }

private:
    Events& m_events;

public:
    CandidateQueue candidates;
    // Under Events::mutex.
    std::vector<std::string> received;
    std::vector<std::string> openLabels;
    std::vector<rtc::scoped_refptr<webrtc::DataChannelInterface>> m_channels;

private:
    WebRTCThreads m_threads{1ms};
    std::unique_ptr<webrtc::TaskQueueFactory> m_queues;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_pc;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_track;
};

} // namespace rtc_test
