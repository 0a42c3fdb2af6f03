// A call between two peer connections whose audio devices are our PulseAudio modules, each on a
// private daemon of its own: A's microphone is a 440 Hz sine source, B's a 1000 Hz one, and each
// side's speaker is a null sink whose monitor the test listens to.

#include "pulse_audio_device_module.h"

#include "test_support/loopback_audio_factory.h"
#include "test_support/pulse_server.h"

#include <api/jsep.h>
#include <api/make_ref_counted.h>
#include <api/peer_connection_interface.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <rtc_base/logging.h>
#include <rtc_base/thread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rudiv::test_support::PulseServer;
using State = webrtc::PeerConnectionInterface::PeerConnectionState;

constexpr auto kWait = 10s;

struct Candidate {
    std::string mid;
    int mlineIndex;
    std::string sdp;
};

// What the peers' observers report to the test thread.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;

    template <class F>
    void update(F f)
    {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
};

// Either description observer: the interface's one operation calls `done`.
template <class Interface>
class DescriptionObserver : public Interface {
public:
    explicit DescriptionObserver(std::function<void(webrtc::RTCError)> done)
        : m_done(std::move(done))
    {
    }
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) { m_done(std::move(error)); }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) { m_done(std::move(error)); }

private:
    std::function<void(webrtc::RTCError)> m_done;
};

// One endpoint with its own threads, factory and PulseAudio module on `server`.
class Peer final : public webrtc::PeerConnectionObserver {
public:
    Peer(const std::string& name, const std::string& server, Events& events)
        : m_events(events)
        , m_threads(name)
    {
        m_audioQueues = webrtc::CreateDefaultTaskQueueFactory();
        // Made on the worker thread, where WebRTC uses it and where it must end.
        rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = m_threads.worker->BlockingCall([&] {
            return rtc::scoped_refptr<webrtc::AudioDeviceModule>(
                rtc::make_ref_counted<rurud_webrtc::pulse::PulseAudioDeviceModule>(
                    m_audioQueues.get(), rurud_webrtc::pulse::PulseAudioDeviceModule::kDefaultLibrary, server));
        });
        m_factory = rudiv::test_support::createLoopbackAudioFactory(m_threads, std::move(adm));
        if (!m_factory) {
            ADD_FAILURE() << name << ": no peer connection factory";
            return;
        }
        webrtc::PeerConnectionInterface::RTCConfiguration config;
        config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
        auto pc = m_factory->CreatePeerConnectionOrError(config, webrtc::PeerConnectionDependencies(this));
        if (!pc.ok()) {
            ADD_FAILURE() << name << ": " << pc.error().message();
            return;
        }
        m_pc = pc.MoveValue();
        m_track = m_factory->CreateAudioTrack(name + "-mic", m_factory->CreateAudioSource(cricket::AudioOptions()).get());
        EXPECT_TRUE(m_pc->AddTrack(m_track, {name + "-call"}).ok());
    }

    ~Peer() override
    {
        if (m_pc) {
            m_pc->Close();
            m_pc = nullptr;
        }
        m_track = nullptr;
        m_factory = nullptr;
        m_threads.signaling.reset();
        m_threads.worker.reset();
        m_threads.network.reset();
        m_audioQueues.reset();
    }

    bool ready() const { return m_pc != nullptr; }
    webrtc::PeerConnectionInterface& pc() { return *m_pc; }

    void setLocalDescription()
    {
        webrtc::PeerConnectionInterface* pc = m_pc.get();
        m_pc->SetLocalDescription(rtc::make_ref_counted<DescriptionObserver<webrtc::SetLocalDescriptionObserverInterface>>(
            [this, pc](webrtc::RTCError error) {
                std::string sdp;
                if (const auto* local = pc->local_description(); error.ok() && local) {
                    local->ToString(&sdp);
                }
                m_events.update([&] { m_localSdp = error.ok() ? std::move(sdp) : "error: " + std::string(error.message()); });
            }));
    }

    void setRemoteDescription(webrtc::SdpType type, const std::string& sdp)
    {
        webrtc::SdpParseError parseError;
        auto description = webrtc::CreateSessionDescription(type, sdp, &parseError);
        ASSERT_TRUE(description) << parseError.description;
        m_pc->SetRemoteDescription(std::move(description),
                                   rtc::make_ref_counted<DescriptionObserver<webrtc::SetRemoteDescriptionObserverInterface>>(
                                       [this](webrtc::RTCError error) { m_events.update([&] { m_remoteSet = error.ok(); }); }));
    }

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        Candidate c{candidate->sdp_mid(), candidate->sdp_mline_index(), {}};
        candidate->ToString(&c.sdp);
        m_events.update([&] { m_outbox.push_back(std::move(c)); });
    }
    void OnConnectionChange(State state) override
    {
        m_events.update([&] { m_connection = state; });
    }

    // Guarded by Events::mutex.
    std::string m_localSdp;
    std::optional<bool> m_remoteSet;
    std::deque<Candidate> m_outbox;
    State m_connection = State::kNew;

