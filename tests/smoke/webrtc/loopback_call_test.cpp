// Two peer connections in one process, each with its own factory and threads, call each other over
// 127.0.0.1: a data channel both ways and Opus audio both ways, then an orderly shutdown.
//
// What this WebRTC build needs from the code that uses it:
// - The built-in audio codec factories have no Opus; build them from the templates
//   (CreateAudioEncoderFactory<AudioEncoderOpus>, CreateAudioDecoderFactory<AudioDecoderOpus>).
// - There is no real audio device (dummy audio build). TestAudioDeviceModule drives capture and
//   playout at real-time pace; remote audio is only decoded while playout runs, because the mixer
//   pulls frames through the receive streams (and so through a remote track's sinks).
// - The default network manager ignores loopback (kDefaultNetworkIgnoreMask) and uses every other
//   interface; to stay on 127.0.0.1 give the factory a network manager that lists only it
//   (rtc::FakeNetworkManager with one interface of unknown adapter type).
// - A remote track's sink first sees 16 kHz silence, then 48 kHz decoded audio: sinks must follow
//   the rate they are given. With default AudioOptions the sender's audio processing treats a
//   steady tone as noise: it dips for about 0.3 s, then settles near a quarter of its level, so
//   judge a test tone by its pitch, not its loudness.
// - Null video codec factories are fine for audio-only calls and keep the video codecs out of the
//   link.
// - Observers run on the signaling thread of their own connection. Never call a connection's API
//   from another connection's signaling thread (two blocking calls across can deadlock) and never
//   call it while holding a lock an observer takes: signaling goes through a thread of our own.
// - Release sinks, data channels, tracks and connections, then the factory, then its threads.

#include "test_support/loopback_audio_factory.h"

#include <gtest/gtest.h>

#include <api/jsep.h>
#include <api/make_ref_counted.h>
#include <api/peer_connection_interface.h>
#include <api/stats/rtcstats_objects.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <modules/audio_device/include/test_audio_device.h>
#include <rtc_base/logging.h>
#include <rtc_base/thread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;
constexpr int kCaptureRate = 48000;
constexpr int16_t kToneAmplitude = 8000;
constexpr double kCallerTone = 440.0;
constexpr double kCalleeTone = 660.0;
// Half a second of decoded tone is plenty to measure its pitch.
constexpr int kToneFramesWanted = 50;
constexpr int kLoudPeak = 1000;

// One lock and one condition for everything the WebRTC threads report to the test thread.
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
};

// A microphone that plays a steady tone, so the far end can tell whose audio it hears.
class ToneCapturer final : public webrtc::TestAudioDeviceModule::Capturer {
public:
    explicit ToneCapturer(double frequency)
        : m_step(2 * std::numbers::pi * frequency / kCaptureRate)
    {
    }

    int SamplingFrequency() const override { return kCaptureRate; }
    int NumChannels() const override { return 1; }

    bool Capture(rtc::BufferT<int16_t>* buffer) override
    {
        const size_t samples = webrtc::TestAudioDeviceModule::SamplesPerFrame(kCaptureRate);
        buffer->SetData(samples, [&](rtc::ArrayView<int16_t> out) {
            for (auto& sample : out) {
                sample = static_cast<int16_t>(kToneAmplitude * std::sin(m_phase));
                m_phase = std::fmod(m_phase + m_step, 2 * std::numbers::pi);
            }
            return samples;
        });
        return true;
    }

private:
    double m_step;
    double m_phase = 0;
};

// Listens on a remote audio track: counts decoded frames and estimates the pitch of each loud one
// from the zero crossings of its first channel. The median over frames ignores the noisy ones
// (onset, audio processing settling).
class AudioMeter final : public webrtc::AudioTrackSinkInterface {
public:
    explicit AudioMeter(Events& events)
        : m_events(events)
    {
    }

