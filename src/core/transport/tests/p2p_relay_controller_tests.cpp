#include "core/transport/p2p_relay_controller.h"

#include <gtest/gtest.h>

using namespace calls::transport;

namespace {

RttSample at(std::int64_t us, double rtt) { return {rtt, us}; }

} // namespace

TEST(P2PRelayController, ConfigurationsWithoutAPositiveThresholdOrWithANegativeIntervalAreInvalid)
{
    EXPECT_FALSE((P2PRelayConfig{0, std::nullopt}.isValid()));
    EXPECT_FALSE((P2PRelayConfig{-5, 1000}.isValid()));
    EXPECT_FALSE((P2PRelayConfig{200, -1}.isValid()));
    EXPECT_TRUE((P2PRelayConfig{200, std::nullopt}.isValid()));
    EXPECT_TRUE((P2PRelayConfig{200, 0}.isValid()));
}

TEST(P2PRelayController, AViolationLongerThanTheIntervalProposesTheSwitch)
{
    P2PRelayController controller({200, 2000});
    controller.setEnabled(true);
    controller.update(at(0, 300), {});
    EXPECT_FALSE(controller.shouldSwitchToRelay());
    controller.update(at(1'000'000, 300), at(900'000, 10));
    EXPECT_FALSE(controller.shouldSwitchToRelay());
    EXPECT_EQ(controller.getSwitchInfo().violationIntervals, 1);
    controller.update({}, at(2'500'000, 250));
    EXPECT_TRUE(controller.shouldSwitchToRelay());
    EXPECT_EQ(controller.getSwitchInfo().violationIntervals, 2);
    EXPECT_EQ(controller.getSwitchInfo().rttThreshold, 200);
}

TEST(P2PRelayController, ARoundTripAtTheThresholdEndsTheViolation)
{
    P2PRelayController controller({200, std::nullopt});
    controller.setEnabled(true);
    controller.update(at(0, 300), {});
    controller.update(at(10, 300), {});
    EXPECT_TRUE(controller.shouldSwitchToRelay()) << "no interval: two samples apart are enough";
    controller.update(at(20, 200.9), at(20, 150.0));
    EXPECT_FALSE(controller.shouldSwitchToRelay());
    EXPECT_EQ(controller.getSwitchInfo().violationIntervals, 0);
}

TEST(P2PRelayController, SamplesWithoutTimeChangeNothingAndDisabledControllersOnlyCount)
{
    P2PRelayController controller({200, 1000});
    controller.update(at(0, 500), {});
    controller.update({900.0, std::nullopt}, {900.0, std::nullopt});
    controller.update(at(3'000'000, 500), {});
    EXPECT_FALSE(controller.shouldSwitchToRelay()) << "not enabled";
    EXPECT_EQ(controller.getSwitchInfo().violationIntervals, 3);
    controller.setEnabled(true);
    EXPECT_TRUE(controller.shouldSwitchToRelay());
}
