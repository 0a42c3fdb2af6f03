#include "webrtc_call_support.h"

#include "core/transport/binary_message_dispatcher.h"
#include "test_support/default_log_capture.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/call/call_factory_interface.h>
#include <api/create_peerconnection_factory.h>
#include <api/data_channel_interface.h>
#include <api/transport/field_trial_based_config.h>
#include <media/engine/webrtc_media_engine.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/fake_network.h>
#include <rtc_base/thread.h>

#include <circles/image.h>
#include <circles/libyuv/copy.h>
#include <circles/main_mem/main_memory_pool.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <tuple>

using namespace rtc_test;
using calls::ParticipantKeyInternal;
using calls::signaling::IdType;
using calls::signaling::Topology;

namespace {

const ParticipantKeyInternal kAlice(1001, IdType::USER);
const ParticipantKeyInternal kBob(2002, IdType::USER);
constexpr auto kShortThreadsWait = 2s;

template <class F>
auto onSignaling(const std::shared_ptr<WebRTCSession>& session, F&& f)
{
    return session->signalingThread()->BlockingCall(std::forward<F>(f));
}

// The texts that fall between `first` and the end of the log, in order, that contain `part`.
std::vector<std::string> linesWith(const DefaultLogCapture& log, const std::string& part)
{
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        if (entry.text.find(part) != std::string::npos)
            lines.push_back(entry.text);
    }
    return lines;
}

class WebRTCClientTest : public testing::Test {
protected:
    RecordingEvents m_published;
    Events m_events;
    CandidateQueue m_candidates{m_events};
    WebRTCClient m_client{m_published, kShortThreadsWait};

    std::shared_ptr<WebRTCSession> start(bool withCodecs = true)
    {
        m_client.createSession(makeConfig(&m_published, &m_candidates, withCodecs));
        m_started = m_client.runAsync("call-1", kAlice, {{"secret", {"stun:127.0.0.1:3478"}, "alice"}}, nullptr, true, false);
        return m_client.getSession();
    }

    bool m_started = false;
};

} // namespace

TEST_F(WebRTCClientTest, WithoutASessionOperationsAnswerFalseAndSwitchesPublishTheirState)
{
    EXPECT_FALSE(m_client.isRunning());
    EXPECT_FALSE(m_client.isMaster());
    EXPECT_FALSE(m_client.runAsync("call", kAlice, {}, nullptr, true, true));
    m_client.resetTopology(Topology::SERVER);
    m_client.setCameraEnabled(true);
    m_client.setMicrophoneEnabled(false);
    m_client.setFastScreencastEnabled(false);
    m_client.setScreencastEnabled(true);
    EXPECT_EQ(m_published.all(),
              (std::vector<std::string>{"camera true", "microphone false", "screencast false fast true",
                                        "screencast true fast false"}));
    auto sent = m_client.sendCommand("{}", "nothing");
    ASSERT_TRUE(sent.is_ready());
    EXPECT_FALSE(sent.has_exception());
}

TEST_F(WebRTCClientTest, ResumeBeforeAnyStopFails)
{
    start();
    DefaultLogCapture log;
    EXPECT_FALSE(m_client.resume(nullptr, {}, Topology::SERVER, false));
    EXPECT_TRUE(log.contains("On transport resume: no previous config exists, call could not be resumed"));
    m_client.close();
}

TEST_F(WebRTCClientTest, StartCreatesTheFactoryAndTheLocalTracks)
{
    const auto session = start();
    ASSERT_TRUE(m_started);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->localParticipantId(), calls::toString(kAlice, true));
    ASSERT_NE(session->localAudioTrack(), nullptr);
    EXPECT_EQ(session->localAudioTrack()->id(), "audio-" + session->localParticipantId());
    EXPECT_TRUE(session->localAudioTrack()->enabled());
    ASSERT_NE(session->cameraTrack(), nullptr);
    EXPECT_EQ(session->cameraTrack()->id(), "video-" + session->localParticipantId());
    EXPECT_FALSE(session->cameraTrack()->enabled());
    m_client.close();
    EXPECT_FALSE(session->isRunning());
}