    void OnData(const void* data, int bitsPerSample, int sampleRate, size_t channels, size_t frames) override
    {
        if (bitsPerSample != 16 || channels == 0 || sampleRate <= 0) {
            m_events.update([&] { ++m_badFrames; });
            return;
        }
        const auto* samples = static_cast<const int16_t*>(data);
        int peak = 0;
        int crossings = 0;
        size_t first = 0;
        size_t last = 0;
        for (size_t i = 0; i < frames; ++i) {
            const int16_t sample = samples[i * channels];
            peak = std::max(peak, std::abs(int(sample)));
            if (i > 0 && (samples[(i - 1) * channels] < 0) != (sample < 0)) {
                first = crossings++ == 0 ? i : first;
                last = i;
            }
        }
        m_events.update([&] {
            ++m_frames;
            if (peak >= kLoudPeak && crossings >= 2) {
                m_pitches.push_back((crossings - 1) * double(sampleRate) / (2.0 * double(last - first)));
            }
        });
    }

    // Callers hold Events::mutex.
    int frames() const { return m_frames; }
    int loudFrames() const { return int(m_pitches.size()); }
    int badFrames() const { return m_badFrames; }
    double pitch() const
    {
        if (m_pitches.empty()) {
            return 0;
        }
        auto sorted = m_pitches;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    Events& m_events;
    int m_frames = 0;
    int m_badFrames = 0;
    std::vector<double> m_pitches;
};

struct Candidate {
    std::string mid;
    int mlineIndex;
    std::string sdp;
};

class LocalDescriptionObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit LocalDescriptionObserver(std::function<void(webrtc::RTCError)> done)
        : m_done(std::move(done))
    {
    }
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { m_done(std::move(error)); }

private:
    std::function<void(webrtc::RTCError)> m_done;
};

class RemoteDescriptionObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit RemoteDescriptionObserver(std::function<void(webrtc::RTCError)> done)
        : m_done(std::move(done))
    {
    }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { m_done(std::move(error)); }

private:
    std::function<void(webrtc::RTCError)> m_done;
};

class StatsObserver : public webrtc::RTCStatsCollectorCallback {
public:
    explicit StatsObserver(std::function<void(rtc::scoped_refptr<const webrtc::RTCStatsReport>)> done)
        : m_done(std::move(done))
    {
    }
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override { m_done(report); }

private:
    std::function<void(rtc::scoped_refptr<const webrtc::RTCStatsReport>)> m_done;
};

// One endpoint: its own threads, factory, audio device and connection, as in a real process.
class Peer final : public webrtc::PeerConnectionObserver, public webrtc::DataChannelObserver {
public:
    Peer(const std::string& name, double tone, Events& events)
        : m_events(events)
        , m_meter(events)
        , m_threads(name)
    {
        m_audioQueues = webrtc::CreateDefaultTaskQueueFactory();
        auto audioDevice =
            webrtc::TestAudioDeviceModule::Create(m_audioQueues.get(), std::make_unique<ToneCapturer>(tone),
                                                  webrtc::TestAudioDeviceModule::CreateDiscardRenderer(kCaptureRate));
        m_factory = rudiv::test_support::createLoopbackAudioFactory(m_threads, std::move(audioDevice));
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

        m_localTrack = m_factory->CreateAudioTrack(name + "-mic", m_factory->CreateAudioSource(cricket::AudioOptions()).get());
        auto sender = m_pc->AddTrack(m_localTrack, {name + "-call"});
        EXPECT_TRUE(sender.ok()) << sender.error().message();
    }

    ~Peer() override { shutdown(); }

    bool ready() const { return m_pc != nullptr; }
    webrtc::PeerConnectionInterface& pc() { return *m_pc; }
    AudioMeter& meter() { return m_meter; }

    void openChannel(const std::string& label)
    {
        webrtc::DataChannelInit init;
        init.ordered = true;
        auto channel = m_pc->CreateDataChannelOrError(label, &init);
        ASSERT_TRUE(channel.ok()) << channel.error().message();
        adoptChannel(channel.MoveValue());
    }

    // Applies an offer or answer the implicit way (the connection writes it) and keeps its text.
    void setLocalDescription()
    {
        webrtc::PeerConnectionInterface* pc = m_pc.get();
        m_pc->SetLocalDescription(rtc::make_ref_counted<LocalDescriptionObserver>([this, pc](webrtc::RTCError error) {
            // On the signaling thread, where the connection may be asked directly.
            std::string sdp;
            webrtc::SdpType type = webrtc::SdpType::kOffer;
            if (const auto* local = pc->local_description(); error.ok() && local) {
                local->ToString(&sdp);
                type = local->GetType();
            }
            m_events.update([&] {
                m_localError = error.ok() ? "" : error.message();
                m_localSdp = std::move(sdp);
                m_localType = type;
                m_localDone = true;
            });
        }));
    }

