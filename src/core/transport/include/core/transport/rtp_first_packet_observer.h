#pragma once

// Media arriving proves a connection: the first RTP packet of a receiver reports the peer
// connection connected to its observer, when it was not reported so yet. Signaling thread only.

#include <api/peer_connection_interface.h>
#include <api/rtp_receiver_interface.h>

#include <memory>

namespace calls::transport {

class RtpFirstPacketObserver final : public webrtc::RtpReceiverObserverInterface {
public:
    using State = webrtc::PeerConnectionInterface::PeerConnectionState;

    // `observer` owns this object; `owner` guards every call.
    RtpFirstPacketObserver(std::weak_ptr<const void> owner, webrtc::PeerConnectionObserver* observer);

    void setConnectionState(State state) { m_state = state; }
    void OnFirstPacketReceived(cricket::MediaType mediaType) override;

private:
    std::weak_ptr<const void> m_owner;
    webrtc::PeerConnectionObserver* m_observer;
    State m_state = State::kNew;
};

} // namespace calls::transport
