// The DIRECT topology of the session: per-participant SDP negotiation, the queue of remote ICE
// candidates, the peer observer with its time-outs, and the commands that carry all of it.

#include "core/signaling/message_dispatcher.h"
#include "core/transport/connection_timeout.h"
#include "core/transport/ice_candidate_text.h"
#include "core/transport/noop_observers.h"
#include "core/transport/rtp_first_packet_observer.h"
#include "core/transport/sdp_munging.h"
#include "core/transport/webrtc_session.h"
#include "peer_observers.h"
#include "session_tasks.h"

#include <api/units/time_delta.h>
#include <spdlog/spdlog.h>

namespace calls::transport {

namespace {

// What every SDP step observer holds: whose step it is, the session weakly and the log prefix.
struct StepObserverBase {
    StepObserverBase(ParticipantKeyInternal participant, std::weak_ptr<WebRTCSession> session, std::string prefix)
        : m_participantKey(std::move(participant))
        , m_participantDescription(toDescription(m_participantKey))
        , m_session(std::move(session))
        , m_logPrefix(std::move(prefix))
    {
    }

    void logFailure(const webrtc::RTCError& error) const { spdlog::error("On {}: {}", m_logPrefix, error.message()); }

    ParticipantKeyInternal m_participantKey;
    std::string m_participantDescription;
    std::weak_ptr<WebRTCSession> m_session;
    std::string m_logPrefix;
};

// The description `desc` goes to the session when it still runs; otherwise it is released here.
void deliverCreated(const StepObserverBase& base, webrtc::SessionDescriptionInterface* desc, bool offer,
                    std::optional<bool> offerRelay)
{
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
    const auto session = base.m_session.lock();
    if (!session || !session->isStarted())
        return;
    spdlog::info("{} done", base.m_logPrefix);
    session->onCreatedPeerDescription(base.m_participantKey, owned.release(), offer, offerRelay);
}

class CreatePeerOfferObserver final : public NoopCreateSessionDescriptionObserver, public StepObserverBase {
public:
    CreatePeerOfferObserver(ParticipantKeyInternal participant, std::weak_ptr<WebRTCSession> session, std::string prefix,
                            WebRtcSdpOptions options)
        : StepObserverBase(std::move(participant), std::move(session), std::move(prefix))
        , m_sdpOptions(options)
    {
    }
    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override
    {
        deliverCreated(*this, desc, true, m_sdpOptions.useP2PRelay);
    }
    void OnFailure(webrtc::RTCError error) override { logFailure(error); }

private:
    WebRtcSdpOptions m_sdpOptions;
};

class CreatePeerAnswerObserver final : public NoopCreateSessionDescriptionObserver, public StepObserverBase {
public:
    using StepObserverBase::StepObserverBase;
    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override { deliverCreated(*this, desc, false, std::nullopt); }
    void OnFailure(webrtc::RTCError error) override { logFailure(error); }
};

class SetLocalPeerOfferObserver final : public NoopSetSessionDescriptionObserver, public StepObserverBase {
public:
    using StepObserverBase::StepObserverBase;
    void OnSuccess() override { spdlog::info("{} done", m_logPrefix); }
    void OnFailure(webrtc::RTCError error) override { logFailure(error); }
};

class SetLocalPeerAnswerObserver final : public NoopSetSessionDescriptionObserver, public StepObserverBase {
public:
    using StepObserverBase::StepObserverBase;
    void OnSuccess() override
    {
        const auto session = m_session.lock();
        if (!session || !session->isStarted())
            return;
        spdlog::info("{} done", m_logPrefix);
        session->onLocalPeerAnswerSet(m_participantKey);
    }
    void OnFailure(webrtc::RTCError error) override { logFailure(error); }
};

class SetRemotePeerDescriptionObserver final : public NoopSetRemoteDescriptionObserver, public StepObserverBase {
public:
    SetRemotePeerDescriptionObserver(ParticipantKeyInternal participant, std::weak_ptr<WebRTCSession> session, std::string prefix,
                                     bool offer)
        : StepObserverBase(std::move(participant), std::move(session), std::move(prefix))
        , m_offer(offer)
    {
    }
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override
    {
        const auto session = m_session.lock();
        if (!session)
            return;
        if (!error.ok()) {
            logFailure(error);
            return;
        }
        spdlog::info("{} done", m_logPrefix);
        session->onRemotePeerDescriptionSet(m_participantKey, m_offer);
    }

private:
    bool m_offer;
};

bool stableWith(webrtc::PeerConnectionInterface& peer, bool local, bool remote)
{
    return peer.signaling_state() == webrtc::PeerConnectionInterface::kStable && (!local || peer.current_local_description()) &&
        (!remote || peer.current_remote_description());
}

std::string_view stateText(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    using S = webrtc::PeerConnectionInterface::PeerConnectionState;
    switch (state) {
    case S::kNew:
        return "new";
    case S::kConnecting:
        return "connecting";
    case S::kConnected:
        return "connected";
    case S::kDisconnected:
        return "disconnected";
    case S::kFailed:
        return "failed";
    case S::kClosed:
        return "closed";
    }
    return "";
}

signaling::JsonValue sdpPayload(std::string text, std::string_view type, std::optional<bool> relay)
{
    signaling::JsonObject sdp{{"sdp", std::move(text)}, {"type", std::string(type)}};
    if (relay)
        sdp.emplace("p2pRelay", *relay);
    return signaling::JsonObject{{"sdp", std::move(sdp)}};
}

} // namespace

// Watches one direct peer: sends its candidates, attaches its remote tracks, and supervises it with
// the connection and ICE time-outs.
class DirectPeerConnectionObserver final : public NoopPeerConnectionObserver {
public:
    DirectPeerConnectionObserver(std::weak_ptr<WebRTCSession> session, ParticipantKeyInternal participant)
        : m_participantKey(std::move(participant))
        , m_participantDescription(toDescription(m_participantKey))
        , m_session(std::move(session))
        , m_firstPacket(std::make_shared<RtpFirstPacketObserver>(m_session, this))
    {
    }