TEST_F(WebRTCClientTest, WithoutTheCodecBuilderTheTracksExistButTheStartFails)
{
    DefaultLogCapture log;
    const auto session = start(false);
    EXPECT_FALSE(m_started);
    EXPECT_FALSE(session->isRunning());
    EXPECT_NE(session->localAudioTrack(), nullptr);
    EXPECT_TRUE(log.contains("Video Codec Factories builder is needed"));
    m_client.close();
}

TEST_F(WebRTCClientTest, TheProducerOpensFiveChannelsInOrderAndTheConsumerNone)
{
    const auto session = start();
    DefaultLogCapture log;
    onSignaling(session, [&] {
        ASSERT_NE(session->providePeer(PeerConnectionType::PRODUCER, true), nullptr);
        ASSERT_NE(session->providePeer(PeerConnectionType::CONSUMER, true), nullptr);
    });
    EXPECT_EQ(linesWith(log, "DataChannel in"),
              (std::vector<std::string>{"Creating producerNotification DataChannel in PRODUCER PeerConnection",
                                        "Creating producerCommand DataChannel in PRODUCER PeerConnection",
                                        "Creating asr DataChannel in PRODUCER PeerConnection",
                                        "Creating consumerScreenShare DataChannel in PRODUCER PeerConnection",
                                        "Creating producerScreenShare DataChannel in PRODUCER PeerConnection"}));
    onSignaling(session, [&] {
        for (int type = 1; type <= 5; ++type) {
            const auto channel = session->getChannel(static_cast<DataChannelType>(type));
            ASSERT_NE(channel, nullptr) << type;
            EXPECT_EQ(channel->label(), toString(static_cast<DataChannelType>(type)));
            EXPECT_TRUE(channel->ordered());
            EXPECT_FALSE(channel->negotiated());
        }
        // A connected-or-not producer is returned as it is.
        EXPECT_EQ(session->providePeer(PeerConnectionType::PRODUCER, true),
                  session->providePeer(PeerConnectionType::PRODUCER, false));
    });
    m_client.close();
}

TEST_F(WebRTCClientTest, AClosedProducerSessionIsRefusedAndItsChannelsAreGone)
{
    const auto session = start();
    DefaultLogCapture log;
    onSignaling(session, [&] {
        ASSERT_NE(session->providePeer(PeerConnectionType::PRODUCER, true, std::string("s-1")), nullptr);
        session->resetPeer(PeerConnectionType::PRODUCER);
        EXPECT_EQ(session->getChannel(DataChannelType::producerCommand), nullptr);
        EXPECT_EQ(session->providePeer(PeerConnectionType::PRODUCER, true, std::string("s-1")), nullptr);
        EXPECT_NE(session->providePeer(PeerConnectionType::PRODUCER, true, std::string("s-2")), nullptr);
        EXPECT_EQ(session->getChannel(DataChannelType::UNKNOWN), nullptr);
    });
    EXPECT_TRUE(
        log.contains("producerCommand DataChannel in PRODUCER PeerConnection not created yet or already closed; breaking"));
    EXPECT_TRUE(log.contains("PeerConnection for PRODUCER (remote session ID: s-1) already closed; breaking"));
    EXPECT_TRUE(log.contains("(false)"));
    m_client.close();
}

