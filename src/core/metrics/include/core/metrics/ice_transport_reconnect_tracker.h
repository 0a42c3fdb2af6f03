#pragma once

// Turns a loss of a call's ICE transport and its recovery into IceTransportReconnectStats events
// (2 lost, 1 connected again). Used on the WebRTC session's signaling thread only; no lock.

#include "core/events/calls_event_dispatcher.h"

#include <api/peer_connection_interface.h>

namespace calls::transport {

class IceTransportReconnectTracker {
public:
    explicit IceTransportReconnectTracker(EventDispatcher& dispatcher);

    void onIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state);

    // Ignores state changes while it lives (a peer connection replaced in place); tracking resumes
    // when it ends, with the reconnecting flag it had.
    class Suspension {
    public:
        explicit Suspension(IceTransportReconnectTracker& tracker);
        ~Suspension();
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        IceTransportReconnectTracker& m_tracker;
    };

private:
    EventDispatcher& m_dispatcher;
    bool m_enabled = true;
    bool m_reconnecting = false;
};

} // namespace calls::transport
