// The SERVER topology of the session: the producer answers the media server's offer, the consumer
// offers to it, and both connections are supervised with a connection time-out and reconnects.

#include "core/signaling/media_capabilities.h"
#include "core/signaling/message_dispatcher.h"
#include "core/transport/connection_timeout.h"
#include "core/transport/noop_observers.h"
#include "core/transport/rtp_first_packet_observer.h"
#include "core/transport/sdp_munging.h"
#include "core/transport/webrtc_session.h"
#include "peer_observers.h"
#include "session_tasks.h"

#include <api/units/time_delta.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <regex>
#include <set>

namespace calls::transport {

std::vector<std::string> extractSsrcs(const std::string& sdp)
{
    static const std::regex line(R"(a=ssrc:(\d+) [^\r\n]*\r)");
    std::set<std::string> distinct;
    for (auto it = std::sregex_iterator(sdp.begin(), sdp.end(), line); it != std::sregex_iterator(); ++it)
        distinct.insert((*it)[1].str());
    return {distinct.begin(), distinct.end()};
}

namespace {

std::string_view stateText(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    const auto text = webrtc::PeerConnectionInterface::AsString(state);
    return {text.data(), text.size()};
}

// Logs the outcome of one server SDP step; `next` runs on success with the locked session.
template <class Base>
class ServerStepObserver : public Base {
public:
    ServerStepObserver(std::weak_ptr<WebRTCSession> session, std::string step)
        : m_session(std::move(session))
        , m_step(std::move(step))
    {
    }

protected:
    void failed(const webrtc::RTCError& error) const { spdlog::error("On {}: {}", m_step, error.message()); }
    void done() const { spdlog::info("{} done", m_step); }

    std::weak_ptr<WebRTCSession> m_session;
    std::string m_step;
};

class SetProducerOfferObserver final : public ServerStepObserver<NoopSetRemoteDescriptionObserver> {
public:
    SetProducerOfferObserver(std::weak_ptr<WebRTCSession> session, std::vector<std::string> ssrcs)
        : ServerStepObserver(std::move(session), "Producer SDP Offer remote setup")
        , m_ssrcs(std::move(ssrcs))
    {
    }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override
    {
        const auto session = m_session.lock();
        if (!session)
            return;
        if (!error.ok()) {
            failed(error);
            return;
        }
        done();
        session->doCreateProducerAnswer(std::move(m_ssrcs));
    }

private:
    std::vector<std::string> m_ssrcs;
};

class CreateProducerAnswerObserver final : public ServerStepObserver<NoopCreateSessionDescriptionObserver> {
public:
    explicit CreateProducerAnswerObserver(std::weak_ptr<WebRTCSession> session)
        : ServerStepObserver(std::move(session), "Producer SDP Answer creation")
    {
    }
    // The members of the latest answer request; an earlier answer still in flight takes them too.
    std::vector<std::string> ssrcs;
    std::optional<std::string> sessionId;

    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override
    {
        std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
        const auto session = m_session.lock();
        if (!session || !session->isStarted())
            return;
        done();
        session->onCreatedProducerAnswer(owned.release(), ssrcs, sessionId);
    }
    void OnFailure(webrtc::RTCError error) override { failed(error); }
};

class SetLocalServerDescriptionObserver final : public ServerStepObserver<NoopSetSessionDescriptionObserver> {
public:
    using ServerStepObserver::ServerStepObserver;
    void OnSuccess() override { done(); }
    void OnFailure(webrtc::RTCError error) override { failed(error); }
};

class CreateConsumerOfferObserver final : public ServerStepObserver<NoopCreateSessionDescriptionObserver> {
public:
    explicit CreateConsumerOfferObserver(std::weak_ptr<WebRTCSession> session)
        : ServerStepObserver(std::move(session), "Consumer SDP Offer creation")
    {
    }
    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override
    {
        std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
        const auto session = m_session.lock();
        if (!session || !session->isStarted())
            return;
        done();
        session->onCreatedConsumerOffer(owned.release());
    }
    void OnFailure(webrtc::RTCError error) override { failed(error); }
};

class SetConsumerAnswerObserver final : public ServerStepObserver<NoopSetRemoteDescriptionObserver> {
public:
    explicit SetConsumerAnswerObserver(std::weak_ptr<WebRTCSession> session)
        : ServerStepObserver(std::move(session), "Consumer SDP Answer remote setup")
    {
    }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override
    {
        if (!error.ok())
            failed(error);
        else
            done();
    }
};

std::unique_ptr<webrtc::SessionDescriptionInterface> parseServerDescription(const std::string& sdp, bool producer,
                                                                            const std::vector<webrtc::SdpVideoFormat>& formats)
{
    const std::string_view what = producer ? "producer SDP Offer" : "consumer SDP Answer";
    spdlog::info("Parsing {}", what);
    webrtc::SdpParseError error;
    auto description =
        webrtc::CreateSessionDescription(producer ? webrtc::SdpType::kOffer : webrtc::SdpType::kAnswer, sdp, &error);
    if (!description) {
        spdlog::error("On {} parse: {} at line '{}'", what, error.description, error.line);
        return nullptr;
    }
    mungeRemoteDescription(*description, formats);
    return description;
}

} // namespace

// The observer of the producer or the consumer connection.
class ServerPeerConnectionObserver final : public NoopPeerConnectionObserver {
public:
    ServerPeerConnectionObserver(std::weak_ptr<WebRTCSession> session, PeerConnectionType type)
        : m_session(std::move(session))
        , m_type(type)
        , m_firstPacket(std::make_shared<RtpFirstPacketObserver>(m_session, this))
    {
    }

