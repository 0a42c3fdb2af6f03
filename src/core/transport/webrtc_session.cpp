#include "core/transport/webrtc_session.h"

#include "peer_observers.h"
#include "session_tasks.h"

#include "core/signaling/enums.h"
#include "core/signaling/message_dispatcher.h"
#include "core/transport/binary_message_dispatcher.h"
#include "core/transport/log_values.h"
#include "core/transport/peer_connection_factory_builder.h"
#include "foundation/assert.h"
#include "foundation/exception_log.h"

#include <circles/webrtc/video_frame.h>
#include <media/base/adapted_video_track_source.h>
#include <rtc_base/thread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace calls::transport {

namespace {

constexpr std::string_view kAudioMixSuffix = "audio-mix";
constexpr std::string_view kTranslucentPrefix = "ta-";

std::size_t slotOf(DataChannelType type) { return static_cast<std::size_t>(type) - 1; }

// The translucent audio index of a stream name "ta-<digits>", when it fits an int.
std::optional<int> translucentIndex(std::string_view name)
{
    if (!name.starts_with(kTranslucentPrefix) || name.size() == kTranslucentPrefix.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : name.substr(kTranslucentPrefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

std::string_view toString(PeerConnectionType type)
{
    switch (type) {
    case PeerConnectionType::UNKNOWN:
        return "UNKNOWN";
    case PeerConnectionType::PRODUCER:
        return "PRODUCER";
    case PeerConnectionType::CONSUMER:
        return "CONSUMER";
    }
    return "";
}

std::string_view toString(DataChannelType type)
{
    static constexpr std::array<std::string_view, 6> labels = {
        "UNKNOWN", "producerNotification", "producerCommand", "producerScreenShare", "consumerScreenShare", "asr"};
    const auto index = static_cast<std::size_t>(type);
    return index < labels.size() ? labels[index] : std::string_view();
}

std::string_view topologyText(signaling::Topology topology)
{
    switch (topology) {
    case signaling::Topology::DIRECT:
        return "DIRECT";
    case signaling::Topology::SERVER:
        return "SERVER";
    default:
        return "UNKNOWN";
    }
}

std::string toString(const WebRtcSdpOptions& options) { return fmt::format("SdpOptions(useP2PRelay={})", options.useP2PRelay); }

std::string toString(const WebRtcSdpOfferOptions& options)
{
    return fmt::format("SdpOfferOptions(useP2PRelay={}, iceRestart={})", options.useP2PRelay, options.iceRestart);
}

// The camera track's source: captured frames enter here, adapted to what the encoders ask for.
class CameraTrackSource : public rtc::AdaptedVideoTrackSource {
public:
    void pushFrame(const webrtc::VideoFrame& frame) { OnFrame(frame); }

    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return absl::nullopt; }
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
};

// Decoded audio of one remote track, on WebRTC's audio thread.
class RemoteAudioSink final : public webrtc::AudioTrackSinkInterface {
public:
    RemoteAudioSink(std::weak_ptr<WebRTCSession> session, AudioStreamKeyInternal key,
                    rtc::scoped_refptr<webrtc::AudioTrackInterface> track)
        : m_session(std::move(session))
        , m_key(std::move(key))
        , m_track(std::move(track))
    {
    }

    void OnData(const void* data, int bitsPerSample, int sampleRate, size_t channels, size_t frames) override
    {
        if (bitsPerSample != 16)
            return;
        if (const auto session = m_session.lock())
            session->deliverAudio(m_key, AudioChunk{static_cast<const std::int16_t*>(data), sampleRate, channels, frames});
    }

    const rtc::scoped_refptr<webrtc::AudioTrackInterface>& track() const { return m_track; }

private:
    std::weak_ptr<WebRTCSession> m_session;
    AudioStreamKeyInternal m_key;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_track;
};

// Decoded frames of one remote video track, on WebRTC's decoding thread.
class RemoteVideoSink final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    RemoteVideoSink(std::weak_ptr<WebRTCSession> session, VideoStreamKeyInternal key,
                    rtc::scoped_refptr<webrtc::VideoTrackInterface> track)
        : m_session(std::move(session))
        , m_key(std::move(key))
        , m_track(std::move(track))
    {
    }

    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        const auto session = m_session.lock();
        if (!session)
            return;
        // The stream size goes out with the first frame and whenever it changes.
        if (!m_sizeReported || frame.width() != m_width || frame.height() != m_height) {
            m_width = frame.width();
            m_height = frame.height();
            m_sizeReported = true;
            session->notifyStreamSize(m_key, m_width, m_height);
        }
        session->notifyVideoFrame(m_key, frame);
    }

    const rtc::scoped_refptr<webrtc::VideoTrackInterface>& track() const { return m_track; }

private:
    std::weak_ptr<WebRTCSession> m_session;
    VideoStreamKeyInternal m_key;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_track;
    int m_width = 0;
    int m_height = 0;
    bool m_sizeReported = false;
};

// Watches one of the producer's message channels: binary buffers are data-channel messages, text
// ones signaling JSON.
class ProducerMessageChannelObserver final : public webrtc::DataChannelObserver {
public:
    ProducerMessageChannelObserver(std::weak_ptr<WebRTCSession> session, rtc::scoped_refptr<webrtc::DataChannelInterface> channel,
                                   DataChannelType type)
        : m_session(std::move(session))
        , m_channel(std::move(channel))
        , m_type(type)
    {
    }

