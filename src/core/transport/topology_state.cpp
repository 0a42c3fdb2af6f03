#include "core/transport/topology_state.h"

#include <spdlog/spdlog.h>

namespace calls::transport {

namespace {

bool allowed(TopologyState from, TopologyState to)
{
    using S = TopologyState;
    switch (to) {
    case S::UNKNOWN:
    case S::FAILED:
        return true;
    case S::CONNECTING:
        return from == S::UNKNOWN || from == S::FAILED || from == S::TIMED_OUT;
    case S::CONNECTED:
        return from == S::CONNECTING;
    case S::DISCONNECTING:
        return from == S::CONNECTED;
    case S::TIMED_OUT:
        return from == S::CONNECTING || from == S::CONNECTED || from == S::DISCONNECTING;
    }
    return false;
}

TopologyState fromPeerState(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    using P = webrtc::PeerConnectionInterface::PeerConnectionState;
    switch (state) {
    case P::kConnecting:
        return TopologyState::CONNECTING;
    case P::kConnected:
        return TopologyState::CONNECTED;
    case P::kFailed:
        return TopologyState::FAILED;
    default:
        return TopologyState::UNKNOWN;
    }
}

} // namespace

bool TopologyStateMachine::switchState(TopologyState state, bool enforced)
{
    if (state == m_state)
        return true;
    if (!allowed(m_state, state)) {
        spdlog::warn("TopologyStateMachine : incorrect attempt to switch state from {} to {} (enforced={})", toString(m_state),
                     toString(state), enforced);
        if (!enforced)
            return false;
    }
    spdlog::info("TopologyStateMachine was switched from {} to {} for topology {}", toString(m_state), toString(state),
                 topologyText(m_topology));
    m_state = state;
    if (m_observer)
        m_observer->onStateChanged(state, m_desired);
    return true;
}

void TopologyStateMachine::setDesiredState(TopologyState state)
{
    m_desiredState = state;
    const bool desired = state == TopologyState::CONNECTED;
    if (desired == m_desired)
        return;
    m_desired = desired;
    if (m_observer)
        m_observer->onDesiredChanged(desired);
}

void TopologyStateController::addObserver(signaling::Topology topology, std::unique_ptr<TopologyStateObserver> observer)
{
    switch (topology) {
    case signaling::Topology::DIRECT:
        m_direct.setObserver(std::move(observer));
        break;
    case signaling::Topology::SERVER:
        m_server.setObserver(std::move(observer));
        break;
    case signaling::Topology::UNKNOWN:
        spdlog::error("TopologyStateController cannot add observer for UNKNOWN topology");
        break;
    }
}

void TopologyStateController::setDesiredTopology(signaling::Topology topology)
{
    if (topology == m_desiredTopology)
        return;
    m_desiredTopology = topology;
    switch (topology) {
    case signaling::Topology::DIRECT:
        m_direct.setDesiredState(TopologyState::CONNECTED);
        m_server.setDesiredState(TopologyState::UNKNOWN);
        break;
    case signaling::Topology::SERVER:
        m_direct.setDesiredState(TopologyState::UNKNOWN);
        m_server.setDesiredState(TopologyState::CONNECTED);
        break;
    case signaling::Topology::UNKNOWN:
        m_direct.setDesiredState(TopologyState::UNKNOWN);
        m_server.setDesiredState(TopologyState::UNKNOWN);
        break;
    }
}

void TopologyStateController::setDirectPeerState(TopologyState state, const ParticipantKeyInternal& peer, bool enforced)
{
    if (m_directPeer == ParticipantKeyInternal()) {
        m_directPeer = peer;
    } else if (!(m_directPeer == peer)) {
        spdlog::error("TopologyStateController has met unexpected direct peer {}", toDescription(peer));
        return;
    }
    if (state != m_direct.state())
        m_direct.switchState(state, enforced);
}

void TopologyStateController::onDirectPeerConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state,
                                                           const ParticipantKeyInternal& peer)
{
    setDirectPeerState(fromPeerState(state), peer, true);
}

void TopologyStateController::removeDirectPeer(const ParticipantKeyInternal& peer)
{
    if (m_directPeer == ParticipantKeyInternal() || !(m_directPeer == peer))
        return;
    setDirectPeerState(TopologyState::UNKNOWN, peer, true);
    m_directPeer = ParticipantKeyInternal();
}

void TopologyStateController::resetDirectPeer()
{
    m_directPeer = ParticipantKeyInternal();
    m_direct.switchState(TopologyState::UNKNOWN, true);
}

void TopologyStateController::setServerPeerState(TopologyState state, PeerConnectionType type, bool enforced)
{
    if (type != m_serverPeerType) {
        spdlog::error("TopologyStateController has met unexpected server peer {}", toString(type));
        return;
    }
    if (state != m_server.state())
        m_server.switchState(state, enforced);
}

void TopologyStateController::onServerPeerConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state,
                                                           PeerConnectionType type)
{
    setServerPeerState(fromPeerState(state), type, false);
}

void TopologyStateController::resetServerPeer(PeerConnectionType type) { setServerPeerState(TopologyState::UNKNOWN, type, true); }

} // namespace calls::transport