    ~ServerPeerConnectionObserver() override
    {
        for (const auto& receiver : m_observedReceivers)
            receiver->SetObserver(nullptr);
    }

    bool reconnecting() const { return m_reconnecting && !m_session.expired(); }

    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override
    {
        if (const auto session = m_session.lock())
            session->processIceConnectionChange(state);
    }

    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        if (const auto session = m_session.lock(); session && candidate)
            session->onLocalIceCandidate(m_type, ParticipantKeyInternal(), *candidate);
    }

    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) override
    {
        // The consumer carries no remote track the session attaches.
        if (m_type != PeerConnectionType::PRODUCER)
            return;
        const auto session = m_session.lock();
        if (!session)
            return;
        if (receiver) {
            receiver->SetObserver(m_firstPacket.get());
            m_observedReceivers.push_back(receiver);
        }
        session->onRemoteTrack(m_type, ParticipantKeyInternal(), std::move(receiver), streams);
    }

    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        using S = webrtc::PeerConnectionInterface::PeerConnectionState;
        auto session = m_session.lock();
        if (!session)
            return;
        const auto name = toString(m_type);
        const auto text = stateText(state);
        spdlog::debug("State of {} PeerConnection is changing to {}", name, text);
        session->topologyController().onServerPeerConnectionChange(state, m_type);
        m_firstPacket->setConnectionState(state);
        switch (state) {
        case S::kConnecting:
            ensureConnectionTimeout(session);
            spdlog::info("State of {} PeerConnection changed to {}; timeout in {}", name, text,
                         formatTimeoutRemaining(m_connectionTimeout));
            break;
        case S::kConnected:
            m_connectionTimeout.reset();
            spdlog::info("State of {} PeerConnection changed to {}", name, text);
            m_reconnecting = false;
            session->notifyOfServerReconnecting();
            break;
        case S::kDisconnected:
            spdlog::warn("State of {} PeerConnection changed to {}; waiting for ICE state change", name, text);
            break;
        case S::kFailed:
            onFailed(session);
            break;
        default:
            spdlog::info("State of {} PeerConnection changed to {}", name, text);
            break;
        }
    }