    void OnStateChange() override
    {
        if (const auto session = m_session.lock())
            session->onProducerChannelState(m_type, m_channel->state());
    }

    void OnMessage(const webrtc::DataBuffer& buffer) override
    {
        if (const auto session = m_session.lock())
            session->onProducerChannelMessage(m_type, buffer);
    }

    const rtc::scoped_refptr<webrtc::DataChannelInterface>& channel() const { return m_channel; }

private:
    std::weak_ptr<WebRTCSession> m_session;
    rtc::scoped_refptr<webrtc::DataChannelInterface> m_channel;
    DataChannelType m_type;
};

WebRTCSession::PeerConnectionImpl::PeerConnectionImpl() = default;
WebRTCSession::PeerConnectionImpl::~PeerConnectionImpl() = default;
WebRTCSession::PeerConnectionImpl::PeerConnectionImpl(PeerConnectionImpl&&) noexcept = default;
WebRTCSession::PeerConnectionImpl& WebRTCSession::PeerConnectionImpl::operator=(PeerConnectionImpl&&) noexcept = default;

template <class Callback>
void WebRTCSession::CallbackList<Callback>::add(Callback callback)
{
    // Readers on media threads keep the list they took; a new one replaces it.
    std::lock_guard lock(mutex);
    auto next = std::make_shared<std::vector<Callback>>(*callbacks);
    next->push_back(std::move(callback));
    callbacks = std::move(next);
}

template <class Callback>
template <class... Args>
void WebRTCSession::CallbackList<Callback>::callEach(std::string_view what, const Args&... args) const
{
    // In insertion order; an empty or throwing callback is skipped.
    const auto list = snapshot();
    for (const auto& callback : *list) {
        if (!callback)
            continue;
        try {
            callback(args...);
        } catch (const std::exception& e) {
            spdlog::error("On {} callback: {}", what, e.what());
        }
    }
}

template <class Callback>
std::shared_ptr<const std::vector<Callback>> WebRTCSession::CallbackList<Callback>::snapshot() const
{
    std::lock_guard lock(mutex);
    return callbacks;
}

WebRTCSession::WebRTCSession(WebRTCThreads& threads, WebRTCClientConfig config)
    : m_features(config.features)
    , m_transport(config.transport)
    , m_owner(std::move(config.owner))
    , m_eventDispatcher(config.eventDispatcher)
    , m_messageDispatcher(config.messageDispatcher)
    , m_binaryMessageDispatcher(config.binaryMessageDispatcher)
    , m_localIceCandidate(std::move(config.localIceCandidate))
    , m_threads(threads)
    , m_networkThread(threads.networkThread())
    , m_workerThread(threads.workerThread())
    , m_signalingThread(threads.signalingThread())
    , m_taskQueueFactory(std::move(config.taskQueueFactory))
    , m_codecFactoriesBuilder(std::move(config.codecFactoriesBuilder))
    , m_audioDeviceFactory(std::move(config.audioDeviceFactory))
    , m_renderWatchdog(config.renderWatchdog)
    , m_captureWatchdog(config.captureWatchdog)
    , m_fieldTrials(std::move(config.fieldTrials))
    , m_signalingDispatcher(config.signalingDispatcher)
    , m_cameraSimulcastState(config.features.enableSimulcastSW || config.features.enableSimulcastHW ? SimulcastState::ENABLED
                                                                                                    : SimulcastState::DISABLED)
{
    CALLS_ASSERT(m_taskQueueFactory);
    CALLS_ASSERT_MSG(m_codecFactoriesBuilder, "Video Codec Factories builder is needed");
    m_audioProcessingConfig.pipeline.maximum_internal_processing_rate = 48000;
    m_audioProcessingConfig.pipeline.multi_channel_render = false;
    m_audioProcessingConfig.pipeline.multi_channel_capture = false;
    m_audioProcessingConfig.high_pass_filter.enabled = false;
    m_audioProcessingConfig.echo_canceller.enabled = false;
    m_audioProcessingConfig.noise_suppression.enabled = false;
    m_audioProcessingConfig.gain_controller1.enabled = false;
    m_audioProcessingConfig.gain_controller2.enabled = false;
    m_cameraSource = rtc::make_ref_counted<CameraTrackSource>();
}

WebRTCSession::~WebRTCSession()
{
    close();
    m_threads.notifySessionDestroyed();
}

bool WebRTCSession::onSignalingThread(std::string_view operation) const
{
    const bool current = m_signalingThread->IsCurrent();
    CALLS_ASSERT_FMT(m_signalingThread->IsCurrent(), "{}", operation);
    return current;
}

bool WebRTCSession::runAsync(std::string name, ParticipantKeyInternal localKey,
                             const std::vector<api::dozova::IceServer>& iceServers,
                             std::unique_ptr<webrtc::TaskQueueFactory> factoryTaskQueueFactory, bool microphoneEnabled,
                             bool cameraEnabled)
{
    m_localParticipantKey = localKey;
    m_localParticipantId = calls::toString(localKey, true);
    m_name = std::move(name);
    m_microphoneEnabled = microphoneEnabled;
    m_iceServers = iceServers;

    m_baseRtcConfiguration = {};
    m_baseRtcConfiguration.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    for (const auto& server : iceServers) {
        webrtc::PeerConnectionInterface::IceServer ice;
        ice.urls = server.urls;
        ice.username = server.username.value_or("");
        ice.password = server.credential.value_or("");
        m_baseRtcConfiguration.servers.push_back(std::move(ice));
    }
    if (m_transport.iceRenomination) {
        m_baseRtcConfiguration.continual_gathering_policy = webrtc::PeerConnectionInterface::GATHER_CONTINUALLY;
        m_baseRtcConfiguration.ice_check_min_interval = 2000;
    }
    m_peerConnectionTimeoutMs.reset();

    const bool started = m_signalingThread->BlockingCall([&, factory = std::move(factoryTaskQueueFactory)]() mutable {
        return startOnSignalingThread(microphoneEnabled, cameraEnabled, std::move(factory));
    });
    if (started) {
        m_started = true;
        m_running = true;
    }
    return started;
}

bool WebRTCSession::startOnSignalingThread(bool microphoneEnabled, bool cameraEnabled,
                                           std::unique_ptr<webrtc::TaskQueueFactory> factoryTaskQueueFactory)
{
    if (isClosed() || !m_taskQueueFactory)
        return false;
    m_workerThread->BlockingCall([&] {
        if (m_audioDeviceFactory)
            m_audioDeviceModule = m_audioDeviceFactory(*m_taskQueueFactory);
    });

    spdlog::info("Creating PeerConnectionFactory");
    PeerConnectionFactorySettings settings;
    settings.networkThread = m_networkThread;
    settings.workerThread = m_workerThread;
    settings.signalingThread = m_signalingThread;
    settings.taskQueueFactory = std::move(factoryTaskQueueFactory);
    settings.events = m_eventDispatcher;
    settings.renderWatchdog = m_renderWatchdog;
    settings.captureWatchdog = m_captureWatchdog;
    settings.fieldTrials = m_fieldTrials;
    settings.codecFactoriesBuilder = m_codecFactoriesBuilder;
    settings.loopbackNetworkOnly = m_transport.allowLoopbackNetwork;
    if (m_codecFactoriesBuilder) {
        spdlog::info("Creating VideoEncoderFactory for local screencast");
        if (const auto screencast = m_codecFactoriesBuilder->createVideoEncoderFactory())
            m_encoderFormats = screencast->GetSupportedFormats();
    }
    PeerConnectionFactoryBuilder builder(std::move(settings));
    builder.createAudioProcessing(m_audioProcessingConfig);
    builder.createPeerConnectionFactory([this](const webrtc::PeerConnectionFactoryDependencies&) { return m_audioDeviceModule; },
                                        nullptr);
    m_peerConnectionFactory = builder.factory();
    m_audioProcessing = builder.audioProcessing();
    m_audioMixer = builder.audioMixer();
    if (!m_peerConnectionFactory || !m_audioProcessing) {
        spdlog::error("PeerConnection factory not created");
        return false;
    }

    spdlog::info("Creating local audio source");
    m_localAudioSource = m_peerConnectionFactory->CreateAudioSource(cricket::AudioOptions());
    if (!m_localAudioSource) {
        spdlog::error("Local audio source not created");
    } else {
        spdlog::info("Creating local audio track");
        m_localAudioTrack =
            m_peerConnectionFactory->CreateAudioTrack(fmt::format("audio-{}", m_localParticipantId), m_localAudioSource.get());
        if (!m_localAudioTrack)
            spdlog::error("Local audio track not created");
        else
            m_localAudioTrack->set_enabled(microphoneEnabled);
    }

    spdlog::info("Creating local camera track");
    m_cameraTrack =
        m_peerConnectionFactory->CreateVideoTrack(fmt::format("video-{}", m_localParticipantId), m_cameraSource.get());
    if (!m_cameraTrack)
        spdlog::error("Local camera track not created");
    else
        m_cameraTrack->set_enabled(cameraEnabled);

    // The screencast encoder needs the codec builder's factories.
    return m_codecFactoriesBuilder != nullptr;
}

signaling::Topology WebRTCSession::getTargetTopology() const { return m_topologyController.getDesiredTopology(); }

bool WebRTCSession::checkTopology(signaling::Topology required, std::string_view operation) const
{
    if (getTargetTopology() == required)
        return true;
    spdlog::error("On {}: required {} topology, but current is {}", operation, topologyText(required),
                  topologyText(getTargetTopology()));
    return false;
}

bool WebRTCSession::doResetTopology(signaling::Topology topology)
{
    onSignalingThread("doResetTopology");
    if (getTargetTopology() == topology)
        return false;
    spdlog::info("Changing desired topology to {}", topologyText(topology));
    // The topology observers publish the new target.
    m_topologyController.setDesiredTopology(topology);
    return true;
}

void WebRTCSession::resetTopology(signaling::Topology topology)
{
    postToSignaling([topology](WebRTCSession& self) { self.doResetTopology(topology); });
}

WebRTCSession::PeerConnectionPtr WebRTCSession::createPeerConnection(const std::string& name, signaling::Topology,
                                                                     webrtc::PeerConnectionObserver* observer)
{
    spdlog::info("Creating {} PeerConnection", name);
    // Without a topology section of its own, a new connection has the timeout at the current count.
    if (m_transport.defaultPeerConnectionTimeoutMs > 0)
        m_peerConnectionTimeoutMs = m_transport.defaultPeerConnectionTimeoutMs;
    else
        m_peerConnectionTimeoutMs.reset();
    auto result = m_peerConnectionFactory->CreatePeerConnectionOrError(m_baseRtcConfiguration,
                                                                       webrtc::PeerConnectionDependencies(observer));
    if (!result.ok()) {
        std_utils::throwWithTrace(
            std::runtime_error(fmt::format("{} PeerConnection not created: {}", name, result.error().message())));
    }
    return result.MoveValue();
}

void WebRTCSession::addLocalTracks(const PeerConnectionPtr& peer, const std::string& name)
{
    const std::vector<std::string> streams = {m_localParticipantId};
    for (const rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track :
         {rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>(m_localAudioTrack),
          rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>(m_cameraTrack)}) {
        if (!track)
            continue;
        const auto sender = peer->AddTrack(track, streams);
        if (!sender.ok())
            spdlog::error("On adding {} to {} PeerConnection: {}", track->id(), name, sender.error().message());
    }
}

WebRTCSession::PeerConnectionPtr WebRTCSession::providePeer(const ParticipantKeyInternal& key,
                                                            std::optional<WebRtcSdpOptions> options)
{
    onSignalingThread("providePeer");
    auto entry = m_directPeers.find(key);
    if (!options) {
        if (entry != m_directPeers.end())
            return entry->second;
        spdlog::warn("PeerConnection for {} not created yet or already closed; breaking", toDescription(key));
        return nullptr;
    }
    auto& record = providePeerImpl(key);
    if (entry != m_directPeers.end()) {
        if (!options->useP2PRelay || *options->useP2PRelay == record.createdWithP2PRelay) {
            if (entry->second)
                return entry->second;
        } else {
            spdlog::info("PeerConnection reset because PeerCreationOptions({}) mismatch previous", toString(*options));
            const bool started = m_started.exchange(false);
            auto keep = record.remoteCapabilities;
            closePeer(entry->second, toDescription(key));
            record = PeerConnectionImpl();
            record.remoteCapabilities = keep;
            m_pendingIceCandidates.erase(key);
            m_started = started;
        }
    }
    if (!m_peerConnectionFactory) {
        spdlog::warn("PeerConnection factory not created yet or already closed; breaking");
        return nullptr;
    }
    record.createdWithP2PRelay = options->useP2PRelay.value_or(false);
    if (!record.observer)
        record.observer = makeDirectPeerObserver(weak_from_this(), key);
    auto peer = createPeerConnection(toDescription(key), signaling::Topology::DIRECT, record.observer.get());
    m_directPeers.insert_or_assign(key, peer);
    addLocalTracks(peer, toDescription(key));
    return peer;
}

WebRTCSession::PeerConnectionPtr WebRTCSession::providePeer(PeerConnectionType type, bool create,
                                                            std::optional<std::string> remoteSessionId)
{
    onSignalingThread("providePeer");
    if (type != PeerConnectionType::PRODUCER && type != PeerConnectionType::CONSUMER) {
        CALLS_ASSERT(false);
        return nullptr;
    }
    auto& peer = type == PeerConnectionType::PRODUCER ? m_producerPeer : m_consumerPeer;
    auto& record = type == PeerConnectionType::PRODUCER ? m_producerPeerImpl : m_consumerPeerImpl;
    std::string name(toString(type));
    const bool producerSession = type == PeerConnectionType::PRODUCER && remoteSessionId;
    if (producerSession) {
        name = fmt::format("{} (remote session ID: {})", name, *remoteSessionId);
        if (std::find(m_closedProducerSessionIds.begin(), m_closedProducerSessionIds.end(), *remoteSessionId) !=
            m_closedProducerSessionIds.end()) {
            spdlog::warn("PeerConnection for {} already closed; breaking", name);
            return nullptr;
        }
    }
    const auto beyondConnected = [](const PeerConnectionPtr& p) {
        using State = webrtc::PeerConnectionInterface::PeerConnectionState;
        const auto state = p->peer_connection_state();
        return state == State::kDisconnected || state == State::kFailed || state == State::kClosed;
    };
    if (peer) {
        const auto* remote = peer->remote_description();
        const bool sameSession = producerSession && remote && remote->session_id() == *remoteSessionId;
        if (sameSession) {
            if (beyondConnected(peer)) {
                spdlog::warn("PeerConnection for {} already closed; breaking", name);
                return nullptr;
            }
            return peer;
        }
        if (!producerSession && !beyondConnected(peer))
            return peer;
    }
    if (!create) {
        spdlog::warn("PeerConnection for {} not created yet or already closed; breaking", name);
        return nullptr;
    }
    if (!m_peerConnectionFactory) {
        spdlog::warn("PeerConnection factory not created yet or already closed; breaking");
        return nullptr;
    }
    if (peer)
        resetPeer(type);
    record.sessionId = remoteSessionId;
    if (!record.observer)
        record.observer = makeServerPeerObserver(weak_from_this(), type);
    peer = createPeerConnection(name, signaling::Topology::SERVER, record.observer.get());
    if (type == PeerConnectionType::PRODUCER) {
        addLocalTracks(peer, "PRODUCER");
        for (const auto channelType :
             {DataChannelType::producerNotification, DataChannelType::producerCommand, DataChannelType::asr,
              DataChannelType::consumerScreenShare, DataChannelType::producerScreenShare}) {
            auto channel = createDataChannel(peer, name, channelType);
            auto& observer = m_dataChannelObservers[slotOf(channelType)];
            if (observer)
                observer->channel()->UnregisterObserver();
            observer = std::make_shared<ProducerMessageChannelObserver>(weak_from_this(), channel, channelType);
            channel->RegisterObserver(observer.get());
            m_dataChannels[slotOf(channelType)] = std::move(channel);
        }
    }
    return peer;
}

WebRTCSession::PeerConnectionImpl* WebRTCSession::getPeerImpl(PeerConnectionType type)
{
    switch (type) {
    case PeerConnectionType::PRODUCER:
        return &m_producerPeerImpl;
    case PeerConnectionType::CONSUMER:
        return &m_consumerPeerImpl;
    default:
        CALLS_ASSERT(false);
        return nullptr;
    }
}

WebRTCSession::PeerConnectionImpl* WebRTCSession::findPeerImpl(const ParticipantKeyInternal& key)
{
    const auto found = m_directPeerImpls.find(key);
    return found == m_directPeerImpls.end() ? nullptr : &found->second;
}

WebRTCSession::PeerConnectionImpl& WebRTCSession::providePeerImpl(const ParticipantKeyInternal& key)
{
    onSignalingThread("providePeerImpl");
    return m_directPeerImpls[key];
}

void WebRTCSession::pruneDirectPeerImpl(const ParticipantKeyInternal& key)
{
    if (!m_directPeers.contains(key))
        m_directPeerImpls.erase(key);
}

std::int64_t WebRTCSession::getPeerConnectionTimeout() const
{
    if (!m_peerConnectionTimeoutMs) {
        spdlog::warn("Getting peer connection timeout despite the fact that it was disabled");
        return -1;
    }
    return *m_peerConnectionTimeoutMs;
}

void WebRTCSession::removeIceCandidates(std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> candidates,
                                        const ParticipantKeyInternal& key)
{
    std::vector<cricket::Candidate> converted;
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        auto copy = candidate->candidate();
        copy.set_transport_name(candidate->sdp_mid());
        converted.push_back(std::move(copy));
    }
    postToSignaling([converted = std::move(converted), key](WebRTCSession& self) {
        spdlog::info("Removing ICE candidates for {} PeerConnection", toDescription(key));
        const auto found = self.m_directPeers.find(key);
        if (found != self.m_directPeers.end() && found->second)
            found->second->RemoveIceCandidates(converted);
    });
}

