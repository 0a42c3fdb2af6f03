#include "core/state/stalled_participants_monitor.h"
#include "test_support/default_log_capture.h"

#include "state_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using calls::ParticipantKeyInternal;
using calls::StalledParticipantsMonitor;
using Status = StalledParticipantsMonitor::SessionStatus;
using calls::signaling::Topology;

class Owner : public StalledParticipantsMonitor::OwnerActions {
public:
    void onParticipantConnectionChanged(const ParticipantKeyInternal& key, bool connected) override
    {
        reports.push_back(std::to_string(key.id) + (connected ? " connected" : " stalled"));
    }
    Topology getEffectiveTopology() const override { return topology; }
    void onParticipantUnstalled(const ParticipantKeyInternal& key) override
    {
        reports.push_back(std::to_string(key.id) + " unstalled");
    }

    Topology topology = Topology::SERVER;
    std::vector<std::string> reports;
};

class StalledMonitorTest : public ::testing::Test {
protected:
    Status status(const ParticipantKeyInternal& key) const
    {
        const auto* s = monitor.status(key);
        return s ? *s : static_cast<Status>(99);
    }

    DefaultLogCapture logs;
    Owner owner;
    StalledParticipantsMonitor monitor{owner};
    ParticipantKeyInternal k{5, calls::signaling::IdType::USER};
};

TEST_F(StalledMonitorTest, AFirstSessionDownInServerTopologyReportsStalledAtOnce)
{
    monitor.updateSessionStatus(k, false);
    EXPECT_EQ(owner.reports, std::vector<std::string>{"5 stalled"});
    EXPECT_EQ(status(k), Status::NO_SESSION);
}

TEST_F(StalledMonitorTest, ASessionStateParticipantIsReleasedByTheStalledList)
{
    monitor.updateSessionStatus(k, false);
    owner.reports.clear();
    monitor.updateStalledParticipants({k});
    EXPECT_EQ(status(k), Status::NO_SESSION_STALLED);
    monitor.updateSessionStatus(k, true);
    EXPECT_EQ(status(k), Status::SESSION_INIT);
    EXPECT_TRUE(owner.reports.empty());
    monitor.updateStalledParticipants({});
    EXPECT_EQ(status(k), Status::CONNECTED);
    EXPECT_EQ(owner.reports, std::vector<std::string>{"5 connected"});
}

TEST_F(StalledMonitorTest, AReconnectIsConfirmedOnlyByTheTimer)
{
    monitor.updateSessionStatus(k, true);
    monitor.updateStalledParticipants({k, k});
    EXPECT_EQ(owner.reports, std::vector<std::string>{"5 stalled"});
    monitor.updateStalledParticipants({});
    EXPECT_EQ(status(k), Status::FADING_OR_CONNECTED);
    EXPECT_EQ(owner.reports.back(), "5 unstalled");

    monitor.updateStalledParticipants({k});
    EXPECT_EQ(status(k), Status::SESSION_RECONNECTING);
    const auto reports = owner.reports.size();
    monitor.onReconnectTimerFired(k);
    EXPECT_EQ(owner.reports.size(), reports);

    monitor.updateStalledParticipants({});
    monitor.onReconnectTimerFired(k);
    EXPECT_EQ(owner.reports.back(), "5 connected");
    EXPECT_EQ(status(k), Status::CONNECTED);
}

TEST_F(StalledMonitorTest, OutsideServerTopologyOnlyTheListsDecide)
{
    owner.topology = Topology::DIRECT;
    monitor.updateSessionStatus(k, false);
    monitor.updateSessionStatus(k, true);
    EXPECT_TRUE(owner.reports.empty());
    monitor.updateStalledParticipants({k});
    monitor.updateStalledParticipants({k});
    monitor.updateStalledParticipants({});
    EXPECT_EQ(owner.reports, (std::vector<std::string>{"5 stalled", "5 connected"}));
}

TEST_F(StalledMonitorTest, ATimerForAnErasedParticipantOnlyLogs)
{
    monitor.updateStalledParticipants({k});
    monitor.eraseParticipant(k);
    monitor.onReconnectTimerFired(k);
    EXPECT_TRUE(logs.contains("StalledParticipantsMonitor:: timer fired for key absent in the map USER_#5"));
}

} // namespace

namespace state_test {
namespace {

TEST_F(StateTest, AStalledParticipantShowsConnectionQualityZero)
{
    initSelf();
    signaling::TopologyChanged topology;
    topology.topology = signaling::Topology::DIRECT;
    state.update(topology);
    state.addParticipant(participant(2), false);
    published.clear();
    signaling::StalledActivity stalled;
    stalled.stalledParticipants = std::vector<std::string>{"u2", "u9", "bad"};
    state.update(stalled);
    EXPECT_EQ(lastOf<events::ParticipantUpdated>().networkQuality, 0);
    EXPECT_TRUE(logs.contains("Received StalledActivity for invalid key bad"));
    state.update(signaling::StalledActivity{});
    EXPECT_EQ(lastOf<events::ParticipantUpdated>().networkQuality, 2);
    EXPECT_EQ(eventsOf<events::ParticipantUpdated>().size(), 2u);
}

} // namespace
} // namespace state_test