private:
    void onFailed(std::shared_ptr<WebRTCSession>& session)
    {
        if (m_reconnecting)
            return;
        ensureConnectionTimeout(session);
        const bool realloc = session->features().enableRequestRealloc;
        spdlog::warn("State of {} PeerConnection changed to {}; {} a reconnect; timeout in {}", toString(m_type), "failed",
                     realloc ? "requesting" : "waiting for", formatTimeoutRemaining(m_connectionTimeout));
        auto& topology = session->topologyController();
        if (!topology.isServerDesired())
            return;
        m_reconnecting = true;
        topology.setServerPeerState(TopologyState::CONNECTING, m_type, false);
        session->notifyOfServerReconnecting();
        if (realloc)
            session->sendRequestRealloc(m_type);
    }

    void ensureConnectionTimeout(std::shared_ptr<WebRTCSession>& session)
    {
        if (m_connectionTimeout || session->transportSettings().defaultPeerConnectionTimeoutMs <= 0)
            return;
        const auto timeout = std::chrono::milliseconds(session->getPeerConnectionTimeout());
        m_connectionTimeout = std::make_shared<ConnectionTimeoutToken>(timeout);
        session->signalingThread()->PostDelayedTask(
            [weakSession = m_session, token = std::weak_ptr<ConnectionTimeoutToken>(m_connectionTimeout), type = m_type] {
                const auto session = weakSession.lock();
                if (!session || token.expired())
                    return;
                spdlog::error("{} PeerConnection timeout", toString(type));
                session->topologyController().setServerPeerState(TopologyState::TIMED_OUT, type, true);
            },
            webrtc::TimeDelta::Millis(timeout.count()));
    }

    std::weak_ptr<WebRTCSession> m_session;
    PeerConnectionType m_type;
    std::shared_ptr<RtpFirstPacketObserver> m_firstPacket;
    std::vector<rtc::scoped_refptr<webrtc::RtpReceiverInterface>> m_observedReceivers;
    std::shared_ptr<ConnectionTimeoutToken> m_connectionTimeout;
    bool m_reconnecting = false;
};

std::unique_ptr<webrtc::PeerConnectionObserver> makeServerPeerObserver(std::weak_ptr<WebRTCSession> session,
                                                                       PeerConnectionType type)
{
    return std::make_unique<ServerPeerConnectionObserver>(std::move(session), type);
}

bool isReconnectingServerPeer(const webrtc::PeerConnectionObserver* observer)
{
    const auto* server = dynamic_cast<const ServerPeerConnectionObserver*>(observer);
    return server && server->reconnecting();
}

// Entries from other threads: always posted, so the step runs after the caller's current task.

void WebRTCSession::setProducerOffer(std::string sdp, std::optional<std::string> sessionId)
{
    m_signalingThread->PostTask([weak = weak_from_this(), sdp = std::move(sdp), sessionId = std::move(sessionId)] {
        if (const auto self = weak.lock())
            self->postToSignaling([&](WebRTCSession& s) { s.doSetProducerOffer(sdp, sessionId); });
    });
}

void WebRTCSession::createConsumerOffer()
{
    m_signalingThread->PostTask([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->postToSignaling([](WebRTCSession& s) { s.doCreateConsumerOffer(); });
    });
}

void WebRTCSession::setConsumerAnswer(std::string sdp)
{
    m_signalingThread->PostTask([weak = weak_from_this(), sdp = std::move(sdp)] {
        if (const auto self = weak.lock())
            self->postToSignaling([&](WebRTCSession& s) { s.doSetConsumerAnswer(sdp); });
    });
}

