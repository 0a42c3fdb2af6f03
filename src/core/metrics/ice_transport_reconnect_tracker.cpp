#include "core/metrics/ice_transport_reconnect_tracker.h"

namespace calls::transport {

IceTransportReconnectTracker::IceTransportReconnectTracker(EventDispatcher& dispatcher)
    : m_dispatcher(dispatcher)
{
}

void IceTransportReconnectTracker::onIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state)
{
    if (!m_enabled) {
        return;
    }
    switch (state) {
    case webrtc::PeerConnectionInterface::kIceConnectionConnected:
        if (m_reconnecting) {
            m_dispatcher.publish<events::IceTransportReconnectStats>(events::IceTransportReconnectStats{1});
        }
        m_reconnecting = false;
        break;
    case webrtc::PeerConnectionInterface::kIceConnectionDisconnected:
        // Every disconnection counts, also one while already reconnecting.
        m_reconnecting = true;
        m_dispatcher.publish<events::IceTransportReconnectStats>(events::IceTransportReconnectStats{2});
        break;
    default:
        break;
    }
}

IceTransportReconnectTracker::Suspension::Suspension(IceTransportReconnectTracker& tracker)
    : m_tracker(tracker)
{
    m_tracker.m_enabled = false;
}

IceTransportReconnectTracker::Suspension::~Suspension() { m_tracker.m_enabled = true; }

} // namespace calls::transport
