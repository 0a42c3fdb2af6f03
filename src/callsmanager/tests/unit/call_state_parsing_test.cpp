#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "initiator_fixture.h"

namespace CallsTest {
namespace {

using OvTypes::Calls::CallFailedReason;
using testing::_;
using Wire = calls::sdk::CallSessionState;

// A followed call whose stream has brought its call id and request id, still without a session.
class CallStateParsingTest : public InitiatorTest {
protected:
    CallStateParsingTest()
    {
        setRunning(true);
        streamId = startFollowedCall();
        calls::sdk::CallNotification first;
        first.callId = "call-1";
        first.requestId = "req-1";
        notify(first);
    }

    void send(const calls::sdk::CallState& state, std::optional<std::int64_t> errorCode = {})
    {
        notify(stateNotification(state, std::nullopt, errorCode));
    }
    static calls::sdk::CallState hold(std::uint8_t value)
    {
        calls::sdk::CallState state;
        state.holdState = value;
        return state;
    }
    void reachInCall()
    {
        EXPECT_CALL(*stateObserver, onCallStarted(streamId, "call-1", SessionState::InCall, "req-1"));
        send(sessionState(Wire::MainCall));
        testing::Mock::VerifyAndClearExpectations(stateObserver.get());
    }
    SessionState stored() const { return initiator->getStreamCreds("call-1")->sessionState; }

    Calls::StreamId streamId = -1;
};

TEST_F(CallStateParsingTest, EachConnectedStateIsStartedOnce)
{
    testing::InSequence order;
    EXPECT_CALL(*stateObserver, onCallStarted(streamId, "call-1", SessionState::WaitingHall, "req-1"));
    EXPECT_CALL(*stateObserver, onCallStarted(streamId, "call-1", SessionState::InCall, "req-1"));
    send(sessionState(Wire::WaitingHall));
    send(sessionState(Wire::WaitingHall));
    EXPECT_EQ(stored(), SessionState::WaitingHall);
    send(sessionState(Wire::MainCall));
    EXPECT_EQ(stored(), SessionState::InCall);
}

TEST_F(CallStateParsingTest, PreparedIsAnnounced)
{
    EXPECT_CALL(*stateObserver, onCallPrepared(streamId, "call-1"));
    send(sessionState(Wire::Prepared));
    EXPECT_EQ(stored(), SessionState::Prepared);
}

TEST_F(CallStateParsingTest, HoldBySelfAndResumeAreReportedInOrder)
{
    reachInCall();
    {
        testing::InSequence order;
        EXPECT_CALL(*stateObserver, onCallHeld(streamId));
        EXPECT_CALL(*stateObserver, onCallHeldBySelfChanged(streamId, true));
        EXPECT_CALL(*stateObserver, onCallResumed(streamId, SessionState::InCall));
        EXPECT_CALL(*stateObserver, onCallHeldBySelfChanged(streamId, false));
    }
    send(hold(2));
    EXPECT_EQ(stored(), SessionState::OnHold);
    send(hold(0));
    EXPECT_EQ(stored(), SessionState::InCall);
}

TEST_F(CallStateParsingTest, HoldByTheOtherSideAfterOwnHoldResumesOwnHoldOnly)
{
    reachInCall();
    send(hold(2));
    testing::Mock::VerifyAndClearExpectations(stateObserver.get());
    testing::InSequence order;
    EXPECT_CALL(*stateObserver, onCallResumed(streamId, SessionState::OnHold));
    EXPECT_CALL(*stateObserver, onCallHeldBySelfChanged(streamId, false));
    EXPECT_CALL(*stateObserver, onCallHeld).Times(0);
    send(hold(1));
    EXPECT_EQ(stored(), SessionState::OnHold);
}

TEST_F(CallStateParsingTest, HoldByTheOtherSideInTheWaitingHallKeepsTheHall)
{
    send(sessionState(Wire::WaitingHall));
    EXPECT_CALL(*stateObserver, onCallHeld).Times(0);
    auto state = hold(1);
    state.sessionState = Wire::WaitingHall;
    send(state);
    EXPECT_EQ(stored(), SessionState::WaitingHall);
}

struct PostCallCase {
    std::optional<std::int64_t> errorCode;
    int reason;
};

class PostCallTest : public CallStateParsingTest, public testing::WithParamInterface<PostCallCase> {};

TEST_P(PostCallTest, ThePostCallViewReportsTheReasonOfItsCode)
{
    EXPECT_CALL(*stateObserver,
                onCallFailed(streamId, static_cast<CallFailedReason>(GetParam().reason), SessionState::PostCall, "req-1"));
    send(sessionState(Wire::PostCall), GetParam().errorCode);
}

INSTANTIATE_TEST_SUITE_P(Codes, PostCallTest,
                         testing::Values(PostCallCase{486, 2}, PostCallCase{std::nullopt, 1}, PostCallCase{999, 1},
                                         PostCallCase{504, 13}, PostCallCase{11, 13}, PostCallCase{12, 10}, PostCallCase{483, 16},
                                         PostCallCase{-1, 1}));

TEST_F(CallStateParsingTest, AnInactiveSessionIsFatal)
{
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(0), SessionState::None, "req-1")).Times(2);
    send(sessionState(static_cast<Wire>(7)));
    calls::sdk::CallState onlyMedia;
    onlyMedia.mediaState = calls::sdk::MediaState{true, true, true};
    EXPECT_CALL(*notificationsObserver, onMicrophoneStateChanged).Times(0);
    send(onlyMedia);
}