void WebRTCSession::processIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state)
{
    onSignalingThread("processIceConnectionChange");
    if (!m_iceReconnectTrackerEnabled)
        return;
    if (state == webrtc::PeerConnectionInterface::kIceConnectionDisconnected) {
        m_iceReconnecting = true;
        if (m_eventDispatcher)
            m_eventDispatcher->iceTransportReconnectStats(2);
    } else if (state == webrtc::PeerConnectionInterface::kIceConnectionConnected) {
        if (m_iceReconnecting && m_eventDispatcher)
            m_eventDispatcher->iceTransportReconnectStats(1);
        m_iceReconnecting = false;
    }
}

std::optional<VideoStreamKeyInternal> WebRTCSession::findVideoStreamKey(int compactId) const
{
    std::lock_guard lock(m_compactIdMutex);
    const auto found = m_compactIdToStreamKey.find(compactId);
    if (found == m_compactIdToStreamKey.end())
        return std::nullopt;
    return found->second;
}

void WebRTCSession::setCompactIds(std::unordered_map<int, VideoStreamKeyInternal> table)
{
    std::lock_guard lock(m_compactIdMutex);
    m_compactIdToStreamKey = std::move(table);
}

template <class Sinks>
void WebRTCSession::detachSinks(Sinks& sinks, const webrtc::MediaStreamTrackInterface* track)
{
    for (auto it = sinks.begin(); it != sinks.end();) {
        if (!track || it->second->track().get() == track) {
            it->second->track()->RemoveSink(it->second.get());
            it = sinks.erase(it);
        } else {
            ++it;
        }
    }
}