void WebRTCSession::sendAllocateConsumer(std::string description) const
{
    if (!m_signalingDispatcher) {
        spdlog::warn("Sending allocate-consumer failed: signaling not initialized");
        return;
    }
    signaling::AllocateConsumerCommand command;
    command.description = std::move(description);
    FeatureConfig features;
    features.enableSimulcastSW = m_features.enableSimulcastSW;
    features.enableSimulcastHW = m_features.enableSimulcastHW;
    features.enableAudioShare = m_features.enableAudioShare;
    features.enableFastScreencastOverRtp = m_features.enableFastScreencastOverRtp;
    features.fastScreenShareQualityOnDemand = m_features.fastScreenShareQualityOnDemand;
    features.maxVideoTrackSlotCount = m_features.maxVideoTrackSlotCount;
    features.transparentAudioEnabled = m_features.transparentAudioEnabled;
    command.capabilities = signaling::makeMediaCapabilities(features, m_cameraSimulcastState.load() != SimulcastState::DISABLED);
    (void)m_signalingDispatcher->sendAsync(std::move(command));
}

void WebRTCSession::sendRequestRealloc(PeerConnectionType type) const
{
    if (!m_signalingDispatcher) {
        spdlog::warn("Sending request-realloc failed: signaling not initialized");
        return;
    }
    signaling::RequestReallocCommand command;
    command.target = static_cast<signaling::ReallocTarget>(type);
    (void)m_signalingDispatcher->sendAsync(std::move(command));
}

void WebRTCSession::notifyOfServerReconnecting() const
{
    onSignalingThread("notifyOfServerReconnecting");
    const bool reconnected = !isReconnectingServerPeer(m_consumerPeerImpl.observer.get()) &&
        !isReconnectingServerPeer(m_producerPeerImpl.observer.get());
    if (m_eventDispatcher)
        m_eventDispatcher->serverTransportReconnect(reconnected);
}

// The producer chain.

void WebRTCSession::doSetProducerOffer(const std::string& sdp, const std::optional<std::string>& sessionId)
{
    onSignalingThread("doSetProducerOffer");
    constexpr std::string_view step = "Producer SDP Offer remote setup";
    if (!checkTopology(signaling::Topology::SERVER, step))
        return;
    auto description = parseServerDescription(sdp, true, m_encoderFormats);
    if (!description)
        return;
    if (m_cameraSimulcastState.load() != SimulcastState::DISABLED) {
        // The camera's simulcast layers are not negotiated by this client: it sends one layer.
        spdlog::error("Simulcast configuration FAILED for camera, disabling");
        m_cameraSimulcastState = SimulcastState::DISABLED;
    }
    spdlog::info("Simulcast disabled for camera");
    const auto peer = providePeer(PeerConnectionType::PRODUCER, true, description->session_id());
    if (!peer)
        return;
    m_producerPeerImpl.sessionId = sessionId;
    rtc::scoped_refptr<SetProducerOfferObserver> observer(new SetProducerOfferObserver(weak_from_this(), extractSsrcs(sdp)));
    spdlog::info("{} enqueued", step);
    peer->SetRemoteDescription(std::move(description), observer);
}