TEST_F(WebRTCClientTest, DirectPeersFollowTheirCreationOptions)
{
    const auto session = start();
    DefaultLogCapture log;
    onSignaling(session, [&] {
        EXPECT_EQ(session->providePeer(kBob, std::nullopt), nullptr);
        const auto relayed = session->providePeer(kBob, WebRtcSdpOptions{true});
        ASSERT_NE(relayed, nullptr);
        EXPECT_EQ(session->providePeer(kBob, WebRtcSdpOptions{true}), relayed);
        EXPECT_EQ(session->providePeer(kBob, WebRtcSdpOptions{}), relayed);
        session->findPeerImpl(kBob)->remoteCapabilities = 0x10000;
        const auto direct = session->providePeer(kBob, WebRtcSdpOptions{false});
        ASSERT_NE(direct, nullptr);
        EXPECT_NE(direct, relayed);
        EXPECT_EQ(session->providePeer(kBob, std::nullopt), direct);
        EXPECT_EQ(session->findPeerImpl(kBob)->remoteCapabilities, 0x10000) << "kept across the reset";
        EXPECT_EQ(direct->GetSenders().size(), 2u) << "microphone and camera";

        // A record made for a participant without a peer does not stay behind.
        session->providePeerImpl(kAlice).remoteCapabilities = 1;
        session->pruneDirectPeerImpl(kAlice);
        EXPECT_EQ(session->findPeerImpl(kAlice), nullptr);
        session->pruneDirectPeerImpl(kBob);
        EXPECT_NE(session->findPeerImpl(kBob), nullptr);
    });
    EXPECT_TRUE(log.contains("PeerConnection for USER_#2002 not created yet or already closed; breaking") ||
                log.contains("not created yet or already closed; breaking"));
    EXPECT_TRUE(
        log.contains("PeerConnection reset because PeerCreationOptions(SdpOptions(useP2PRelay=false)) mismatch previous"));
    m_client.close();
}

TEST_F(WebRTCClientTest, TopologyAndIceReconnectStatistics)
{
    const auto session = start();
    onSignaling(session, [&] {
        EXPECT_FALSE(session->doResetTopology(Topology::UNKNOWN));
        EXPECT_TRUE(session->doResetTopology(Topology::SERVER));
        EXPECT_FALSE(session->doResetTopology(Topology::SERVER));
        EXPECT_FALSE(session->checkTopology(Topology::DIRECT, "Direct SDP step"));
        EXPECT_TRUE(session->checkTopology(Topology::SERVER, "Producer SDP Offer remote setup"));
        using Ice = webrtc::PeerConnectionInterface::IceConnectionState;
        session->processIceConnectionChange(Ice::kIceConnectionConnected);
        session->processIceConnectionChange(Ice::kIceConnectionDisconnected);
        session->processIceConnectionChange(Ice::kIceConnectionFailed);
        session->processIceConnectionChange(Ice::kIceConnectionDisconnected);
        session->processIceConnectionChange(Ice::kIceConnectionConnected);
        session->processIceConnectionChange(Ice::kIceConnectionConnected);
        EXPECT_EQ(session->getPeerConnectionTimeout(), -1);
        session->providePeer(PeerConnectionType::CONSUMER, true);
        EXPECT_EQ(session->getPeerConnectionTimeout(), 30000);
    });
    m_client.resetTopology(Topology::DIRECT); // from another thread: posted
    onSignaling(session, [&] { EXPECT_EQ(session->getTargetTopology(), Topology::DIRECT); });
    EXPECT_EQ(m_published.all(),
              (std::vector<std::string>{"topology SERVER", "ice reconnect 2", "ice reconnect 2", "ice reconnect 1",
                                        "topology DIRECT"}));
    m_client.close();
}

