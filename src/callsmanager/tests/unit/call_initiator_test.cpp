#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gsl/narrow>

#include <future>

#include "initiator_fixture.h"

namespace CallsTest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using ServiceType = Calls::Native::StaticConfig::ServiceType;

class CallInitiatorTest : public InitiatorTest {};

class AlternativeServiceInitiatorTest : public InitiatorTest {
protected:
    AlternativeServiceInitiatorTest()
        : InitiatorTest(ServiceType::Alternative)
    {
    }
};

TEST_F(CallInitiatorTest, EveryCollaboratorMustBeGiven)
{
    const auto make = [&](int missing) {
        return checkMessage([&] {
            Calls::Native::CallInitiator::create(
                missing == 0 ? nullptr : thread, missing == 1 ? nullptr : client, missing == 2 ? nullptr : stateStorage,
                missing == 3 ? nullptr : notificationsStorage, missing == 4 ? nullptr : stateController,
                missing == 5 ? nullptr : timers, ServiceType::Main);
        });
    };
    for (int missing = 0; missing < 6; ++missing) {
        EXPECT_THAT(make(missing), HasSubstr("Not nullable pointer is null")) << missing;
    }
}

TEST_F(CallInitiatorTest, StreamIdsCountUpFromOneAndEachStreamHasTwoTimers)
{
    setRunning(true);
    EXPECT_EQ(startFollowedCall("a"), 1);
    EXPECT_EQ(startFollowedCall("b"), 2);
    EXPECT_EQ(startFollowedCall("c"), 3);
    ASSERT_EQ(timers->timers.size(), 6u);
    for (std::size_t index = 0; index < timers->timers.size(); ++index) {
        EXPECT_EQ(timers->intervals[index], std::chrono::milliseconds(300));
        EXPECT_EQ(timers->modes[index], Utilities::Timers::ITimer::WorkMode::SingleShot);
    }
}

TEST_F(AlternativeServiceInitiatorTest, PartiesStreamsTakeTheirIdsFromTheSameSequence)
{
    setRunning(true);
    EXPECT_EQ(callInState(calls::sdk::CallSessionState::MainCall), 1);
    ASSERT_EQ(client->partyStreams.size(), 1u);
    EXPECT_EQ(startFollowedCall("second"), 3);
}

TEST_F(CallInitiatorTest, ReleasedStreamWakesTheWaiterAndClosesItsSubscription)
{
    setRunning(true);
    startFollowedCall();
    const auto operation = client->callStreams.front().id;
    auto waiter = std::async(std::launch::async, [&] { initiator->waitEndAllCalls(kUser, kWait); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    // The service ends the stream: the client lets the callback go.
    onRpcThread([&] { client->callStreams.front().callback = nullptr; });
    EXPECT_EQ(waiter.wait_for(kWait), std::future_status::ready);
    thread->drain();
    EXPECT_THAT(client->cancelled, ElementsAre(operation));
    EXPECT_FALSE(initiator->getStreamCreds("").has_value()) << "the expired context is purged";
}

TEST_F(CallInitiatorTest, WaitingChecksOnlyOnceForAZeroTimeoutAndNeverOnTheCallsThread)
{
    setRunning(true);
    onRpcThread([&] { initiator->waitEndAllCalls(kUser, kWait); });
    startFollowedCall();
    std::future<void> waiter = std::async(std::launch::async, [&] {
        initiator->waitEndAllCalls(kUser, std::chrono::milliseconds(0));
        initiator->waitEndAllCalls(OvTypes::ContactId{0}, std::chrono::milliseconds(0));
        initiator->waitEndAllCalls(OvTypes::ContactId{99}, kWait);
    });
    EXPECT_EQ(waiter.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(checkMessage([&] { initiator->waitEndAllCalls(kUser, std::chrono::milliseconds(0)); }),
              "waitEndAllCalls must not be called on the calls thread!");
}

TEST_F(CallInitiatorTest, StreamCredsDescribeTheCallOfTheGivenId)
{
    setRunning(true);
    startFollowedCall("req-1");
    EXPECT_EQ(initiator->getStreamCreds(""), (Calls::StreamCreds{1, "", SessionState::None}))
        << "before any notification the context has neither request id nor call id";

    calls::sdk::CallState state = sessionState(calls::sdk::CallSessionState::MainCall);
    state.mediaState = calls::sdk::MediaState{true, false, true};
    state.microphoneFlags = 3;
    state.cameraFlags = 4;
    state.screencastFlags = 5;
    state.startTs = 1700;
    state.accepted = true;
    state.joinLink = "https://join";
    auto notification = stateNotification(state, "call-1");
    notification.requestId = "req-1";
    notify(notification);

    Calls::StreamCreds expected{1, "req-1", SessionState::InCall, 3, 4, 5, 1700, true, false, true, true, "https://join"};
    EXPECT_EQ(initiator->getStreamCreds("call-1"), expected);
    EXPECT_FALSE(initiator->getStreamCreds("call-2").has_value());
}

TEST_F(CallInitiatorTest, FlagsBeyondIntCannotBeReported)
{
    setRunning(true);
    callInState(calls::sdk::CallSessionState::MainCall);
    calls::sdk::CallState state;
    state.cameraFlags = 1ull << 40;
    notify(stateNotification(state));
    EXPECT_THROW(initiator->getStreamCreds("call-1"), gsl::narrowing_error);
}

TEST_F(CallInitiatorTest, UserOfACallIsFoundOnTheCallsThreadOnly)
{
    setRunning(true);
    callInState(calls::sdk::CallSessionState::MainCall, "call-1");
    startFollowedCall("req-2", OvTypes::ContactId{8});
    EXPECT_EQ(initiator->getUserIdByCallId("call-1"), kUser);
    EXPECT_EQ(initiator->getUserIdByCallId(""), OvTypes::ContactId{8}) << "the oldest context still without call id";
    EXPECT_FALSE(initiator->getUserIdByCallId("call-9").has_value());
    std::string elsewhere;
    onRpcThread([&] { elsewhere = checkMessage([&] { initiator->getUserIdByCallId("call-1"); }); });
    EXPECT_EQ(elsewhere, "CallInitiator::getUserIdByCallId should be called from calls thread!");
}

TEST_F(CallInitiatorTest, TheServiceComingBackResubscribesEveryFollowedCallOnce)
{
    setRunning(true);
    callInState(calls::sdk::CallSessionState::MainCall);
    ASSERT_EQ(client->callStreams.size(), 1u);
    setRunning(false);
    EXPECT_EQ(client->callStreams.size(), 1u);
    setRunning(true);
    setRunning(true);
    ASSERT_EQ(client->callStreams.size(), 2u);
    EXPECT_EQ(client->callStreams.back().args.requestId, "req-1");
    EXPECT_FALSE(client->callStreams.back().args.callId);
}

TEST_F(CallInitiatorTest, CancellingPassesTheIdFromAnyThreadAndRefusesNegativeOnes)
{
    onRpcThread([&] { initiator->cancelOperation(5); });
    EXPECT_THAT(client->cancelled, ElementsAre(5ul));
    EXPECT_THROW(initiator->cancelOperation(-1), gsl::narrowing_error);
}

} // namespace
} // namespace CallsTest