void WebRTCSession::removePeerSinks(const PeerConnectionPtr& peer)
{
    for (const auto& receiver : peer->GetReceivers()) {
        const auto track = receiver->track();
        if (!track || !m_remoteSinkTracks.erase(track.get()))
            continue;
        detachSinks(m_audioTrackSinks, track.get());
        detachSinks(m_videoTrackSinks, track.get());
    }
}

void WebRTCSession::closePeer(PeerConnectionPtr& peer, const std::string& name)
{
    if (!peer)
        return;
    spdlog::info("Closing {} PeerConnection", name);
    removePeerSinks(peer);
    peer->Close();
    peer = nullptr;
}

void WebRTCSession::resetPeer(PeerConnectionType type)
{
    onSignalingThread("resetPeer");
    auto* record = getPeerImpl(type);
    if (!record)
        return;
    auto& peer = type == PeerConnectionType::PRODUCER ? m_producerPeer : m_consumerPeer;
    if (type == PeerConnectionType::PRODUCER) {
        if (record->sessionId)
            m_closedProducerSessionIds.push_front(*record->sessionId);
        // The slots keep the closed channels; getChannel no longer hands them out.
        for (const auto& channel : m_dataChannels) {
            if (channel)
                channel->Close();
        }
    }
    closePeer(peer, std::string(toString(type)));
    // The connection is closed: its observer gets no more calls and goes with the record.
    *record = PeerConnectionImpl();
    if (type == PeerConnectionType::PRODUCER)
        m_topologyController.resetServerPeer(type);
}