TEST_F(CallStateParsingTest, AConnectedStateNeedsACallId)
{
    const auto second = startFollowedCall("req-2");
    calls::sdk::CallNotification withoutCallId = stateNotification(sessionState(Wire::MainCall));
    withoutCallId.requestId = "req-2";
    EXPECT_CALL(*stateObserver, onCallStarted).Times(0);
    EXPECT_CALL(*stateObserver, onCallFailed(second, static_cast<CallFailedReason>(0), SessionState::None, "req-2"));
    notify(withoutCallId);
}

TEST_F(CallStateParsingTest, AcceptanceIsReportedOnEachChangeToTrue)
{
    reachInCall();
    EXPECT_CALL(*stateObserver, onCallAccepted(streamId, "call-1", "req-1")).Times(2);
    calls::sdk::CallState state;
    state.accepted = true;
    send(state);
    send(state);
    state.accepted = false;
    send(state);
    state.accepted = true;
    send(state);
}

TEST_F(CallStateParsingTest, MediaIsReportedWholeFirstThenByChange)
{
    reachInCall();
    calls::sdk::CallState state;
    state.mediaState = calls::sdk::MediaState{true, false, false};
    EXPECT_CALL(*notificationsObserver, onMicrophoneStateChanged(streamId, true));
    EXPECT_CALL(*notificationsObserver, onCameraStateChanged(streamId, false));
    EXPECT_CALL(*notificationsObserver, onScreencastStateChanged(streamId, false));
    send(state);
    testing::Mock::VerifyAndClearExpectations(notificationsObserver.get());
    EXPECT_CALL(*notificationsObserver, onCameraStateChanged(streamId, true));
    EXPECT_CALL(*notificationsObserver, onMicrophoneStateChanged).Times(0);
    EXPECT_CALL(*notificationsObserver, onScreencastStateChanged).Times(0);
    state.mediaState = calls::sdk::MediaState{true, true, false};
    send(state);
}

TEST_F(CallStateParsingTest, AvailabilityFlagsAreReportedOnChange)
{
    reachInCall();
    EXPECT_CALL(*notificationsObserver, onMicrophoneFlagsChanged(streamId, 3));
    EXPECT_CALL(*notificationsObserver, onCameraFlagsChanged(streamId, 0));
    EXPECT_CALL(*notificationsObserver, onScreencastFlagsChanged(streamId, 9)).Times(2);
    calls::sdk::CallState state;
    state.microphoneFlags = 3;
    state.cameraFlags = 0;
    state.screencastFlags = 9;
    send(state);
    send(state);
    calls::sdk::CallState changed;
    changed.screencastFlags = 1;
    EXPECT_CALL(*notificationsObserver, onScreencastFlagsChanged(streamId, 1));
    send(changed);
    changed.screencastFlags = 9;
    send(changed);
}

TEST_F(CallStateParsingTest, OnlyTheFirstStartTimeCounts)
{
    reachInCall();
    EXPECT_CALL(*stateObserver, onCallStartTimeChanged(streamId, 100));
    calls::sdk::CallState state;
    state.startTs = 100;
    send(state);
    state.startTs = 200;
    send(state);
    EXPECT_EQ(initiator->getStreamCreds("call-1")->startTs, 100);
}

TEST_F(CallStateParsingTest, HandAndJoinLinkAreReportedOnChange)
{
    reachInCall();
    {
        testing::InSequence order;
        EXPECT_CALL(*notificationsObserver, onHandStateChanged(streamId, true));
        EXPECT_CALL(*notificationsObserver, onHandStateChanged(streamId, false));
    }
    EXPECT_CALL(*notificationsObserver, onJoinLinkChanged(streamId, "https://join/1"));
    calls::sdk::CallState state;
    state.handState = calls::sdk::HandState::Up;
    state.joinLink = "";
    send(state);
    state.joinLink = "https://join/1";
    send(state);
    state.handState = calls::sdk::HandState::Down;
    send(state);
}

TEST_F(CallStateParsingTest, ViewModeIsReportedWithTheWholePictureOnChangeOnly)
{
    reachInCall();
    calls::sdk::CallState state;
    state.listTileGroup = calls::sdk::TileGroupInfo{4, 1};
    EXPECT_CALL(*notificationsObserver, onViewModeChanged(streamId, (OvTypes::Calls::ViewModeParameters{1, 4, 0, 0, false})));
    send(state);
    send(state);
    testing::Mock::VerifyAndClearExpectations(notificationsObserver.get());

    state.gridTileGroup = calls::sdk::TileGroupInfo{2, 0};
    state.viewMode = calls::sdk::ViewMode::Grid;
    EXPECT_CALL(*notificationsObserver, onViewModeChanged(streamId, (OvTypes::Calls::ViewModeParameters{1, 4, 0, 2, true})));
    send(state);
    testing::Mock::VerifyAndClearExpectations(notificationsObserver.get());

    calls::sdk::CallState speaker;
    speaker.viewMode = calls::sdk::ViewMode::Speaker;
    EXPECT_CALL(*notificationsObserver, onViewModeChanged(streamId, (OvTypes::Calls::ViewModeParameters{1, 4, 0, 2, false})));
    send(speaker);
}

} // namespace
} // namespace CallsTest
