#pragma once

// The connection state of each topology of a call and which one is desired. The peer connection
// observers feed the machines; illegal transitions are refused, or logged and made when enforced.
// Signaling thread only: no locks.

#include "core/events/event_values.h"
#include "core/signaling/enums.h"
#include "core/transport/webrtc_types.h"
#include "core/types/participant_key.h"

#include <api/peer_connection_interface.h>

#include <memory>

namespace calls::transport {

class TopologyStateObserver {
public:
    virtual ~TopologyStateObserver() = default;
    virtual void onStateChanged(TopologyState state, bool isDesired) = 0;
    virtual void onDesiredChanged(bool isDesired) = 0;
};

class TopologyStateMachine {
public:
    explicit TopologyStateMachine(signaling::Topology topology)
        : m_topology(topology)
    {
    }

    // True when the machine is in `state` afterwards.
    bool switchState(TopologyState state, bool enforced);
    TopologyState state() const { return m_state; }
    TopologyState desiredState() const { return m_desiredState; }
    bool isDesired() const { return m_desired; }
    bool inDesiredState() const { return m_state == m_desiredState; }
    void setObserver(std::unique_ptr<TopologyStateObserver> observer) { m_observer = std::move(observer); }
    // Desired exactly when `state` is CONNECTED; the observer hears of a change of that.
    void setDesiredState(TopologyState state);

private:
    signaling::Topology m_topology;
    bool m_desired = false;
    TopologyState m_desiredState = TopologyState::UNKNOWN;
    TopologyState m_state = TopologyState::UNKNOWN;
    std::unique_ptr<TopologyStateObserver> m_observer;
};

class TopologyStateController {
public:
    void addObserver(signaling::Topology topology, std::unique_ptr<TopologyStateObserver> observer);

    void setDesiredTopology(signaling::Topology topology);
    signaling::Topology getDesiredTopology() const { return m_desiredTopology; }
    bool isDirectDesired() const { return m_direct.desiredState() == TopologyState::CONNECTED; }
    bool isServerDesired() const { return m_server.desiredState() == TopologyState::CONNECTED; }
    TopologyState getDirectState() const { return m_direct.state(); }
    TopologyState getServerState() const { return m_server.state(); }

    // The first peer reported drives the DIRECT machine; reports of any other are refused.
    void setDirectPeerState(TopologyState state, const ParticipantKeyInternal& peer, bool enforced);
    void onDirectPeerConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state,
                                      const ParticipantKeyInternal& peer);
    void removeDirectPeer(const ParticipantKeyInternal& peer);
    void resetDirectPeer();

    // Only the producer drives the SERVER machine.
    void setServerPeerState(TopologyState state, PeerConnectionType type, bool enforced);
    void onServerPeerConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state, PeerConnectionType type);
    void resetServerPeer(PeerConnectionType type);

private:
    signaling::Topology m_desiredTopology = signaling::Topology::UNKNOWN;
    TopologyStateMachine m_direct{signaling::Topology::DIRECT};
    ParticipantKeyInternal m_directPeer;
    TopologyStateMachine m_server{signaling::Topology::SERVER};
    PeerConnectionType m_serverPeerType = PeerConnectionType::PRODUCER;
};

} // namespace calls::transport