TEST_F(WebRTCClientTest, StopSavesTheRuntimeConfigurationAndResumeRunsTheNextSession)
{
    const auto first = start();
    ASSERT_TRUE(m_started);
    m_client.setMaster();
    first->setNoiseCancellationState(NoiseCancellationState::ENABLED);
    onSignaling(first, [&] {
        first->providePeer(kBob, WebRtcSdpOptions{});
        first->findPeerImpl(kBob)->remoteCapabilities = 7;
    });
    m_client.subscribe(AudioLevelCallbackInternal([](const calls::AudioStreamKeyInternal&, float) {}));

    m_client.stop();
    EXPECT_EQ(m_client.getSession(), nullptr);
    EXPECT_TRUE(m_client.transportStopped());
    EXPECT_TRUE(first->isClosed());
    const auto saved = m_client.getRuntimeConfig();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->text, "call-1");
    EXPECT_EQ(saved->participantKey, kAlice);
    ASSERT_EQ(saved->iceServers.size(), 1u);
    EXPECT_EQ(saved->iceServers[0].username, "alice");
    EXPECT_EQ(saved->iceServers[0].credential, "secret");
    EXPECT_TRUE(saved->master);
    EXPECT_EQ(saved->noiseCancellation, NoiseCancellationState::ENABLED);
    ASSERT_EQ(saved->directPeers.size(), 1u);
    EXPECT_EQ(saved->directPeers.at(kBob).remoteCapabilities, 7);

    // A stop without a session keeps the record.
    m_client.stop();
    EXPECT_EQ(m_client.getRuntimeConfig(), saved);

    m_client.createSession(makeConfig(&m_published, &m_candidates));
    DefaultLogCapture log;
    m_client.allocateConsumer("");
    EXPECT_TRUE(log.contains("Filter out allocate-consumer command"));
    EXPECT_TRUE(m_client.resume(nullptr, ResumeMediaFlags{true, false, {}, {}, {}}, Topology::SERVER, false));
    const auto second = m_client.getSession();
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(second->isMaster());
    EXPECT_EQ(second->noiseCancellationState(), NoiseCancellationState::ENABLED);
    EXPECT_TRUE(m_client.transportStopped()) << "a SERVER resume that does not clear the flag leaves it";
    EXPECT_TRUE(m_client.resume(nullptr, {}, Topology::DIRECT, false));
    EXPECT_FALSE(m_client.transportStopped()) << "a DIRECT resume clears it";
    onSignaling(second, [&] { EXPECT_EQ(second->getTargetTopology(), Topology::DIRECT); });

    m_client.close();
    m_client.close();
    EXPECT_TRUE(second->isClosed());
}

TEST_F(WebRTCClientTest, ASubscriptionWithoutASessionReachesTheNextOne)
{
    DefaultLogCapture log;
    m_client.subscribe(VideoFrameCallbackInternal([](const calls::VideoStreamKeyInternal&, const circles::Image&) {}));
    EXPECT_TRUE(log.contains("(session)"));
    start();
    m_client.close();
}