void WebRTCSession::resetPeer(const ParticipantKeyInternal& key)
{
    onSignalingThread("resetPeer");
    const auto found = m_directPeers.find(key);
    if (found != m_directPeers.end()) {
        closePeer(found->second, toDescription(key));
        m_directPeers.erase(found);
    }
    m_directPeerImpls.erase(key);
    m_pendingIceCandidates.erase(key);
    m_topologyController.removeDirectPeer(key);
}

rtc::scoped_refptr<webrtc::DataChannelInterface> WebRTCSession::createDataChannel(PeerConnectionPtr peer, std::string_view name,
                                                                                  DataChannelType type)
{
    const auto index = static_cast<std::size_t>(type);
    const std::string label(index >= 1 && index <= 5 ? toString(type) : std::string_view("UNKNOWN"));
    spdlog::info("Creating {} DataChannel in {} PeerConnection", label, name);
    webrtc::DataChannelInit init;
    auto result = peer->CreateDataChannelOrError(label, &init);
    if (!result.ok()) {
        std_utils::throwWithTrace(std::runtime_error(
            fmt::format("{} DataChannel in {} PeerConnection not created: {}", label, name, result.error().message())));
    }
    return result.MoveValue();
}

rtc::scoped_refptr<webrtc::DataChannelInterface> WebRTCSession::getChannel(DataChannelType type)
{
    onSignalingThread("getChannel");
    const auto index = static_cast<std::size_t>(type);
    if (index == 0 || index > m_dataChannels.size()) {
        CALLS_ASSERT(false);
        return nullptr;
    }
    const auto& channel = m_dataChannels[index - 1];
    if (channel) {
        const auto state = channel->state();
        if (state == webrtc::DataChannelInterface::kConnecting || state == webrtc::DataChannelInterface::kOpen)
            return channel;
    }
    spdlog::warn("{} DataChannel in PRODUCER PeerConnection not created yet or already closed; breaking", toString(type));
    return nullptr;
}