    void setRemoteDescription(webrtc::SdpType type, const std::string& sdp)
    {
        webrtc::SdpParseError parseError;
        auto description = webrtc::CreateSessionDescription(type, sdp, &parseError);
        ASSERT_TRUE(description) << parseError.description << " in " << parseError.line;
        m_pc->SetRemoteDescription(std::move(description),
                                   rtc::make_ref_counted<RemoteDescriptionObserver>([this](webrtc::RTCError error) {
                                       m_events.update([&] {
                                           m_remoteError = error.ok() ? "" : error.message();
                                           m_remoteDone = true;
                                       });
                                   }));
    }

    void requestStats()
    {
        m_pc->GetStats(rtc::make_ref_counted<StatsObserver>([this](rtc::scoped_refptr<const webrtc::RTCStatsReport> report) {
                           m_events.update([&] { m_stats = std::move(report); });
                       }).get());
    }

    // Starts listening to the audio the other side sends.
    void listenToRemoteAudio()
    {
        for (const auto& transceiver : m_pc->GetTransceivers()) {
            if (transceiver->media_type() == cricket::MEDIA_TYPE_AUDIO) {
                auto track = transceiver->receiver()->track();
                m_remoteTrack =
                    rtc::scoped_refptr<webrtc::AudioTrackInterface>(static_cast<webrtc::AudioTrackInterface*>(track.get()));
            }
        }
        ASSERT_TRUE(m_remoteTrack) << "no remote audio track";
        m_remoteTrack->AddSink(&m_meter);
    }

    rtc::scoped_refptr<webrtc::DataChannelInterface> channel()
    {
        std::lock_guard lock(m_events.mutex);
        return m_channel;
    }

    // Releases in the order the library needs: everything that refers to the factory first, the
    // factory next (it joins work on its threads), the threads last.
    void shutdown()
    {
        if (m_remoteTrack) {
            m_remoteTrack->RemoveSink(&m_meter);
            m_remoteTrack = nullptr;
        }
        if (auto ch = channel()) {
            ch->UnregisterObserver();
            ch->Close();
            std::lock_guard lock(m_events.mutex);
            m_channel = nullptr;
        }
        if (m_pc) {
            m_pc->Close();
            m_pc = nullptr;
        }
        m_localTrack = nullptr;
        {
            std::lock_guard lock(m_events.mutex);
            m_stats = nullptr;
        }
        m_factory = nullptr;
        m_threads.signaling.reset();
        m_threads.worker.reset();
        m_threads.network.reset();
        m_audioQueues.reset();
    }

    // PeerConnectionObserver, on the signaling thread.
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}

    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override { adoptChannel(std::move(channel)); }

    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}

    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        Candidate c{candidate->sdp_mid(), candidate->sdp_mline_index(), {}};
        candidate->ToString(&c.sdp);
        m_events.update([&] { m_outbox.push_back(std::move(c)); });
    }

    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        m_events.update([&] { m_connection = state; });
    }

    // DataChannelObserver, on the signaling thread.
    void OnStateChange() override
    {
        auto ch = channel();
        const auto state = ch ? ch->state() : webrtc::DataChannelInterface::kClosed;
        m_events.update([&] { m_channelState = state; });
    }

    void OnMessage(const webrtc::DataBuffer& buffer) override
    {
        std::string text(buffer.data.cdata<char>(), buffer.data.size());
        m_events.update([&] { m_received.push_back({buffer.binary, std::move(text)}); });
    }

private:
    void adoptChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> ch)
    {
        {
            std::lock_guard lock(m_events.mutex);
            m_channel = ch;
        }
        ch->RegisterObserver(this);
        OnStateChange();
    }

    Events& m_events;
    AudioMeter m_meter;
    rudiv::test_support::PeerThreads m_threads;
    std::unique_ptr<webrtc::TaskQueueFactory> m_audioQueues;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_pc;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_localTrack;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_remoteTrack;

