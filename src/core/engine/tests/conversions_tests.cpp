#include "core/engine/conversions.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using calls::api::dozova::HangupIncomingReason;
using calls::signaling::HangupReason;
using calls::signaling::MuteArgument;
using calls::signaling::MuteState;

TEST(CoreConversionsTest, SignalingHangupReasonsBecomeRestReasons)
{
    const std::pair<HangupReason, HangupIncomingReason> cases[] = {
        {HangupReason::UNKNOWN, HangupIncomingReason::UNKNOWN},
        {HangupReason::CANCELED, HangupIncomingReason::CANCELLED},
        {HangupReason::REJECTED, HangupIncomingReason::REJECTED},
        {HangupReason::HUNGUP, HangupIncomingReason::HUNGUP},
        {HangupReason::MISSED, HangupIncomingReason::MISSED},
        {HangupReason::TIMEOUT, HangupIncomingReason::TIMEOUT},
        {HangupReason::BUSY, HangupIncomingReason::BUSY},
        {HangupReason::FAILED, HangupIncomingReason::FAILED},
        {HangupReason::REMOVED, HangupIncomingReason::REMOVED},
        {HangupReason::CALL_TIMEOUT, HangupIncomingReason::TIMEOUT},
        {HangupReason::SOCKET_CLOSED, HangupIncomingReason::REJECTED},
        {HangupReason::KILLED, HangupIncomingReason::REJECTED},
        {HangupReason::OBSOLETE_CLIENT, HangupIncomingReason::REJECTED},
        {HangupReason{200}, HangupIncomingReason::REJECTED},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(calls::toHangupIncomingReason(from), to) << static_cast<int>(from);
}

TEST(CoreConversionsTest, RestHangupReasonsBecomeSignalingReasons)
{
    const std::pair<HangupIncomingReason, HangupReason> cases[] = {
        {HangupIncomingReason::UNKNOWN, HangupReason::UNKNOWN},    {HangupIncomingReason::BUSY, HangupReason::BUSY},
        {HangupIncomingReason::CANCELLED, HangupReason::CANCELED}, {HangupIncomingReason::FAILED, HangupReason::FAILED},
        {HangupIncomingReason::HUNGUP, HangupReason::HUNGUP},      {HangupIncomingReason::MISSED, HangupReason::MISSED},
        {HangupIncomingReason::REJECTED, HangupReason::REJECTED},  {HangupIncomingReason::REMOVED, HangupReason::REMOVED},
        {HangupIncomingReason::TIMEOUT, HangupReason::TIMEOUT},    {HangupIncomingReason{9}, HangupReason::REJECTED},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(calls::toSignalingHangupReason(from), to) << static_cast<int>(from);
}

TEST(CoreConversionsTest, MuteStatesBecomeArgumentsAndUnknownIsReported)
{
    DefaultLogCapture log;
    EXPECT_EQ(calls::toMuteArgument(std::nullopt), std::nullopt);
    EXPECT_EQ(calls::toMuteArgument(MuteState::MUTE), MuteArgument::MUTE);
    EXPECT_EQ(calls::toMuteArgument(MuteState::MUTE_PERMANENT), MuteArgument::MUTE_PERMANENT);
    EXPECT_EQ(calls::toMuteArgument(MuteState{5}), std::nullopt);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(calls::toMuteArgument(MuteState::UNKNOWN), std::nullopt);
    EXPECT_EQ(log.count("critical Assertion 'false' failed"), 1u);
    EXPECT_TRUE(log.contains("UNKNOWN enum value must not be used as an argument to any client function"));
}

} // namespace