boost::future<void> WebRTCSession::sendCommand(std::string data, std::string description)
{
    auto promise = std::make_shared<boost::promise<void>>();
    auto future = promise->get_future();
    postToSignaling([promise = std::move(promise), data = std::move(data),
                     description = std::move(description)](WebRTCSession& self) mutable {
        const auto channel = self.getChannel(DataChannelType::producerCommand);
        if (!channel) {
            spdlog::error("Sending {} failed: no producer command channel", description);
            promise.reset(); // the caller sees a broken promise
            return;
        }
        spdlog::info("Sending {} over producerCommand DataChannel", description);
        if (channel->Send(webrtc::DataBuffer(data))) {
            promise->set_value();
            return;
        }
        const auto error = channel->error();
        const std::string text = error.ok() ? "the channel refused the data" : std::string(error.message());
        spdlog::error("On sending {}: {}", description, text);
        promise->set_exception(std::make_exception_ptr(std::runtime_error(text)));
    });
    return future;
}

void WebRTCSession::onProducerChannelMessage(DataChannelType type, const webrtc::DataBuffer& buffer)
{
    if (type != DataChannelType::producerNotification && type != DataChannelType::producerCommand)
        return;
    const auto* bytes = buffer.data.cdata<char>();
    if (buffer.binary) {
        spdlog::debug("Received binary message of {} bytes on {} DataChannel", buffer.size(), toString(type));
        if (m_binaryMessageDispatcher)
            m_binaryMessageDispatcher->handleMessage(std::vector<char>(bytes, bytes + buffer.size()), true);
        return;
    }
    spdlog::debug("Received a message\n{}", std::string_view(bytes, buffer.size()));
    if (m_messageDispatcher)
        m_messageDispatcher->handleMessage(std::string(bytes, buffer.size()));
    else if (m_signalingDispatcher)
        m_signalingDispatcher->handleMessage(std::string(bytes, buffer.size()));
}

void WebRTCSession::onProducerChannelState(DataChannelType type, webrtc::DataChannelInterface::DataState state)
{
    spdlog::info("State of {} DataChannel changed to {}", toString(type), webrtc::DataChannelInterface::DataStateString(state));
    if (state != webrtc::DataChannelInterface::kOpen)
        return;
    if (m_eventDispatcher)
        m_eventDispatcher->dataChannelReset(type);
    // A new notification channel starts a new table of compact ids.
    if (type == DataChannelType::producerNotification)
        setCompactIds({});
}