void WebRTCSession::doCreateProducerAnswer(std::vector<std::string> ssrcs)
{
    onSignalingThread("doCreateProducerAnswer");
    constexpr std::string_view step = "Producer SDP Answer creation";
    if (!checkTopology(signaling::Topology::SERVER, step))
        return;
    auto* observer = provideSlotObserver<CreateProducerAnswerObserver>(m_producerPeerImpl.createSdpObserver, weak_from_this());
    observer->ssrcs = std::move(ssrcs);
    observer->sessionId = m_producerPeerImpl.sessionId;
    const auto peer = providePeer(PeerConnectionType::PRODUCER, false);
    if (!peer)
        return;
    spdlog::info("{} enqueued", step);
    peer->CreateAnswer(observer, webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

void WebRTCSession::onCreatedProducerAnswer(webrtc::SessionDescriptionInterface* description, std::vector<std::string> ssrcs,
                                            std::optional<std::string> sessionId)
{
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
    spdlog::info("CreateProducerAnswerObserver, munge SDP to add audio nack");
    mungeSdpAddAudioNack(*owned);
    mungeSdpOpusParameters(*owned, m_transport.opus);
    std::string text;
    owned->ToString(&text);
    if (m_signalingDispatcher) {
        signaling::AcceptProducerCommand command;
        command.description = std::move(text);
        command.ssrcs = std::move(ssrcs);
        command.sessionId = std::move(sessionId);
        (void)m_signalingDispatcher->sendAsync(std::move(command));
    } else {
        spdlog::warn("Sending accept-producer failed: signaling not initialized");
    }
    doSetCreatedProducerAnswer(owned.release());
}

namespace {

// Sets a created description as the local one of the producer or the consumer.
void setLocalServerDescription(WebRTCSession& session, PeerConnectionType type,
                               std::unique_ptr<webrtc::SessionDescriptionInterface> description, std::string_view step)
{
    if (!session.checkTopology(signaling::Topology::SERVER, step))
        return;
    auto* record = session.getPeerImpl(type);
    auto* observer = provideSlotObserver<SetLocalServerDescriptionObserver>(record->setLocalSdpObserver, session.weak_from_this(),
                                                                            std::string(step));
    const auto peer = session.providePeer(type, false);
    if (!peer)
        return;
    spdlog::info("{} enqueued", step);
    peer->SetLocalDescription(observer, description.release());
}

} // namespace

void WebRTCSession::doSetCreatedProducerAnswer(webrtc::SessionDescriptionInterface* description)
{
    onSignalingThread("doSetCreatedProducerAnswer");
    setLocalServerDescription(*this, PeerConnectionType::PRODUCER,
                              std::unique_ptr<webrtc::SessionDescriptionInterface>(description),
                              "Producer SDP Answer local setup");
}

// The consumer chain.

void WebRTCSession::doCreateConsumerOffer()
{
    onSignalingThread("doCreateConsumerOffer");
    constexpr std::string_view step = "Consumer SDP Offer creation";
    if (!checkTopology(signaling::Topology::SERVER, step))
        return;
    const auto peer = providePeer(PeerConnectionType::CONSUMER, true);
    if (!peer)
        return;
    auto* observer = provideSlotObserver<CreateConsumerOfferObserver>(m_consumerPeerImpl.createSdpObserver, weak_from_this());
    spdlog::info("{} enqueued", step);
    peer->CreateOffer(observer, webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

void WebRTCSession::onCreatedConsumerOffer(webrtc::SessionDescriptionInterface* description)
{
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
    spdlog::info("CreateConsumerOfferObserver, munge SDP to add audio nack");
    mungeSdpAddAudioNack(*owned);
    mungeSdpOpusParameters(*owned, m_transport.opus);
    std::string text;
    owned->ToString(&text);
    sendAllocateConsumer(std::move(text));
    doSetCreatedConsumerOffer(owned.release());
}

void WebRTCSession::doSetCreatedConsumerOffer(webrtc::SessionDescriptionInterface* description)
{
    onSignalingThread("doSetCreatedConsumerOffer");
    setLocalServerDescription(*this, PeerConnectionType::CONSUMER,
                              std::unique_ptr<webrtc::SessionDescriptionInterface>(description),
                              "Consumer SDP Offer local setup");
}

void WebRTCSession::doSetConsumerAnswer(const std::string& sdp)
{
    onSignalingThread("doSetConsumerAnswer");
    constexpr std::string_view step = "Consumer SDP Answer remote setup";
    if (!checkTopology(signaling::Topology::SERVER, step))
        return;
    auto description = parseServerDescription(sdp, false, m_encoderFormats);
    if (!description)
        return;
    auto* observer = provideSlotObserver<SetConsumerAnswerObserver>(m_consumerPeerImpl.setRemoteSdpObserver, weak_from_this());
    const auto peer = providePeer(PeerConnectionType::CONSUMER, false);
    if (!peer)
        return;
    spdlog::info("{} enqueued", step);
    peer->SetRemoteDescription(std::move(description),
                               rtc::scoped_refptr<webrtc::SetRemoteDescriptionObserverInterface>(observer));
}

} // namespace calls::transport