    ~DirectPeerConnectionObserver() override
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

    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) override
    {
        const auto session = m_session.lock();
        if (!session)
            return;
        // Media arriving counts as a connection, whatever ICE says.
        if (receiver) {
            receiver->SetObserver(m_firstPacket.get());
            m_observedReceivers.push_back(receiver);
        }
        session->onRemoteTrack(PeerConnectionType::UNKNOWN, m_participantKey, std::move(receiver), streams);
    }

    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override
    {
        const auto session = m_session.lock();
        if (!session || !candidate)
            return;
        session->onLocalIceCandidate(PeerConnectionType::UNKNOWN, m_participantKey, *candidate);
        std::string text;
        candidate->ToString(&text);
        signaling::JsonObject body{
            {"candidate", std::move(text)}, {"sdpMid", candidate->sdp_mid()}, {"sdpMLineIndex", candidate->sdp_mline_index()}};
        session->sendTransmitData(m_participantKey, signaling::JsonObject{{"candidate", std::move(body)}});
    }

    void OnIceCandidatesRemoved(const std::vector<cricket::Candidate>& candidates) override
    {
        const auto session = m_session.lock();
        if (!session)
            return;
        signaling::JsonArray removed;
        for (const auto& candidate : candidates) {
            const auto text = serializeCandidate(candidate);
            if (!text) {
                spdlog::error("On processing removed ICE candidate for {} PeerConnection: unable to create RFC-compartible "
                              "string representaion",
                              m_participantDescription);
                continue;
            }
            removed.push_back(
                signaling::JsonObject{{"candidate", *text}, {"sdpMid", candidate.transport_name()}, {"sdpMLineIndex", 0}});
        }
        session->sendTransmitData(m_participantKey, signaling::JsonObject{{"candidates-removed", std::move(removed)}});
    }

    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override
    {
        using S = webrtc::PeerConnectionInterface::PeerConnectionState;
        auto session = m_session.lock();
        if (!session)
            return;
        const auto text = stateText(state);
        spdlog::debug("State of {} PeerConnection is changing to {}", m_participantDescription, text);
        session->topologyController().onDirectPeerConnectionChange(state, m_participantKey);
        m_firstPacket->setConnectionState(state);
        switch (state) {
        case S::kNew:
        case S::kClosed:
            spdlog::info("State of {} PeerConnection changed to {}", m_participantDescription, text);
            break;
        case S::kConnecting:
            ensureConnectionTimeout(session);
            ensureIceConnectionTimeout(session);
            spdlog::info("State of {} PeerConnection changed to {}; timeout in {}", m_participantDescription, text,
                         formatTimeoutRemaining(m_connectionTimeout));
            break;
        case S::kConnected:
            m_iceConnectionTimeout.reset();
            m_connectionTimeout.reset();
            m_wasConnected = true;
            spdlog::info("State of {} PeerConnection changed to {}", m_participantDescription, text);
            m_reconnecting = false;
            session->notifyOfPeersReconnecting();
            break;
        case S::kDisconnected:
            spdlog::warn("State of {} PeerConnection changed to {}; waiting for ICE state change", m_participantDescription,
                         text);
            break;
        case S::kFailed:
            onFailed(session);
            break;
        }
    }

private:
    bool timeoutsEnabled(const WebRTCSession& session) const
    {
        return session.transportSettings().defaultPeerConnectionTimeoutMs > 0;
    }