void WebRTCSession::onRemoteTrack(PeerConnectionType type, const ParticipantKeyInternal& participant,
                                  rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                                  const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams)
{
    onSignalingThread("onRemoteTrack");
    if (receiver->media_type() == cricket::MEDIA_TYPE_VIDEO) {
        // Server video arrives in the consumer's slots, which are not attached here.
        if (type == PeerConnectionType::UNKNOWN)
            onAddVideoTrackImpl(VideoStreamKeyInternal(participant, VideoStreamType::CAMERA), std::move(receiver));
        return;
    }
    if (receiver->media_type() != cricket::MEDIA_TYPE_AUDIO)
        return;
    std::optional<AudioStreamKeyInternal> key;
    if (type == PeerConnectionType::UNKNOWN) {
        key = AudioStreamKeyInternal(participant, AudioStreamType::MICROPHONE, 0);
    } else if (streams.size() == 1) {
        const auto name = streams.front()->id();
        if (const auto index = translucentIndex(name))
            key = AudioStreamKeyInternal(m_localParticipantKey, AudioStreamType::TRANSLUCENT, *index);
        else if (std::string_view(name).ends_with(kAudioMixSuffix))
            key = AudioStreamKeyInternal(m_localParticipantKey, AudioStreamType::MIX, 0);
    }
    if (!key)
        return;
    const auto track = receiver->track();
    if (!track) {
        spdlog::warn("On adding {}: null audio track", toDescription(key->participantKey));
        return;
    }
    rtc::scoped_refptr<webrtc::AudioTrackInterface> audio(static_cast<webrtc::AudioTrackInterface*>(track.get()));
    if (auto old = m_audioTrackSinks.find(*key); old != m_audioTrackSinks.end()) {
        old->second->track()->RemoveSink(old->second.get());
        m_remoteSinkTracks.erase(old->second->track().get());
        m_audioTrackSinks.erase(old);
    }
    auto sink = std::make_unique<RemoteAudioSink>(weak_from_this(), *key, audio);
    audio->AddSink(sink.get());
    m_remoteSinkTracks.insert(track.get());
    m_audioTrackSinks.emplace(*key, std::move(sink));
}

void WebRTCSession::onAddVideoTrackImpl(const VideoStreamKeyInternal& key,
                                        rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver)
{
    const auto track = receiver->track();
    if (!track) {
        spdlog::error("On adding {}: null video track", toDescription(key));
        return;
    }
    rtc::scoped_refptr<webrtc::VideoTrackInterface> video(static_cast<webrtc::VideoTrackInterface*>(track.get()));
    if (auto old = m_videoTrackSinks.find(key); old != m_videoTrackSinks.end()) {
        old->second->track()->RemoveSink(old->second.get());
        m_remoteSinkTracks.erase(old->second->track().get());
        m_videoTrackSinks.erase(old);
    }
    auto sink = std::make_unique<RemoteVideoSink>(weak_from_this(), key, video);
    video->AddOrUpdateSink(sink.get(), rtc::VideoSinkWants());
    m_remoteSinkTracks.insert(track.get());
    m_videoTrackSinks.emplace(key, std::move(sink));
}

void WebRTCSession::notifyVideoFrame(const VideoStreamKeyInternal& key, const webrtc::VideoFrame& frame)
{
    const auto callbacks = m_videoFrameCallbacks.snapshot();
    if (callbacks->empty())
        return;
    // A native buffer is handed on as its I420 copy.
    std::optional<webrtc::VideoFrame> converted;
    const webrtc::VideoFrame* deliver = &frame;
    if (frame.video_frame_buffer()->type() == webrtc::VideoFrameBuffer::Type::kNative) {
        const auto i420 = frame.video_frame_buffer()->ToI420();
        if (!i420)
            return;
        converted = webrtc::VideoFrame::Builder()
                        .set_video_frame_buffer(i420)
                        .set_timestamp_us(frame.timestamp_us())
                        .set_rotation(frame.rotation())
                        .build();
        deliver = &*converted;
    }
    if (!circles::webrtc::canWrap(*deliver))
        return;
    m_videoFrameCallbacks.callEach("video frame", key, circles::webrtc::wrapVideoFrame(*deliver));
}

void WebRTCSession::notifyStreamSize(const VideoStreamKeyInternal& key, int width, int height)
{
    m_videoStreamSizeCallbacks.callEach("video stream size", key, width, height);
}

void WebRTCSession::onLocalIceCandidate(PeerConnectionType type, const ParticipantKeyInternal& participant,
                                        const webrtc::IceCandidateInterface& candidate)
{
    if (!m_localIceCandidate)
        return;
    LocalIceCandidate local{type, participant, candidate.sdp_mid(), candidate.sdp_mline_index(), {}};
    candidate.ToString(&local.sdp);
    m_localIceCandidate(std::move(local));
}

void WebRTCSession::deliverAudio(const AudioStreamKeyInternal& key, const AudioChunk& chunk)
{
    m_audioFrameCallbacks.callEach("audio frame", key, chunk);
}

void WebRTCSession::setMicrophoneEnabledAsync(bool enabled)
{
    if (!m_running || !m_localAudioTrack)
        return;
    postToSignaling([enabled](WebRTCSession& self) {
        self.m_localAudioTrack->set_enabled(enabled);
        self.m_microphoneEnabled = enabled;
        if (self.m_eventDispatcher)
            self.m_eventDispatcher->microphoneStateChanged(enabled);
    });
}

