#pragma once

// The peer connection observers of the direct peers and of the producer and consumer (each defined
// with its topology's negotiation).

#include "core/transport/webrtc_types.h"
#include "core/types/participant_key.h"

#include <api/peer_connection_interface.h>

#include <memory>

namespace calls::transport {

class WebRTCSession;

std::unique_ptr<webrtc::PeerConnectionObserver> makeDirectPeerObserver(std::weak_ptr<WebRTCSession> session,
                                                                       ParticipantKeyInternal participant);
// True for a direct peer observer whose peer is reconnecting after a failure.
bool isReconnectingDirectPeer(const webrtc::PeerConnectionObserver* observer);

std::unique_ptr<webrtc::PeerConnectionObserver> makeServerPeerObserver(std::weak_ptr<WebRTCSession> session,
                                                                       PeerConnectionType type);
// True for a server peer observer whose peer failed and is reconnecting.
bool isReconnectingServerPeer(const webrtc::PeerConnectionObserver* observer);

} // namespace calls::transport