    void onFailed(std::shared_ptr<WebRTCSession>& session)
    {
        m_iceConnectionTimeout.reset();
        ensureConnectionTimeout(session);
        auto& topology = session->topologyController();
        if (!topology.isDirectDesired())
            return;
        if (m_wasConnected) {
            m_wasConnected = false;
            topology.setDirectPeerState(TopologyState::CONNECTING, m_participantKey, false);
            ensureIceConnectionTimeout(session);
            if (session->isMaster()) {
                spdlog::warn(
                    "State of {} PeerConnection changed to {}; reconnecting via ICE restart in local offer; timeout in {}",
                    m_participantDescription, "failed", formatTimeoutRemaining(m_connectionTimeout));
                session->doCreatePeerOffer(m_participantKey, WebRtcSdpOfferOptions{std::nullopt, true});
            } else {
                spdlog::warn("State of {} PeerConnection changed to {}; waiting for reconnect via ICE restart in remote offer; "
                             "timeout in {}",
                             m_participantDescription, "failed", formatTimeoutRemaining(m_connectionTimeout));
            }
        } else {
            spdlog::warn("State of {} PeerConnection changed to {}; requesting a topology switch; timeout in {}",
                         m_participantDescription, "failed", formatTimeoutRemaining(m_connectionTimeout));
            session->sendSwitchTopologyToServer();
        }
        m_reconnecting = true;
        session->notifyOfPeersReconnecting();
    }

    void ensureConnectionTimeout(std::shared_ptr<WebRTCSession>& session)
    {
        if (m_connectionTimeout || !timeoutsEnabled(*session))
            return;
        const auto timeout = std::chrono::milliseconds(session->getPeerConnectionTimeout());
        m_connectionTimeout = std::make_shared<ConnectionTimeoutToken>(timeout);
        session->signalingThread()->PostDelayedTask(
            [weakSession = m_session, token = std::weak_ptr<ConnectionTimeoutToken>(m_connectionTimeout),
             participant = m_participantKey, description = m_participantDescription] {
                const auto session = weakSession.lock();
                if (!session || token.expired())
                    return;
                spdlog::error("{} PeerConnection timeout", description);
                session->topologyController().setDirectPeerState(TopologyState::TIMED_OUT, participant, true);
            },
            webrtc::TimeDelta::Millis(timeout.count()));
    }

    void ensureIceConnectionTimeout(std::shared_ptr<WebRTCSession>& session)
    {
        if (!timeoutsEnabled(*session))
            return;
        m_iceConnectionTimeout = std::make_shared<ICEConnectionTimeoutToken>();
        const auto left = m_connectionTimeout ? timeoutRemainingMs(*m_connectionTimeout) : session->getPeerConnectionTimeout();
        session->signalingThread()->PostDelayedTask(
            [this, weakSession = m_session, token = std::weak_ptr<ICEConnectionTimeoutToken>(m_iceConnectionTimeout)] {
                auto session = weakSession.lock();
                // The token lives in this observer: while it does, so does the observer.
                if (!session || token.expired())
                    return;
                ensureConnectionTimeout(session);
                spdlog::warn("State of {} PeerConnection has not changed to {}; requesting a topology switch; timeout in {}",
                             m_participantDescription, "connecting", formatTimeoutRemaining(m_connectionTimeout));
                session->sendSwitchTopologyToServer();
            },
            webrtc::TimeDelta::Millis(left / 2));
    }