void WebRTCSession::setCameraEnabledAsync(bool enabled)
{
    if (!m_running || !m_cameraTrack)
        return;
    postToSignaling([enabled](WebRTCSession& self) {
        self.m_cameraTrack->set_enabled(enabled);
        if (self.m_eventDispatcher)
            self.m_eventDispatcher->cameraStateChanged(enabled);
    });
}

void WebRTCSession::sendCameraFrame(const circles::Image& image)
{
    if (!m_started)
        return;
    if (auto frame = circles::webrtc::wrapInVideoFrame(image))
        m_cameraSource->pushFrame(*frame);
}

void WebRTCSession::subscribe(AudioFrameCallback callback) { m_audioFrameCallbacks.add(std::move(callback)); }
void WebRTCSession::subscribe(VideoFrameCallbackInternal callback) { m_videoFrameCallbacks.add(std::move(callback)); }
void WebRTCSession::subscribe(VideoStreamSizeCallbackInternal callback) { m_videoStreamSizeCallbacks.add(std::move(callback)); }
void WebRTCSession::subscribe(SubtitlesFrameCallbackInternal callback) { m_subtitlesFrameCallbacks.add(std::move(callback)); }

void WebRTCSession::subscribe(AudioLevelCallbackInternal callback)
{
    // One audio level callback: a new one replaces the last.
    std::lock_guard lock(m_audioLevelCallback.mutex);
    m_audioLevelCallback.callbacks = std::make_shared<std::vector<AudioLevelCallbackInternal>>(1, std::move(callback));
}

void WebRTCSession::setNoiseCancellationState(NoiseCancellationState state)
{
    if (!m_running)
        return;
    const auto previous = m_noiseCancellationState.exchange(state);
    if (previous == state)
        return;
    postToSignaling([state](WebRTCSession& self) {
        self.m_audioProcessingConfig.noise_suppression.enabled = state == NoiseCancellationState::ENABLED;
        if (self.m_audioProcessing)
            self.m_audioProcessing->ApplyConfig(self.m_audioProcessingConfig);
    });
}

std::unique_ptr<TransportRuntimeConfig> WebRTCSession::makeRuntimeConfig()
{
    auto config = std::make_unique<TransportRuntimeConfig>();
    config->noiseCancellation = m_noiseCancellationState.load();
    config->simulcastEnabled = m_features.enableSimulcastSW || m_features.enableSimulcastHW;
    config->master = m_transportMaster.load();
    m_signalingThread->BlockingCall([&] {
        config->text = m_name;
        config->participantKey = m_localParticipantKey;
        for (const auto& server : m_iceServers)
            config->iceServers.push_back({server.credential.value_or(""), server.urls, server.username.value_or("")});
        for (const auto& [key, record] : m_directPeerImpls) {
            config->directPeers.emplace(
                key,
                TransportRuntimeConfig::DirectPeer{record.remoteCapabilities,
                                                   record.lastOfferOptions.value_or(WebRtcSdpOfferOptions{})});
        }
        spdlog::debug("Saved information about direct peer count {}", config->directPeers.size());
    });
    return config;
}

void WebRTCSession::close()
{
    int closed = m_closed.load();
    while (!(closed & 1)) {
        if (m_closed.compare_exchange_weak(closed, closed | 1))
            break;
    }
    if (closed & 1) {
        spdlog::info("WebRTCSession has been already closed");
        return;
    }
    m_signalingThread->BlockingCall([this] { closeOnSignalingThread(); });
    m_workerThread->BlockingCall([this] { m_audioDeviceModule = nullptr; });
}

void WebRTCSession::closeOnSignalingThread()
{
    spdlog::info("Closing WebRTCSession");
    m_running = false;
    m_started = false;
    m_topologyController.setDesiredTopology(signaling::Topology::UNKNOWN);
    m_pendingIceCandidates.clear();
    for (std::size_t i = 0; i < m_dataChannels.size(); ++i) {
        if (m_dataChannelObservers[i])
            m_dataChannelObservers[i]->channel()->UnregisterObserver();
        if (m_dataChannels[i])
            m_dataChannels[i]->Close();
    }
    for (auto& [key, peer] : m_directPeers)
        closePeer(peer, toDescription(key));
    m_directPeers.clear();
    closePeer(m_consumerPeer, "CONSUMER");
    closePeer(m_producerPeer, "PRODUCER");
    detachSinks(m_audioTrackSinks, nullptr);
    detachSinks(m_videoTrackSinks, nullptr);
    m_remoteSinkTracks.clear();
    m_dataChannels = {};
    m_dataChannelObservers = {};
    m_directPeerImpls.clear();
    m_producerPeerImpl = PeerConnectionImpl();
    m_consumerPeerImpl = PeerConnectionImpl();
    m_localAudioTrack = nullptr;
    m_localAudioSource = nullptr;
    m_cameraTrack = nullptr;
    // The factory joins its work on the WebRTC threads as it goes; the threads outlive it.
    m_peerConnectionFactory = nullptr;
    m_audioProcessing = nullptr;
    m_audioMixer = nullptr;
}

} // namespace calls::transport
