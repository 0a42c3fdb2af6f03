#pragma once

// The peer connection observer of one direct peer (defined with the direct negotiation).

#include "core/types/participant_key.h"

#include <api/peer_connection_interface.h>

#include <memory>

namespace calls::transport {

class WebRTCSession;

std::unique_ptr<webrtc::PeerConnectionObserver> makeDirectPeerObserver(std::weak_ptr<WebRTCSession> session,
                                                                       ParticipantKeyInternal participant);
// True for a direct peer observer whose peer is reconnecting after a failure.
bool isReconnectingDirectPeer(const webrtc::PeerConnectionObserver* observer);

} // namespace calls::transport