namespace {

// Two clients in one process call each other directly over 127.0.0.1.
class DirectCallTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (auto [client, published, candidates] : {std::tuple{&m_alice, &m_alicePublished, &m_aliceCandidates},
                                                     std::tuple{&m_bob, &m_bobPublished, &m_bobCandidates}}) {
            auto config = makeConfig(published, candidates);
            config.renderWatchdog = true;
            config.captureWatchdog = true;
            client->createSession(std::move(config));
        }
        ASSERT_TRUE(m_alice.runAsync("call", kAlice, {}, nullptr, true, true));
        ASSERT_TRUE(m_bob.runAsync("call", kBob, {}, nullptr, true, false));
        m_aliceSession = m_alice.getSession();
        m_bobSession = m_bob.getSession();
        m_bobSession->subscribe(AudioFrameCallback([this](const calls::AudioStreamKeyInternal& key, const AudioChunk& chunk) {
            // A forwarding call from a WebRTC media thread must never wait for a stop or close.
            m_bob.isRunning();
            int peak = 0;
            for (std::size_t i = 0; i < chunk.frames * chunk.channels; ++i)
                peak = std::max(peak, std::abs(int(chunk.samples[i])));
            m_events.update([&] {
                if (key.participantKey == kAlice && key.streamType == calls::AudioStreamType::MICROPHONE && peak > 0)
                    ++m_loudFrames;
            });
        }));
        m_bobSession->subscribe(
            VideoFrameCallbackInternal([this](const calls::VideoStreamKeyInternal& key, const circles::Image&) {
                if (key == calls::VideoStreamKeyInternal(kAlice, calls::VideoStreamType::CAMERA))
                    m_events.update([&] { ++m_videoFrames; });
            }));
        m_bobSession->subscribe(
            VideoStreamSizeCallbackInternal([this](const calls::VideoStreamKeyInternal&, int width, int height) {
                m_events.update([&] { m_sizes.emplace_back(width, height); });
            }));
        m_alicePeer = onSignaling(m_aliceSession, [&] { return m_aliceSession->providePeer(kBob, WebRtcSdpOptions{}); });
        m_bobPeer = onSignaling(m_bobSession, [&] { return m_bobSession->providePeer(kAlice, WebRtcSdpOptions{}); });
        ASSERT_TRUE(m_alicePeer && m_bobPeer);
        negotiate(m_events, *m_alicePeer, *m_bobPeer);
    }

    void TearDown() override
    {
        m_alicePeer = nullptr;
        m_bobPeer = nullptr;
        m_alice.close();
        m_bob.close();
        m_aliceSession.reset();
        m_bobSession.reset();
    }

    template <class Pred>
    bool waitTrickling(Pred done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            trickle(m_events, m_aliceCandidates, *m_bobPeer);
            trickle(m_events, m_bobCandidates, *m_alicePeer);
            if (m_events.waitFor(done, 50ms))
                return true;
        }
        return false;
    }

    Events m_events;
    RecordingEvents m_alicePublished;
    RecordingEvents m_bobPublished;
    CandidateQueue m_aliceCandidates{m_events};
    CandidateQueue m_bobCandidates{m_events};
    WebRTCClient m_alice{m_alicePublished, kShortThreadsWait};
    WebRTCClient m_bob{m_bobPublished, kShortThreadsWait};
    std::shared_ptr<WebRTCSession> m_aliceSession;
    std::shared_ptr<WebRTCSession> m_bobSession;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_alicePeer;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_bobPeer;
    // Under Events::mutex.
    int m_loudFrames = 0;
    int m_videoFrames = 0;
    std::vector<std::pair<int, int>> m_sizes;
};

} // namespace

TEST_F(DirectCallTest, TheMicrophoneReachesTheOtherSession)
{
    ASSERT_TRUE(waitTrickling([&] { return m_loudFrames >= 50; })) << "loud frames: " << m_loudFrames;
    // The test devices keep their pace well enough for the watchdogs, also on a loaded machine.
    for (auto* published : {&m_alicePublished, &m_bobPublished}) {
        const auto all = published->all();
        EXPECT_EQ(std::count(all.begin(), all.end(), "audio device restart"), 0);
    }
}

TEST_F(DirectCallTest, TheCameraReachesTheOtherSessionWithItsSize)
{
    auto pool = circles::getDefaultMainMemoryPool();
    auto container = circles::main_mem::allocateOfFormat(*pool, circles::main_mem::ContainerType::I420, {320, 240});
    const circles::Image image(circles::main_mem::Image(std::move(container), circles::ImageMeta{}));
    std::atomic<bool> capturing = true;
    std::thread camera([&] {
        while (capturing) {
            m_alice.sendCameraFrame(image);
            std::this_thread::sleep_for(33ms);
        }
    });
    const bool arrived = waitTrickling([&] { return m_videoFrames >= 10; });
    capturing = false;
    camera.join();
    ASSERT_TRUE(arrived) << "video frames: " << m_videoFrames;
    std::lock_guard lock(m_events.mutex);
    ASSERT_FALSE(m_sizes.empty());
    EXPECT_GT(m_sizes.front().first, 0);
    EXPECT_EQ(m_sizes.front().first * 3, m_sizes.front().second * 4) << "the 4:3 frame keeps its shape";
}