public:
    // Written by observers on WebRTC threads, read by the test; guarded by Events::mutex.
    struct Message {
        bool binary;
        std::string text;
    };
    rtc::scoped_refptr<webrtc::DataChannelInterface> m_channel;
    webrtc::DataChannelInterface::DataState m_channelState = webrtc::DataChannelInterface::kConnecting;
    std::vector<Message> m_received;
    std::deque<Candidate> m_outbox;
    webrtc::PeerConnectionInterface::PeerConnectionState m_connection =
        webrtc::PeerConnectionInterface::PeerConnectionState::kNew;
    bool m_localDone = false;
    std::string m_localError;
    std::string m_localSdp;
    webrtc::SdpType m_localType = webrtc::SdpType::kOffer;
    bool m_remoteDone = false;
    std::string m_remoteError;
    rtc::scoped_refptr<const webrtc::RTCStatsReport> m_stats;
};

class LoopbackCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
        m_caller = std::make_unique<Peer>("caller", kCallerTone, m_events);
        m_callee = std::make_unique<Peer>("callee", kCalleeTone, m_events);
        ASSERT_TRUE(m_caller->ready() && m_callee->ready());

        m_caller->openChannel("chat");
        exchangeDescriptions(*m_caller, *m_callee, webrtc::SdpType::kOffer);
        exchangeDescriptions(*m_callee, *m_caller, webrtc::SdpType::kAnswer);
        m_trickle = true;

        using State = webrtc::PeerConnectionInterface::PeerConnectionState;
        ASSERT_TRUE(waitFor([&] {
            return m_caller->m_connection == State::kConnected && m_callee->m_connection == State::kConnected;
        })) << "connection did not come up";
        ASSERT_TRUE(waitFor([&] {
            return m_caller->m_channelState == webrtc::DataChannelInterface::kOpen &&
                m_callee->m_channelState == webrtc::DataChannelInterface::kOpen;
        })) << "data channel did not open";
    }

    void TearDown() override
    {
        m_caller.reset();
        m_callee.reset();
    }

    // Waits for `done` (evaluated under Events::mutex), passing ICE candidates across meanwhile the
    // way a signaling server would: from the test thread, never from a WebRTC thread.
    template <typename Pred>
    bool waitFor(Pred done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        std::unique_lock lock(m_events.mutex);
        while (!done()) {
            if (m_trickle && (!m_caller->m_outbox.empty() || !m_callee->m_outbox.empty())) {
                auto fromCaller = std::exchange(m_caller->m_outbox, {});
                auto fromCallee = std::exchange(m_callee->m_outbox, {});
                lock.unlock();
                deliver(fromCaller, *m_callee);
                deliver(fromCallee, *m_caller);
                lock.lock();
                continue;
            }
            if (m_events.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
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
            EXPECT_TRUE(to.pc().AddIceCandidate(candidate.get())) << c.sdp;
        }
    }

    // Sends `from`'s new local description to `to` as text, as it would cross the wire.
    void exchangeDescriptions(Peer& from, Peer& to, webrtc::SdpType expected)
    {
        from.setLocalDescription();
        ASSERT_TRUE(waitFor([&] { return from.m_localDone; })) << "local description not applied";
        std::string sdp;
        {
            std::lock_guard lock(m_events.mutex);
            ASSERT_EQ(from.m_localError, "");
            ASSERT_EQ(from.m_localType, expected);
            sdp = from.m_localSdp;
        }
        EXPECT_NE(sdp.find("opus/48000/2"), std::string::npos) << sdp;

        to.setRemoteDescription(expected, sdp);
        ASSERT_TRUE(waitFor([&] { return to.m_remoteDone; })) << "remote description not applied";
        std::lock_guard lock(m_events.mutex);
        ASSERT_EQ(to.m_remoteError, "");
    }

    std::string decodedFrames()
    {
        std::lock_guard lock(m_events.mutex);
        return "decoded frames: caller " + std::to_string(m_caller->meter().frames()) + ", callee " +
            std::to_string(m_callee->meter().frames());
    }

    Events m_events;
    std::unique_ptr<Peer> m_caller;
    std::unique_ptr<Peer> m_callee;
    bool m_trickle = false; // candidates flow once both descriptions are applied
};