    ParticipantKeyInternal m_participantKey;
    std::string m_participantDescription;
    std::weak_ptr<WebRTCSession> m_session;
    std::shared_ptr<RtpFirstPacketObserver> m_firstPacket;
    std::vector<rtc::scoped_refptr<webrtc::RtpReceiverInterface>> m_observedReceivers;
    std::shared_ptr<ICEConnectionTimeoutToken> m_iceConnectionTimeout;
    std::shared_ptr<ConnectionTimeoutToken> m_connectionTimeout;
    bool m_wasConnected = false;
    bool m_reconnecting = false;
};

std::unique_ptr<webrtc::PeerConnectionObserver> makeDirectPeerObserver(std::weak_ptr<WebRTCSession> session,
                                                                       ParticipantKeyInternal participant)
{
    return std::make_unique<DirectPeerConnectionObserver>(std::move(session), std::move(participant));
}

bool isReconnectingDirectPeer(const webrtc::PeerConnectionObserver* observer)
{
    const auto* direct = dynamic_cast<const DirectPeerConnectionObserver*>(observer);
    return direct && direct->reconnecting();
}

// Entries from other threads.

void WebRTCSession::createPeerOffer(std::optional<std::int32_t> remoteCapabilities, WebRtcSdpOptions options,
                                    ParticipantKeyInternal key)
{
    postToSignaling([remoteCapabilities, options, key](WebRTCSession& self) {
        if (remoteCapabilities)
            self.providePeerImpl(key).remoteCapabilities = remoteCapabilities;
        if (self.m_transportMaster)
            self.doCreatePeerOffer(key, WebRtcSdpOfferOptions{options.useP2PRelay, false});
        self.pruneDirectPeerImpl(key);
    });
}

void WebRTCSession::setPeerOffer(ParticipantKeyInternal key, std::string sdp, WebRtcSdpOptions options)
{
    postToSignaling([key, sdp = std::move(sdp), options](WebRTCSession& self) { self.doSetPeerOffer(key, sdp, options); });
}

void WebRTCSession::setPeerAnswer(ParticipantKeyInternal key, std::string sdp, WebRtcSdpOptions options)
{
    postToSignaling([key, sdp = std::move(sdp), options](WebRTCSession& self) { self.doSetPeerAnswer(key, sdp, options); });
}

void WebRTCSession::addPeerIceCandidate(std::unique_ptr<webrtc::IceCandidateInterface> candidate, ParticipantKeyInternal key)
{
    postToSignaling([candidate = std::move(candidate), key](WebRTCSession& self) mutable {
        if (!candidate)
            return;
        const auto found = self.m_directPeers.find(key);
        if (found != self.m_directPeers.end() && found->second && stableWith(*found->second, true, true))
            self.addICECandidate(key, std::move(candidate));
        else
            self.enqueueICECandidate(key, std::move(candidate));
    });
}

// The six steps.

void WebRTCSession::doCreatePeerOffer(const ParticipantKeyInternal& key, const WebRtcSdpOfferOptions& options)
{
    onSignalingThread("doCreatePeerOffer");
    const auto prefix = fmt::format("{} SDP Offer creation with {}", toDescription(key), toString(options));
    if (!checkTopology(signaling::Topology::DIRECT, prefix))
        return;
    const auto peer = providePeer(key, WebRtcSdpOptions{options.useP2PRelay});
    if (!peer)
        return;
    auto& record = providePeerImpl(key);
    record.lastOfferOptions = options;
    rtc::scoped_refptr<CreatePeerOfferObserver> observer(
        new CreatePeerOfferObserver(key, weak_from_this(), prefix, WebRtcSdpOptions{options.useP2PRelay}));
    record.createSdpObserver = observer;
    spdlog::info("{} enqueued", prefix);
    webrtc::PeerConnectionInterface::RTCOfferAnswerOptions offerOptions;
    offerOptions.ice_restart = options.iceRestart;
    peer->CreateOffer(observer.get(), offerOptions);
}