TEST_F(DirectCallTest, StopAndCloseFinishWhileMediaCallbacksRun)
{
    ASSERT_TRUE(waitTrickling([&] { return m_loudFrames >= 5; }));
    auto stopped = std::async(std::launch::async, [&] {
        m_bob.stop();
        m_alice.close();
    });
    ASSERT_EQ(stopped.wait_for(kWait), std::future_status::ready) << "stop or close hangs";
    EXPECT_TRUE(m_bobSession->isClosed());
    EXPECT_TRUE(m_aliceSession->isClosed());
    const int framesAtClose = [&] {
        std::lock_guard lock(m_events.mutex);
        return m_loudFrames;
    }();
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(m_events.mutex);
    EXPECT_EQ(m_loudFrames, framesAtClose) << "no delivery after close";
}

TEST(ServerTopologyTest, TheProducerCarriesBinaryAndTextMessagesAndTheMixedAudio)
{
    const auto contexts = std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    calls::common::TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(contexts));
    Events events;
    RecordingEvents published;
    RecordingIntake intake(events);
    CandidateQueue clientCandidates{events};
    auto owner = std::make_shared<int>(0);
    MessageDispatcher binary(owner, calls::common::TaskExecutor::getInstanceRef());
    std::vector<int> speakers;
    binary.subscribe<SpeakerChanged>(calls::common::TaskThread::immediate,
                                     [&](const SpeakerChanged& m) { events.update([&] { speakers.push_back(m.speaker); }); });
    int mixFrames = 0;
    {
        ServerStandIn server(events);
        WebRTCClient client(published, kShortThreadsWait);
        auto config = makeConfig(&published, &clientCandidates);
        config.messageDispatcher = &intake;
        config.binaryMessageDispatcher = &binary;
        client.createSession(std::move(config));
        ASSERT_TRUE(client.runAsync("call", kAlice, {}, nullptr, true, false));
        const auto session = client.getSession();
        session->subscribe(AudioFrameCallback([&](const calls::AudioStreamKeyInternal& key, const AudioChunk& chunk) {
            if (key.streamType == calls::AudioStreamType::MIX && chunk.frames > 0)
                events.update([&] { ++mixFrames; });
        }));
        const auto producer = onSignaling(session, [&] { return session->providePeer(PeerConnectionType::PRODUCER, true); });
        negotiate(events, *producer, server.pc());

        const auto waitTrickling = [&](auto done) {
            const auto deadline = std::chrono::steady_clock::now() + kWait;
            while (std::chrono::steady_clock::now() < deadline) {
                trickle(events, clientCandidates, server.pc());
                trickle(events, server.candidates, *producer);
                if (events.waitFor(done, 50ms))
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(waitTrickling([&] {
            return std::find(server.openLabels.begin(), server.openLabels.end(), "producerCommand") != server.openLabels.end();
        }));
        const char speakerChanged[] = {0x03, 0x11};
        ASSERT_TRUE(
            server.channel("producerNotification")->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(speakerChanged, 2), true)));
        ASSERT_TRUE(server.channel("producerCommand")->Send(webrtc::DataBuffer(std::string(R"({"type":"notification"})"))));
        auto sent = client.sendCommand(R"({"command":"change-simulcast"})", "change-simulcast");
        ASSERT_TRUE(waitTrickling([&] {
            return !speakers.empty() && !intake.texts.empty() && !server.received.empty() && mixFrames >= 20;
        })) << "speakers "
            << speakers.size() << ", texts " << intake.texts.size() << ", mix frames " << mixFrames;
        EXPECT_NO_THROW(sent.get());
        {
            std::lock_guard lock(events.mutex);
            EXPECT_EQ(speakers, std::vector<int>{17});
            EXPECT_EQ(intake.texts, std::vector<std::string>{R"({"type":"notification"})"});
            EXPECT_EQ(server.received, std::vector<std::string>{R"({"command":"change-simulcast"})"});
        }
        client.close();
        // A command after the close has no channel to go on.
        auto late = client.sendCommand("{}", "late");
        EXPECT_THROW(late.get(), boost::broken_promise);
    }
    owner.reset();
    calls::common::TaskExecutor::closeInstance();
    calls::common::TaskExecutor::resetInstance();
}