TEST_F(LoopbackCall, DataChannelCarriesTextBothWays)
{
    const std::string ping = "ping from caller \xc3\xa9";
    const std::string pong = "pong from callee";
    ASSERT_TRUE(m_caller->channel()->Send(webrtc::DataBuffer(ping)));
    ASSERT_TRUE(waitFor([&] { return !m_callee->m_received.empty(); })) << "callee got nothing";
    ASSERT_TRUE(m_callee->channel()->Send(webrtc::DataBuffer(pong)));
    ASSERT_TRUE(waitFor([&] { return !m_caller->m_received.empty(); })) << "caller got nothing";

    std::lock_guard lock(m_events.mutex);
    ASSERT_EQ(m_callee->m_received.size(), 1u);
    EXPECT_FALSE(m_callee->m_received[0].binary);
    EXPECT_EQ(m_callee->m_received[0].text, ping);
    ASSERT_EQ(m_caller->m_received.size(), 1u);
    EXPECT_FALSE(m_caller->m_received[0].binary);
    EXPECT_EQ(m_caller->m_received[0].text, pong);
    EXPECT_EQ(m_callee->m_channel->label(), "chat");
}

TEST_F(LoopbackCall, ClosingAChannelClosesItOnTheOtherSide)
{
    m_caller->channel()->Close();
    EXPECT_TRUE(waitFor([&] { return m_callee->m_channelState == webrtc::DataChannelInterface::kClosed; }));
}

TEST_F(LoopbackCall, EachSideDecodesTheOthersOpusTone)
{
    m_caller->listenToRemoteAudio();
    m_callee->listenToRemoteAudio();
    ASSERT_TRUE(waitFor([&] {
        return m_caller->meter().loudFrames() >= kToneFramesWanted && m_callee->meter().loudFrames() >= kToneFramesWanted;
    })) << decodedFrames();

    std::lock_guard lock(m_events.mutex);
    EXPECT_EQ(m_caller->meter().badFrames(), 0);
    EXPECT_EQ(m_callee->meter().badFrames(), 0);
    // Each hears the other's tone, not its own.
    EXPECT_NEAR(m_callee->meter().pitch(), kCallerTone, kCallerTone * 0.05);
    EXPECT_NEAR(m_caller->meter().pitch(), kCalleeTone, kCalleeTone * 0.05);
}

TEST_F(LoopbackCall, StatisticsShowOpusReceivedOverLoopback)
{
    m_callee->listenToRemoteAudio();
    ASSERT_TRUE(waitFor([&] { return m_callee->meter().loudFrames() >= kToneFramesWanted; })) << decodedFrames();
    m_callee->requestStats();
    ASSERT_TRUE(waitFor([&] { return m_callee->m_stats != nullptr; })) << "no statistics";

    std::lock_guard lock(m_events.mutex);
    const auto& report = *m_callee->m_stats;
    const auto inbound = report.GetStatsOfType<webrtc::RTCInboundRTPStreamStats>();
    ASSERT_EQ(inbound.size(), 1u);
    const auto& audio = *inbound[0];
    EXPECT_EQ(audio.kind.ValueOrDefault(""), "audio");
    EXPECT_GT(audio.packets_received.ValueOrDefault(0u), 0u);
    EXPECT_GT(audio.total_samples_received.ValueOrDefault(0u), 0u);
    EXPECT_GT(audio.total_audio_energy.ValueOrDefault(0.0), 0.0);
    const auto* codec = report.GetAs<webrtc::RTCCodecStats>(audio.codec_id.ValueOrDefault(""));
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->mime_type.ValueOrDefault(""), "audio/opus");

    // Audio and data share one bundled transport, encrypted, between loopback addresses.
    const auto transports = report.GetStatsOfType<webrtc::RTCTransportStats>();
    ASSERT_EQ(transports.size(), 1u);
    EXPECT_EQ(transports[0]->dtls_state.ValueOrDefault(""), "connected");
    const auto* pair =
        report.GetAs<webrtc::RTCIceCandidatePairStats>(transports[0]->selected_candidate_pair_id.ValueOrDefault(""));
    ASSERT_NE(pair, nullptr);
    const auto* local = report.GetAs<webrtc::RTCLocalIceCandidateStats>(pair->local_candidate_id.ValueOrDefault(""));
    const auto* remote = report.GetAs<webrtc::RTCRemoteIceCandidateStats>(pair->remote_candidate_id.ValueOrDefault(""));
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(local->ip.ValueOrDefault(""), "127.0.0.1");
    EXPECT_EQ(remote->ip.ValueOrDefault(""), "127.0.0.1");
}

} // namespace