void WebRTCSession::onCreatedPeerDescription(const ParticipantKeyInternal& key, webrtc::SessionDescriptionInterface* description,
                                             bool offer, std::optional<bool> offerRelay)
{
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
    spdlog::info("{}, munge SDP to add audio nack", offer ? "CreatePeerOfferObserver" : "CreatePeerAnswerObserver");
    mungeSdpAddAudioNack(*owned);
    mungeSdpPreferRed(*owned, m_transport.opus.useRed);
    mungeSdpOpusParameters(*owned, m_transport.opus);
    std::string text;
    owned->ToString(&text);
    const auto relay = offer ? offerRelay : std::optional<bool>(providePeerImpl(key).createdWithP2PRelay);
    sendTransmitData(key, sdpPayload(std::move(text), offer ? "offer" : "answer", relay));
    if (offer)
        doSetCreatedPeerOffer(key, owned.release());
    else
        doSetCreatedPeerAnswer(key, owned.release());
}

namespace {

// The start of a step on an existing connection: the topology check, then the connection.
WebRTCSession::PeerConnectionPtr existingPeerFor(WebRTCSession& session, const ParticipantKeyInternal& key,
                                                 const std::string& prefix)
{
    if (!session.checkTopology(signaling::Topology::DIRECT, prefix))
        return nullptr;
    return session.providePeer(key, std::nullopt);
}

template <class Observer>
void setLocalPeerDescription(WebRTCSession& session, const ParticipantKeyInternal& key,
                             std::unique_ptr<webrtc::SessionDescriptionInterface> description, const std::string& prefix)
{
    const auto peer = existingPeerFor(session, key, prefix);
    if (!peer)
        return;
    auto& record = session.providePeerImpl(key);
    auto* observer = provideSlotObserver<Observer>(record.setLocalSdpObserver, key, session.weak_from_this(), prefix);
    spdlog::info("{} enqueued", prefix);
    peer->SetLocalDescription(observer, description.release());
}

void setRemotePeerDescription(WebRTCSession& session, const ParticipantKeyInternal& key,
                              const WebRTCSession::PeerConnectionPtr& peer,
                              std::unique_ptr<webrtc::SessionDescriptionInterface> description, const std::string& prefix,
                              bool offer)
{
    auto& record = session.providePeerImpl(key);
    auto* observer = provideSlotObserver<SetRemotePeerDescriptionObserver>(record.setRemoteSdpObserver, key,
                                                                           session.weak_from_this(), prefix, offer);
    spdlog::info("{} enqueued", prefix);
    peer->SetRemoteDescription(std::move(description),
                               rtc::scoped_refptr<webrtc::SetRemoteDescriptionObserverInterface>(observer));
}

// A received offer or answer, parsed and rewritten; null, with the error logged, when it does not parse.
std::unique_ptr<webrtc::SessionDescriptionInterface>
parseRemotePeerDescription(const ParticipantKeyInternal& key, const std::string& sdp, bool offer,
                           const std::vector<webrtc::SdpVideoFormat>& formats)
{
    if (offer)
        spdlog::info("Parsing {} SDP Offer", toDescription(key));
    else
        spdlog::info("Parsing SDP Answer");
    webrtc::SdpParseError error;
    auto description = webrtc::CreateSessionDescription(offer ? webrtc::SdpType::kOffer : webrtc::SdpType::kAnswer, sdp, &error);
    if (!description) {
        spdlog::error("On {} SDP {} parse: {} at line '{}'", toDescription(key), offer ? "Offer" : "Answer", error.description,
                      error.line);
        return nullptr;
    }
    mungeRemoteDescription(*description, formats);
    return description;
}

} // namespace

void WebRTCSession::doSetCreatedPeerOffer(const ParticipantKeyInternal& key, webrtc::SessionDescriptionInterface* description)
{
    onSignalingThread("doSetCreatedPeerOffer");
    setLocalPeerDescription<SetLocalPeerOfferObserver>(*this, key,
                                                       std::unique_ptr<webrtc::SessionDescriptionInterface>(description),
                                                       fmt::format("{} SDP Offer local setup", toDescription(key)));
}

void WebRTCSession::doSetCreatedPeerAnswer(const ParticipantKeyInternal& key, webrtc::SessionDescriptionInterface* description)
{
    onSignalingThread("doSetCreatedPeerAnswer");
    setLocalPeerDescription<SetLocalPeerAnswerObserver>(*this, key,
                                                        std::unique_ptr<webrtc::SessionDescriptionInterface>(description),
                                                        fmt::format("{} SDP Answer local setup", toDescription(key)));
}

