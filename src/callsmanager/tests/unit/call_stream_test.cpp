#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "initiator_fixture.h"
#include "link/service_events.h"

namespace CallsTest {
namespace {

using OvTypes::Calls::CallFailedReason;
using OvTypes::Calls::PostCallAction;
using testing::_;
using testing::ElementsAre;

calls::sdk::CallNotification withEvent(calls::sdk::CallEvent event, std::optional<std::int64_t> errorCode = {})
{
    calls::sdk::CallNotification notification;
    notification.event = std::move(event);
    notification.errorCode = errorCode;
    return notification;
}

calls::sdk::CallNotification apiError(std::int32_t error)
{
    calls::sdk::CallNotification notification;
    notification.apiError = error;
    return notification;
}

class CallStreamTest : public InitiatorTest {
protected:
    CallStreamTest()
    {
        setRunning(true);
        streamId = callInState(calls::sdk::CallSessionState::MainCall);
    }

    Calls::StreamId streamId = -1;
};

TEST_F(CallStreamTest, ATimedOutStreamIsSubscribedAgainByRequestIdAfterItsTimer)
{
    notify(apiError(calls::sdk::result::TimeToLiveExpired));
    auto& timer = *timers->timers.at(0);
    ASSERT_EQ(timer.starts(), 1);
    EXPECT_EQ(client->callStreams.size(), 1u);
    ASSERT_TRUE(timer.fire());
    thread->drain();
    ASSERT_EQ(client->callStreams.size(), 2u);
    EXPECT_EQ(client->callStreams.back().args.requestId, "req-1");
    EXPECT_FALSE(client->callStreams.back().args.callId);
    EXPECT_EQ(timer.stops(), 1);
}

TEST_F(CallStreamTest, ATimedOutStreamIsNotResubscribedWhileTheServiceIsDown)
{
    notify(apiError(calls::sdk::result::TimeToLiveExpired));
    setRunning(false);
    ASSERT_TRUE(timers->timers.at(0)->fire());
    thread->drain();
    EXPECT_EQ(client->callStreams.size(), 1u);
}

TEST_F(CallStreamTest, TheEndOfTheStreamAndAnEndEventReportTheFinishOnce)
{
    EXPECT_CALL(*stateObserver, onCallFinished(streamId, SessionState::InCall, PostCallAction::None, "call-1"));
    notify(apiError(calls::sdk::result::ServiceStopped));
    notify(withEvent(calls::sdk::CallEnded{calls::sdk::CallTerminationSide::Server, 0}));
    notify(apiError(calls::sdk::result::ServiceFailure));
}

TEST_F(CallStreamTest, TransportErrorsAndUnknownCodesChangeNothing)
{
    EXPECT_CALL(*stateObserver, onCallFinished).Times(0);
    EXPECT_CALL(*stateObserver, onCallFailed).Times(0);
    notify(apiError(calls::sdk::result::TransportError));
    notify(apiError(77));
    EXPECT_EQ(timers->timers.at(0)->starts(), 0);
}

struct EndCase {
    std::optional<std::int32_t> code;
    PostCallAction action;
};

class CallEndTest : public CallStreamTest, public testing::WithParamInterface<EndCase> {};

TEST_P(CallEndTest, ThePostCallActionFollowsTheEndEventsCode)
{
    EXPECT_CALL(*stateObserver, onCallFinished(streamId, SessionState::InCall, GetParam().action, "call-1"));
    notify(withEvent(calls::sdk::CallEnded{calls::sdk::CallTerminationSide::Client, GetParam().code}));
}

INSTANTIATE_TEST_SUITE_P(Codes, CallEndTest,
                         testing::Values(EndCase{0, PostCallAction::Redial}, EndCase{1, PostCallAction::OpenChat},
                                         EndCase{7, PostCallAction::None}, EndCase{std::nullopt, PostCallAction::None}));

TEST_F(CallStreamTest, ErrorCode580ReportsTheFailureThenRestartsTheServer)
{
    testing::InSequence order;
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(0), SessionState::None, "req-1"));
    calls::sdk::CallNotification notification;
    notification.errorCode = 580;
    notify(notification);
    EXPECT_THAT(stateController->processed(), ElementsAre(Calls::Native::ServiceEvent::RestartRpcServer));
    EXPECT_EQ(initiator->getStreamCreds("call-1")->sessionState, SessionState::None);
}