private:
    Events& m_events;
    rudiv::test_support::PeerThreads m_threads;
    std::unique_ptr<webrtc::TaskQueueFactory> m_audioQueues;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_pc;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_track;
};

class PulseCallTest : public testing::Test {
protected:
    // Over half-second windows a quarter second apart: the best share of `expected` and, in that
    // window, the share of `other`.
    static std::pair<double, double> clearestTone(const std::vector<std::int16_t>& samples, double expected, double other)
    {
        constexpr std::size_t window = 24000;
        std::pair<double, double> best{0, 0};
        for (std::size_t at = 0; at + window <= samples.size(); at += window / 2) {
            const double share = rudiv::test_support::toneShare(samples.data() + at, window, 48000, expected);
            if (share > best.first) {
                best = {share, rudiv::test_support::toneShare(samples.data() + at, window, 48000, other)};
            }
        }
        return best;
    }

    // Waits for `done` (under the events' lock), passing candidates across from the test thread.
    template <class Done>
    bool waitFor(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        std::unique_lock lock(events.mutex);
        while (!done()) {
            if (!a->m_outbox.empty() || !b->m_outbox.empty()) {
                auto fromA = std::exchange(a->m_outbox, {});
                auto fromB = std::exchange(b->m_outbox, {});
                lock.unlock();
                deliver(fromA, *b);
                deliver(fromB, *a);
                lock.lock();
                continue;
            }
            if (events.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                return done();
            }
        }
        return true;
    }

    static void deliver(const std::deque<Candidate>& candidates, Peer& to)
    {
        for (const auto& c : candidates) {
            webrtc::SdpParseError error;
            std::unique_ptr<webrtc::IceCandidateInterface> candidate(
                webrtc::CreateIceCandidate(c.mid, c.mlineIndex, c.sdp, &error));
            ASSERT_TRUE(candidate) << error.description;
            EXPECT_TRUE(to.pc().AddIceCandidate(candidate.get()));
        }
    }

    void exchange(Peer& from, Peer& to, webrtc::SdpType type)
    {
        from.setLocalDescription();
        ASSERT_TRUE(waitFor([&] { return !from.m_localSdp.empty(); }));
        const std::string sdp = from.m_localSdp;
        ASSERT_NE(sdp.find("opus/48000/2"), std::string::npos) << sdp;
        to.setRemoteDescription(type, sdp);
        ASSERT_TRUE(waitFor([&] { return to.m_remoteSet.has_value(); }));
        ASSERT_TRUE(*to.m_remoteSet);
    }

    PulseServer serverA{{{"speaker_a", "SpeakerA"}}, {{"mic_a", "MicrophoneA", 440}}};
    PulseServer serverB{{{"speaker_b", "SpeakerB"}}, {{"mic_b", "MicrophoneB", 1000}}};
    Events events;
    std::unique_ptr<Peer> a;
    std::unique_ptr<Peer> b;
};

TEST_F(PulseCallTest, EachSideHearsTheOthersMicrophone)
{
    rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
    a = std::make_unique<Peer>("a", serverA.address(), events);
    b = std::make_unique<Peer>("b", serverB.address(), events);
    ASSERT_TRUE(a->ready() && b->ready());
    exchange(*a, *b, webrtc::SdpType::kOffer);
    exchange(*b, *a, webrtc::SdpType::kAnswer);
    ASSERT_TRUE(waitFor([&] { return a->m_connection == State::kConnected && b->m_connection == State::kConnected; }));

    // The tone's level varies while the sender's audio processing settles, and a loaded machine may
    // leave gaps: judge the pitch of the half second where the expected tone is clearest.
    const auto atB = serverB.record("speaker_b.monitor", 4);
    const auto atA = serverA.record("speaker_a.monitor", 4);
    ASSERT_GT(atB.size(), 48000u);
    ASSERT_GT(atA.size(), 48000u);
    const auto [shareAtB, otherAtB] = clearestTone(atB, 440, 1000);
    EXPECT_GT(shareAtB, 0.5);
    EXPECT_LT(otherAtB, 0.1);
    const auto [shareAtA, otherAtA] = clearestTone(atA, 1000, 440);
    EXPECT_GT(shareAtA, 0.5);
    EXPECT_LT(otherAtA, 0.1);

    b.reset();
    a.reset();
}

} // namespace