void WebRTCSession::doSetPeerOffer(const ParticipantKeyInternal& key, const std::string& sdp, const WebRtcSdpOptions& options)
{
    onSignalingThread("doSetPeerOffer");
    const auto prefix = fmt::format("{} SDP Offer remote setup with {}", toDescription(key), toString(options));
    if (!checkTopology(signaling::Topology::DIRECT, prefix))
        return;
    auto description = parseRemotePeerDescription(key, sdp, true, m_encoderFormats);
    if (!description)
        return;
    // The offer's relay mode decides the connection: one made with the other mode is made again.
    if (const auto peer = providePeer(key, options))
        setRemotePeerDescription(*this, key, peer, std::move(description), prefix, true);
}

void WebRTCSession::doCreatePeerAnswer(const ParticipantKeyInternal& key)
{
    onSignalingThread("doCreatePeerAnswer");
    const auto prefix = fmt::format("{} SDP Answer creation", toDescription(key));
    const auto peer = existingPeerFor(*this, key, prefix);
    if (!peer)
        return;
    auto& record = providePeerImpl(key);
    auto* observer = provideSlotObserver<CreatePeerAnswerObserver>(record.createSdpObserver, key, weak_from_this(), prefix);
    spdlog::info("{} enqueued", prefix);
    peer->CreateAnswer(observer, webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

void WebRTCSession::doSetPeerAnswer(const ParticipantKeyInternal& key, const std::string& sdp, const WebRtcSdpOptions& options)
{
    onSignalingThread("doSetPeerAnswer");
    const auto prefix = fmt::format("{} SDP Answer remote setup with {}", toDescription(key), toString(options));
    if (!checkTopology(signaling::Topology::DIRECT, prefix))
        return;
    auto description = parseRemotePeerDescription(key, sdp, false, m_encoderFormats);
    if (!description)
        return;
    // An answer never recreates the connection: a missing one is made with the relay off.
    const auto peer = providePeer(key, WebRtcSdpOptions{});
    if (!peer)
        return;
    if (options.useP2PRelay && *options.useP2PRelay != providePeerImpl(key).createdWithP2PRelay)
        spdlog::error("On {}: provided SDP options mismatch stored ones (internal or backend error)", prefix);
    setRemotePeerDescription(*this, key, peer, std::move(description), prefix, false);
}

void WebRTCSession::onRemotePeerDescriptionSet(const ParticipantKeyInternal& key, bool offer)
{
    if (offer) {
        doCreatePeerAnswer(key);
        return;
    }
    const auto found = m_directPeers.find(key);
    if (found == m_directPeers.end() || !found->second)
        return;
    if (stableWith(*found->second, true, false))
        dequeueICECandidates(key);
}

void WebRTCSession::onLocalPeerAnswerSet(const ParticipantKeyInternal& key)
{
    const auto found = m_directPeers.find(key);
    if (found == m_directPeers.end() || !found->second)
        return;
    if (stableWith(*found->second, false, true))
        dequeueICECandidates(key);
}

// Remote candidates.

void WebRTCSession::addICECandidate(const ParticipantKeyInternal& key, std::unique_ptr<webrtc::IceCandidateInterface> candidate)
{
    onSignalingThread("addICECandidate");
    const auto found = m_directPeers.find(key);
    if (found == m_directPeers.end() || !found->second)
        return;
    auto prefix = fmt::format("{} ICE Candidate addition", toDescription(key));
    spdlog::info("{} enqueued", prefix);
    found->second->AddIceCandidate(std::move(candidate), [prefix = std::move(prefix)](webrtc::RTCError error) {
        if (!error.ok())
            spdlog::error("On {}: {}", prefix, error.message());
        else
            spdlog::info("{} done", prefix);
    });
}

void WebRTCSession::enqueueICECandidate(const ParticipantKeyInternal& key,
                                        std::unique_ptr<webrtc::IceCandidateInterface> candidate)
{
    onSignalingThread("enqueueICECandidate");
    spdlog::info("{} ICE Candidate addition deferred", toDescription(key));
    m_pendingIceCandidates[key].push_back(std::move(candidate));
}

void WebRTCSession::dequeueICECandidates(const ParticipantKeyInternal& key)
{
    onSignalingThread("dequeueICECandidates");
    spdlog::info("{} ICE Candidate addition re-initiated", toDescription(key));
    // Only this participant's queue: the others still wait for their own negotiation.
    auto queued = std::move(m_pendingIceCandidates[key]);
    m_pendingIceCandidates.erase(key);
    for (auto& candidate : queued)
        addICECandidate(key, std::move(candidate));
}

// Outward.

void WebRTCSession::notifyOfPeersReconnecting() const
{
    onSignalingThread("notifyOfPeersReconnecting");
    std::vector<ParticipantKeyInternal> reconnecting;
    for (const auto& [key, record] : m_directPeerImpls) {
        if (isReconnectingDirectPeer(record.observer.get()))
            reconnecting.push_back(key);
    }
    if (m_eventDispatcher)
        m_eventDispatcher->directTransportReconnect(std::move(reconnecting), m_directPeers.size());
}

void WebRTCSession::sendTransmitData(const ParticipantKeyInternal& key, signaling::JsonValue data) const
{
    if (!m_signalingDispatcher) {
        spdlog::warn("Sending transmit-data to {} failed: signaling not initialized", toDescription(key));
        return;
    }
    signaling::TransmitDataCommand command;
    command.participantId = key.id;
    command.participantType = key.type;
    if (key.deviceIdx != 0)
        command.deviceIdx = key.deviceIdx;
    command.data = std::move(data);
    (void)m_signalingDispatcher->sendAsync(std::move(command));
}

void WebRTCSession::sendSwitchTopologyToServer() const
{
    if (!m_signalingDispatcher) {
        spdlog::warn("Sending switch-topology failed: signaling not initialized");
        return;
    }
    signaling::SwitchTopologyCommand command;
    command.topology = signaling::Topology::SERVER;
    command.force = false;
    (void)m_signalingDispatcher->sendAsync(std::move(command));
}

// The topology observers: closing the other topology once the desired one connects, and the events.

namespace {

class TopologyObserver final : public TopologyStateObserver {
public:
    TopologyObserver(std::weak_ptr<WebRTCSession> session, signaling::Topology topology)
        : m_session(std::move(session))
        , m_topology(topology)
    {
    }

    void onStateChanged(TopologyState state, bool isDesired) override
    {
        const auto session = m_session.lock();
        if (!session)
            return;
        const bool direct = m_topology == signaling::Topology::DIRECT;
        if (state == TopologyState::CONNECTED && isDesired) {
            spdlog::info("Desired {} topology is connected", topologyText(m_topology));
            if (direct) {
                session->resetPeer(PeerConnectionType::CONSUMER);
                session->resetPeer(PeerConnectionType::PRODUCER);
            } else {
                session->doResetDirectPeers();
            }
        }
        if (auto* events = session->eventDispatcher()) {
            if (direct)
                events->directTransportConnectionStateChanged(state, isDesired);
            else
                events->serverTransportConnectionStateChanged(state, isDesired);
        }
    }

    void onDesiredChanged(bool isDesired) override
    {
        if (!isDesired)
            return;
        const auto session = m_session.lock();
        if (!session)
            return;
        if (auto* events = session->eventDispatcher())
            events->targetTopologyChanged(m_topology);
    }

private:
    std::weak_ptr<WebRTCSession> m_session;
    signaling::Topology m_topology;
};

} // namespace

void WebRTCSession::createLocalSources()
{
    m_topologyController.addObserver(signaling::Topology::DIRECT,
                                     std::make_unique<TopologyObserver>(weak_from_this(), signaling::Topology::DIRECT));
    m_topologyController.addObserver(signaling::Topology::SERVER,
                                     std::make_unique<TopologyObserver>(weak_from_this(), signaling::Topology::SERVER));
}

void WebRTCSession::doResetDirectPeers()
{
    onSignalingThread("doResetDirectPeers");
    if (m_directPeers.empty())
        return;
    spdlog::info("Closing all DIRECT PeerConnections");
    const bool started = m_started.exchange(false);
    for (auto& [key, peer] : m_directPeers)
        closePeer(peer, toDescription(key));
    m_directPeers.clear();
    m_directPeerImpls.clear();
    m_pendingIceCandidates.clear();
    m_topologyController.resetDirectPeer();
    m_started = started;
}

} // namespace calls::transport