TEST_F(CallStreamTest, AFailureEventCarriesItsErrorCodeWithoutARestartBelow580)
{
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(0), SessionState::None, "req-1"));
    notify(withEvent(calls::sdk::CallFailed{}, 12));
    EXPECT_TRUE(stateController->processed().empty());
}

TEST_F(CallStreamTest, AnErrorCodeWithAPostCallStateIsParsedIntoItsReason)
{
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(2), SessionState::PostCall, "req-1"));
    notify(withEvent(sessionState(calls::sdk::CallSessionState::PostCall), 486));
}

TEST_F(CallStreamTest, AnErrorCodeWithAnyOtherStateIsFatal)
{
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(0), SessionState::None, "req-1"));
    EXPECT_CALL(*stateObserver, onCallStarted).Times(0);
    notify(withEvent(sessionState(calls::sdk::CallSessionState::WaitingHall), 3));
}

TEST_F(CallStreamTest, NotFoundIsFatalAndLaterNotificationsAreStillHandled)
{
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(0), SessionState::None, "req-1"));
    notify(withEvent(calls::sdk::CallNotFound{}));
    EXPECT_CALL(*stateObserver, onCallResumed(streamId, SessionState::InCall)).Times(0);
    EXPECT_CALL(*stateObserver, onCallStarted).Times(0);
    notify(withEvent(sessionState(calls::sdk::CallSessionState::MainCall)));
    EXPECT_EQ(initiator->getStreamCreds("call-1")->sessionState, SessionState::InCall);
}

TEST_F(CallStreamTest, OpenChatTellsTheNotificationObserversAboutContactZero)
{
    EXPECT_CALL(*notificationsObserver, onOpenChat(OvTypes::ContactId{0}));
    notify(withEvent(calls::sdk::OpenChat{}));
    notify(withEvent(calls::sdk::OpenProfile{"42"}));
}

TEST_F(CallStreamTest, AMissingEventIsOnlyNoticed)
{
    EXPECT_CALL(*stateObserver, onCallFailed).Times(0);
    notify(calls::sdk::CallNotification{});
}

TEST_F(CallStreamTest, ACallIdHeldByAnotherStreamIsRefused)
{
    const auto second = startFollowedCall("req-2");
    auto notification = stateNotification(sessionState(calls::sdk::CallSessionState::MainCall), "call-1");
    EXPECT_CALL(*stateObserver, onCallFailed(second, static_cast<CallFailedReason>(0), SessionState::None, ""));
    notify(notification);
    EXPECT_EQ(initiator->getStreamCreds("call-1")->streamId, streamId);
}

TEST_F(CallStreamTest, ANewRequestIdIsAnnouncedAndAnEmptyOneChangesNothing)
{
    EXPECT_CALL(*stateObserver, onCallRequestIdChanged(streamId, "req-2"));
    auto notification = withEvent(sessionState(calls::sdk::CallSessionState::MainCall));
    notification.requestId = "req-2";
    notify(notification);
    notification.requestId = "";
    notify(notification);
    notify(notification);
    EXPECT_EQ(initiator->getStreamCreds("call-1")->requestId, "req-2");
}

class StreamWithoutRequestIdTest : public InitiatorTest {};

TEST_F(StreamWithoutRequestIdTest, ANotificationForAStreamWithoutRequestIdIsFatal)
{
    setRunning(true);
    const auto streamId = startFollowedCall();
    EXPECT_CALL(*stateObserver, onCallFailed(streamId, static_cast<CallFailedReason>(0), SessionState::None, ""));
    notify(calls::sdk::CallNotification{});
}

TEST_F(StreamWithoutRequestIdTest, AStreamIsClosedAtTheServiceWhenItsCallbackGoes)
{
    setRunning(true);
    startFollowedCall();
    const auto operation = client->callStreams.front().id;
    onRpcThread([&] { client->callStreams.front().callback = nullptr; });
    EXPECT_TRUE(client->cancelled.empty()) << "the close waits for the calls thread";
    thread->drain();
    EXPECT_THAT(client->cancelled, ElementsAre(operation));
}

} // namespace
} // namespace CallsTest
