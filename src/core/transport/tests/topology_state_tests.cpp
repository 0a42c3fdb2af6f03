#include "core/transport/topology_state.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <array>

using namespace calls::transport;
using calls::ParticipantKeyInternal;
using calls::signaling::IdType;
using calls::signaling::Topology;
using PeerState = webrtc::PeerConnectionInterface::PeerConnectionState;

namespace {

using S = TopologyState;
constexpr std::array kStates = {S::UNKNOWN, S::CONNECTING, S::CONNECTED, S::DISCONNECTING, S::FAILED, S::TIMED_OUT};

class Recorder final : public TopologyStateObserver {
public:
    explicit Recorder(std::vector<std::string>& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    void onStateChanged(TopologyState state, bool desired) override
    {
        m_log.push_back(fmt::format("{} {} desired={}", m_name, toString(state), desired));
    }
    void onDesiredChanged(bool desired) override { m_log.push_back(fmt::format("{} desired {}", m_name, desired)); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TopologyStateMachine machineIn(S state)
{
    TopologyStateMachine machine(Topology::DIRECT);
    EXPECT_TRUE(machine.switchState(state, true));
    return machine;
}

} // namespace

TEST(TopologyStateMachine, TheTransitionTableHolds)
{
    // Rows: from; columns: to, in kStates order.
    const bool legal[6][6] = {
        /* UNKNOWN */ {true, true, false, false, true, false},
        /* CONNECTING */ {true, true, true, false, true, true},
        /* CONNECTED */ {true, false, true, true, true, true},
        /* DISCONNECTING */ {true, false, false, true, true, true},
        /* FAILED */ {true, true, false, false, true, false},
        /* TIMED_OUT */ {true, true, false, false, true, true},
    };
    for (std::size_t from = 0; from < kStates.size(); ++from) {
        for (std::size_t to = 0; to < kStates.size(); ++to) {
            auto machine = machineIn(kStates[from]);
            EXPECT_EQ(machine.switchState(kStates[to], false), legal[from][to])
                << toString(kStates[from]) << " -> " << toString(kStates[to]);
            EXPECT_EQ(machine.state(), legal[from][to] ? kStates[to] : kStates[from]);
            auto enforced = machineIn(kStates[from]);
            EXPECT_TRUE(enforced.switchState(kStates[to], true));
            EXPECT_EQ(enforced.state(), kStates[to]);
        }
    }
}

TEST(TopologyStateMachine, RefusedSwitchesAreLoggedAndTheSameStateIsSilent)
{
    std::vector<std::string> seen;
    TopologyStateMachine machine(Topology::SERVER);
    machine.setObserver(std::make_unique<Recorder>(seen, "server"));
    DefaultLogCapture log;
    EXPECT_FALSE(machine.switchState(S::CONNECTED, false));
    EXPECT_TRUE(
        log.contains("TopologyStateMachine : incorrect attempt to switch state from UNKNOWN to CONNECTED (enforced=false)"));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(machine.switchState(S::CONNECTED, true));
    EXPECT_TRUE(log.contains("TopologyStateMachine was switched from UNKNOWN to CONNECTED for topology SERVER"));
    EXPECT_EQ(seen, (std::vector<std::string>{"server CONNECTED desired=false"}));
    const auto lines = log.entries().size();
    EXPECT_TRUE(machine.switchState(S::CONNECTED, false));
    EXPECT_EQ(log.entries().size(), lines);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(TopologyStateController, DesiredTopologyMovesBetweenTheMachines)
{
    std::vector<std::string> seen;
    TopologyStateController controller;
    controller.addObserver(Topology::DIRECT, std::make_unique<Recorder>(seen, "direct"));
    controller.addObserver(Topology::SERVER, std::make_unique<Recorder>(seen, "server"));
    controller.setDesiredTopology(Topology::DIRECT);
    EXPECT_TRUE(controller.isDirectDesired());
    controller.setDesiredTopology(Topology::SERVER);
    controller.setDesiredTopology(Topology::SERVER);
    EXPECT_TRUE(controller.isServerDesired());
    EXPECT_FALSE(controller.isDirectDesired());
    controller.setDesiredTopology(Topology::UNKNOWN);
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{"direct desired true", "direct desired false", "server desired true", "server desired false"}));
    EXPECT_EQ(controller.getDesiredTopology(), Topology::UNKNOWN);

    DefaultLogCapture log;
    controller.addObserver(Topology::UNKNOWN, std::make_unique<Recorder>(seen, "none"));
    EXPECT_TRUE(log.contains("TopologyStateController cannot add observer for UNKNOWN topology"));
}

TEST(TopologyStateController, TheFirstDirectPeerDrivesTheDirectMachine)
{
    const ParticipantKeyInternal bob(2002, IdType::USER);
    const ParticipantKeyInternal bobPhone(2002, IdType::USER, 1);
    TopologyStateController controller;
    controller.onDirectPeerConnectionChange(PeerState::kConnected, bob);
    EXPECT_EQ(controller.getDirectState(), S::CONNECTED) << "connection changes are enforced";
    DefaultLogCapture log;
    controller.onDirectPeerConnectionChange(PeerState::kFailed, bobPhone);
    EXPECT_TRUE(log.contains("TopologyStateController has met unexpected direct peer " + calls::toDescription(bobPhone)));
    EXPECT_EQ(controller.getDirectState(), S::CONNECTED);
    controller.onDirectPeerConnectionChange(PeerState::kFailed, bob);
    controller.setDirectPeerState(S::CONNECTING, bob, false);
    EXPECT_EQ(controller.getDirectState(), S::CONNECTING);
    controller.setDirectPeerState(S::TIMED_OUT, bob, true);
    EXPECT_EQ(controller.getDirectState(), S::TIMED_OUT);
    controller.removeDirectPeer(bob);
    EXPECT_EQ(controller.getDirectState(), S::UNKNOWN);
    controller.onDirectPeerConnectionChange(PeerState::kConnecting, bobPhone);
    EXPECT_EQ(controller.getDirectState(), S::CONNECTING) << "after the removal another peer may drive it";
    controller.resetDirectPeer();
    EXPECT_EQ(controller.getDirectState(), S::UNKNOWN);
}

TEST(TopologyStateController, OnlyTheProducerDrivesTheServerMachine)
{
    TopologyStateController controller;
    DefaultLogCapture log;
    controller.onServerPeerConnectionChange(PeerState::kConnecting, PeerConnectionType::CONSUMER);
    EXPECT_TRUE(log.contains("TopologyStateController has met unexpected server peer CONSUMER"));
    EXPECT_EQ(controller.getServerState(), S::UNKNOWN);
    controller.onServerPeerConnectionChange(PeerState::kConnected, PeerConnectionType::PRODUCER);
    EXPECT_EQ(controller.getServerState(), S::UNKNOWN) << "server changes are not enforced";
    controller.onServerPeerConnectionChange(PeerState::kFailed, PeerConnectionType::PRODUCER);
    EXPECT_EQ(controller.getServerState(), S::FAILED);
    controller.onServerPeerConnectionChange(PeerState::kConnecting, PeerConnectionType::PRODUCER);
    EXPECT_EQ(controller.getServerState(), S::CONNECTING);
    controller.onServerPeerConnectionChange(PeerState::kDisconnected, PeerConnectionType::PRODUCER);
    EXPECT_EQ(controller.getServerState(), S::UNKNOWN);
    controller.setServerPeerState(S::CONNECTING, PeerConnectionType::PRODUCER, false);
    controller.resetServerPeer(PeerConnectionType::PRODUCER);
    EXPECT_EQ(controller.getServerState(), S::UNKNOWN);
}
