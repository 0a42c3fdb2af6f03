#include "core/transport/webrtc_client.h"

#include "core/signaling/enums.h"
#include "core/signaling/records.h"
#include "core/transport/webrtc_session.h"
#include "foundation/assert.h"

#include <spdlog/spdlog.h>

namespace calls::transport {

WebRTCClient::WebRTCClient(TransportEvents& events)
    : WebRTCClient(events, WebRTCThreads::kSessionWait)
{
}

WebRTCClient::WebRTCClient(TransportEvents& events, std::chrono::milliseconds sessionWait)
    : m_threads(sessionWait)
    , m_events(events)
{
}

WebRTCClient::~WebRTCClient()
{
    m_runtimeConfig.reset();
    m_subtitlesFrameCallback = nullptr;
    m_audioLevelCallback = nullptr;
    m_videoStreamSizeCallback = nullptr;
    m_videoFrameCallback = nullptr;
    m_session.store(nullptr);
}

std::shared_ptr<WebRTCSession> WebRTCClient::getSession() const { return m_session.load(); }

void WebRTCClient::createSession(WebRTCClientConfig config)
{
    std::unique_lock lock(m_lock);
    auto session = std::make_shared<WebRTCSession>(m_threads, std::move(config));
    session->createLocalSources();
    m_session.store(session);
    if (m_videoFrameCallback)
        session->subscribe(m_videoFrameCallback);
    if (m_videoStreamSizeCallback)
        session->subscribe(m_videoStreamSizeCallback);
    if (m_audioLevelCallback)
        session->subscribe(m_audioLevelCallback);
    if (m_subtitlesFrameCallback)
        session->subscribe(m_subtitlesFrameCallback);
}

void WebRTCClient::close()
{
    std::unique_lock lock(m_lock);
    m_videoFrameCallback = nullptr;
    m_videoStreamSizeCallback = nullptr;
    m_audioLevelCallback = nullptr;
    m_subtitlesFrameCallback = nullptr;
    if (const auto session = m_session.load())
        session->close();
}

void WebRTCClient::stop()
{
    m_transportStopped = true;
    std::unique_lock lock(m_lock);
    const auto session = m_session.load();
    if (!session)
        return;
    m_runtimeConfig = session->makeRuntimeConfig();
    session->close();
    m_session.store(nullptr);
}

bool WebRTCClient::resume(std::unique_ptr<webrtc::TaskQueueFactory> factory, const ResumeMediaFlags& media,
                          signaling::Topology topology, bool clearStopped)
{
    const auto session = getSession();
    if (!session)
        return false;
    const auto config = getRuntimeConfig();
    if (!config) {
        spdlog::error("On transport resume: no previous config exists, call could not be resumed");
        return false;
    }
    if (config->master)
        session->setMaster();
    if (!session->runAsync(config->text, config->participantKey, config->iceServers, std::move(factory),
                           media.microphoneEnabled.value_or(false), media.cameraEnabled.value_or(false))) {
        return false;
    }
    session->resetTopology(topology);
    if (config->noiseCancellation)
        session->setNoiseCancellationState(*config->noiseCancellation);
    if (topology == signaling::Topology::DIRECT || clearStopped)
        m_transportStopped = false;
    if (topology == signaling::Topology::DIRECT) {
        for (const auto& [key, peer] : config->directPeers)
            session->createPeerOffer(peer.remoteCapabilities, WebRtcSdpOptions{peer.offerOptions.useP2PRelay}, key);
    }
    if (media.screencastEnabled.value_or(false)) {
        if (media.fastScreencast.value_or(false))
            setFastScreencastEnabled(true);
        else
            setScreencastEnabled(true);
    }
    return true;
}

std::shared_ptr<TransportRuntimeConfig> WebRTCClient::getRuntimeConfig() const
{
    std::shared_lock lock(m_lock);
    return m_runtimeConfig;
}

void WebRTCClient::requestPeerUpdate(const ParticipantKeyInternal& key, std::optional<std::int32_t> remoteCapabilities,
                                     WebRtcSdpOptions options)
{
    if (const auto session = getSession())
        session->createPeerOffer(remoteCapabilities, options, key);
}

void WebRTCClient::setPeerOffer(const ParticipantKeyInternal& key, std::string sdp, WebRtcSdpOptions options)
{
    if (const auto session = getSession())
        session->setPeerOffer(key, std::move(sdp), options);
}

void WebRTCClient::setPeerAnswer(const ParticipantKeyInternal& key, std::string sdp, WebRtcSdpOptions options)
{
    if (const auto session = getSession())
        session->setPeerAnswer(key, std::move(sdp), options);
}

void WebRTCClient::addPeerIceCandidate(std::unique_ptr<webrtc::IceCandidateInterface> candidate,
                                       const ParticipantKeyInternal& key)
{
    if (const auto session = getSession())
        session->addPeerIceCandidate(std::move(candidate), key);
}

void WebRTCClient::handleTransmittedData(const ParticipantKeyInternal& key, const signaling::TransmitDataPayload& data)
{
    if (data.sdp) {
        const WebRtcSdpOptions options{data.sdp->p2pRelay};
        if (data.sdp->type == "offer")
            setPeerOffer(key, data.sdp->sdp, options);
        else if (data.sdp->type == "answer")
            setPeerAnswer(key, data.sdp->sdp, options);
        else
            spdlog::error("On transmitted data from {}: unknown SDP type '{}'", toDescription(key), data.sdp->type);
    }
    if (data.candidate) {
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::IceCandidateInterface> candidate(
            webrtc::CreateIceCandidate(data.candidate->sdpMid, data.candidate->sdpMLineIndex, data.candidate->candidate, &error));
        if (candidate)
            addPeerIceCandidate(std::move(candidate), key);
        else
            spdlog::error("On transmitted ICE candidate from {}: {} at line '{}'", toDescription(key), error.description,
                          error.line);
    }
    if (data.candidatesRemoved) {
        std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> removed;
        for (const auto& item : *data.candidatesRemoved) {
            webrtc::SdpParseError error;
            std::unique_ptr<webrtc::IceCandidateInterface> candidate(
                webrtc::CreateIceCandidate(item.sdpMid, item.sdpMLineIndex, item.candidate, &error));
            if (candidate)
                removed.push_back(std::move(candidate));
            else
                spdlog::error("On removed ICE candidate from {}: {} at line '{}'", toDescription(key), error.description,
                              error.line);
        }
        removeIceCandidates(std::move(removed), key);
    }
}

bool WebRTCClient::runAsync(std::string name, ParticipantKeyInternal localKey,
                            const std::vector<api::dozova::IceServer>& iceServers,
                            std::unique_ptr<webrtc::TaskQueueFactory> factory, bool microphoneEnabled, bool cameraEnabled)
{
    const auto session = getSession();
    return session &&
        session->runAsync(std::move(name), std::move(localKey), iceServers, std::move(factory), microphoneEnabled, cameraEnabled);
}

void WebRTCClient::setMaster()
{
    if (const auto session = getSession())
        session->setMaster();
}

bool WebRTCClient::isMaster() const
{
    const auto session = getSession();
    return session && session->isMaster();
}

bool WebRTCClient::isRunning() const
{
    const auto session = getSession();
    return session && session->isRunning();
}

void WebRTCClient::resetTopology(signaling::Topology topology)
{
    if (const auto session = getSession())
        session->resetTopology(topology);
}

void WebRTCClient::resetPeer(PeerConnectionType type)
{
    if (const auto session = getSession()) {
        session->signalingThread()->PostTask([weak = std::weak_ptr(session), type] {
            if (const auto s = weak.lock())
                s->resetPeer(type);
        });
    }
}

void WebRTCClient::resetPeer(const ParticipantKeyInternal& key)
{
    if (const auto session = getSession()) {
        session->signalingThread()->PostTask([weak = std::weak_ptr(session), key] {
            if (const auto s = weak.lock())
                s->resetPeer(key);
        });
    }
}

void WebRTCClient::removeIceCandidates(std::vector<std::unique_ptr<webrtc::IceCandidateInterface>> candidates,
                                       const ParticipantKeyInternal& key)
{
    if (const auto session = getSession())
        session->removeIceCandidates(std::move(candidates), key);
}

void WebRTCClient::setNoiseCancellationState(NoiseCancellationState state)
{
    if (const auto session = getSession())
        session->setNoiseCancellationState(state);
}

void WebRTCClient::sendCameraFrame(const circles::Image& image)
{
    if (const auto session = getSession())
        session->sendCameraFrame(image);
}

void WebRTCClient::allocateConsumer(std::string description)
{
    if (m_transportStopped.load()) {
        spdlog::debug("Filter out allocate-consumer command");
        return;
    }
    if (const auto session = getSession())
        session->sendAllocateConsumer(std::move(description));
}

void WebRTCClient::setProducerOffer(std::string sdp, std::optional<std::string> sessionId)
{
    if (const auto session = getSession())
        session->setProducerOffer(std::move(sdp), std::move(sessionId));
}

void WebRTCClient::createConsumerOffer()
{
    if (const auto session = getSession())
        session->createConsumerOffer();
}

void WebRTCClient::setConsumerAnswer(std::string sdp)
{
    if (const auto session = getSession())
        session->setConsumerAnswer(std::move(sdp));
}

void WebRTCClient::setMicrophoneEnabled(bool enabled)
{
    if (const auto session = getSession())
        session->setMicrophoneEnabledAsync(enabled);
    else
        m_events.microphoneStateChanged(enabled);
}

void WebRTCClient::setCameraEnabled(bool enabled)
{
    if (const auto session = getSession())
        session->setCameraEnabledAsync(enabled);
    else
        m_events.cameraStateChanged(enabled);
}

void WebRTCClient::setScreencastEnabled(bool enabled)
{
    // The session has no screencast source yet; only the state without a session is published.
    if (!getSession())
        m_events.screencastStateChanged(enabled, false);
}

void WebRTCClient::setFastScreencastEnabled(bool enabled)
{
    if (!getSession())
        m_events.screencastStateChanged(enabled, true);
}

boost::future<void> WebRTCClient::sendCommand(std::string data, std::string description)
{
    if (const auto session = getSession())
        return session->sendCommand(std::move(data), std::move(description));
    boost::promise<void> promise;
    promise.set_value();
    return promise.get_future();
}

template <class Callback>
void WebRTCClient::store(Callback& member, Callback callback)
{
    std::unique_lock lock(m_lock);
    const auto session = m_session.load();
    CALLS_ASSERT(session);
    member = callback;
    if (session)
        session->subscribe(std::move(callback));
}

void WebRTCClient::subscribe(VideoFrameCallbackInternal callback) { store(m_videoFrameCallback, std::move(callback)); }
void WebRTCClient::subscribe(VideoStreamSizeCallbackInternal callback) { store(m_videoStreamSizeCallback, std::move(callback)); }
void WebRTCClient::subscribe(AudioLevelCallbackInternal callback) { store(m_audioLevelCallback, std::move(callback)); }
void WebRTCClient::subscribe(SubtitlesFrameCallbackInternal callback) { store(m_subtitlesFrameCallback, std::move(callback)); }

} // namespace calls::transport
