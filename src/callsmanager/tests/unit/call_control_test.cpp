#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "initiator_fixture.h"
#include "platform/logger_records.h"

namespace CallsTest {
namespace {

using testing::ElementsAre;

bool logged(const Logger::ScopedRecordCapture& capture, const std::string& message)
{
    const auto records = capture.withCategory("CallInitiator");
    return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.message == message; });
}

class CallControlTest : public InitiatorTest {
protected:
    CallControlTest() { setRunning(true); }
};

TEST_F(CallControlTest, EndingSendsTheRequestIdWhenKnownElseTheCallId)
{
    const auto byRequest = callInState(calls::sdk::CallSessionState::MainCall, "call-1");
    ResultLog log;
    EXPECT_EQ(initiator->endCall(byRequest, log.callback()), result(OperationResult::Success, byRequest));
    EXPECT_EQ(client->ends.back().args.requestId, "req-1");
    EXPECT_FALSE(client->ends.back().args.callId);

    initiator->acceptIncomingCall(kUser, "call-2", {}, log.callback());
    client->incoming.back().answer({});
    thread->drain();
    EXPECT_EQ(initiator->endCall(std::string("call-2"), log.callback()).code, OperationResult::Success);
    EXPECT_EQ(client->ends.back().args.callId, "call-2");
    EXPECT_FALSE(client->ends.back().args.requestId);

    const auto bare = startFollowedCall("req-3");
    const auto sent = client->ends.size();
    EXPECT_EQ(initiator->endCall(bare, log.callback()), result(OperationResult::SendFailed, bare));
    EXPECT_EQ(client->ends.size(), sent);
}

TEST_F(CallControlTest, TheAnswerToAnEndCarriesTheStreamIdAndIsReported)
{
    Logger::ScopedRecordCapture capture;
    const auto streamId = callInState(calls::sdk::CallSessionState::MainCall);
    ResultLog log;
    initiator->endCall(streamId, log.callback());
    initiator->endCall(streamId, log.callback());
    client->ends.at(0).answer({});
    client->ends.at(1).answer(responseWith<calls::sdk::EndCallResponse>(0, 17));
    thread->drain();
    EXPECT_THAT(log.results,
                ElementsAre(result(OperationResult::Success, streamId), result(OperationResult::ServiceError, streamId)));
    EXPECT_TRUE(logged(capture, "[stream: #1] End call succeed!"));
    EXPECT_TRUE(logged(capture, "[stream: #1] End call failure!"));
    EXPECT_TRUE(logged(capture, "EndCallResponse with error code: (17)"));
}

TEST_F(CallControlTest, EndingWhatIsNotThereFails)
{
    ResultLog log;
    EXPECT_EQ(initiator->endCall(Calls::StreamId{4}, log.callback()), result(OperationResult::SendFailed));
    EXPECT_EQ(initiator->endCall(std::string("nothing"), log.callback()), result(OperationResult::SendFailed));
    EXPECT_EQ(initiator->endCall(std::string(), log.callback()), result(OperationResult::SendFailed));
    EXPECT_TRUE(client->ends.empty());
}

TEST_F(CallControlTest, AnEmptyCallIdEndsTheActiveCall)
{
    startFollowedCall("req-0");
    const auto active = callInState(calls::sdk::CallSessionState::MainCall);
    ResultLog log;
    EXPECT_EQ(initiator->endCall(std::string(), log.callback()), result(OperationResult::Success, active));
}

TEST_F(CallControlTest, AnEndTheClientDoesNotTakeIsAServiceError)
{
    const auto streamId = callInState(calls::sdk::CallSessionState::MainCall);
    client->setConnected(false);
    ResultLog log;
    EXPECT_EQ(initiator->endCall(streamId, log.callback()), result(OperationResult::ServiceError, streamId));
}

TEST_F(CallControlTest, EndingAllCallsDeclinesUnansweredOnesAndEndsTheRest)
{
    const auto started = callInState(calls::sdk::CallSessionState::MainCall, "call-1");
    ResultLog log;
    initiator->prepareIncomingCall(kUser, "call-2", 3, std::nullopt, log.callback());
    client->incoming.back().answer({});
    thread->drain();
    auto prepared = stateNotification(sessionState(calls::sdk::CallSessionState::Prepared), "call-2");
    prepared.requestId = "req-2";
    notify(prepared);
    startFollowedCall("req-x", OvTypes::ContactId{8});

    EXPECT_EQ(initiator->endAllCalls(kUser, log.callback()), result(OperationResult::Success));
    ASSERT_EQ(client->ends.size(), 1u);
    EXPECT_EQ(client->ends.front().args.requestId, "req-1");
    ASSERT_EQ(client->incoming.size(), 2u);
    EXPECT_EQ(client->incoming.back().args.action, calls::sdk::IncomingCallAction::DeclineOne);
    EXPECT_EQ(client->incoming.back().args.callId, "call-2");

    log.results.clear();
    client->ends.front().answer({});
    thread->drain();
    EXPECT_THAT(log.results, ElementsAre(result(OperationResult::Success, started)));

    EXPECT_EQ(initiator->endAllCalls(OvTypes::ContactId{0}, {}), result(OperationResult::Success));
    EXPECT_EQ(client->ends.size(), 2u) << "user 8's call has neither request id nor call id; the others for every user";
    EXPECT_EQ(client->incoming.size(), 3u);
}

TEST_F(CallControlTest, EndingAllCallsOfAUserWithoutCallsSendsNothing)
{
    ResultLog log;
    EXPECT_EQ(initiator->endAllCalls(kUser, log.callback()), result(OperationResult::Success));
    EXPECT_TRUE(client->ends.empty());
    EXPECT_TRUE(log.results.empty());
}

TEST_F(CallControlTest, HoldNeedsAKnownRunningCallNotHeldBySelf)
{
    ResultLog log;
    EXPECT_EQ(checkMessage([&] { initiator->holdOnCall(kUser, "call-1", {}); }), "CallInitiator::holdOnCall callback is empty!");
    EXPECT_EQ(initiator->holdOnCall(kUser, "call-1", log.callback()), result(OperationResult::SendFailed));
    const auto streamId = callInState(calls::sdk::CallSessionState::MainCall);
    EXPECT_EQ(initiator->holdOnCall(kUser, "call-1", log.callback()), result(OperationResult::Success, streamId));
    EXPECT_EQ(client->holds.back().args.callId, "call-1");

    calls::sdk::CallState heldBySelf;
    heldBySelf.holdState = 2;
    notify(stateNotification(heldBySelf));
    EXPECT_EQ(initiator->holdOnCall(kUser, "call-1", log.callback()), result(OperationResult::SendFailed, streamId));
    EXPECT_EQ(client->holds.size(), 1u);

    setRunning(false);
    EXPECT_EQ(initiator->holdOnCall(kUser, "call-1", log.callback()), result(OperationResult::ServiceNotRunning, streamId));
    EXPECT_EQ(initiator->holdOnCall(kUser, "unknown", log.callback()), result(OperationResult::SendFailed));
}

TEST_F(CallControlTest, HoldAndResumeAnswersAreGivenBack)
{
    const auto streamId = callInState(calls::sdk::CallSessionState::MainCall);
    ResultLog log;
    initiator->holdOnCall(kUser, "call-1", log.callback());
    EXPECT_EQ(initiator->resumeCall(kUser, "any-call", log.callback()), result(OperationResult::Success));
    EXPECT_EQ(client->resumes.back().args.callId, "any-call");
    client->holds.back().answer(responseWith<calls::sdk::ChangeCallStateResponse>(calls::sdk::result::ServiceFailure));
    client->resumes.back().answer({});
    thread->drain();
    EXPECT_THAT(log.results, ElementsAre(result(OperationResult::ServiceError, streamId), result(OperationResult::Success)));
}

TEST_F(CallControlTest, ResumeChecksItsCallbackAndTheService)
{
    ResultLog log;
    EXPECT_EQ(checkMessage([&] { initiator->resumeCall(kUser, "c", {}); }), "CallInitiator::resumeCall callback is empty!");
    client->setConnected(false);
    EXPECT_EQ(initiator->resumeCall(kUser, "c", log.callback()), result(OperationResult::SendFailed));
    setRunning(false);
    EXPECT_EQ(initiator->resumeCall(kUser, "c", log.callback()), result(OperationResult::ServiceNotRunning));
}

TEST_F(CallControlTest, MetadataGoesToTheNamedOrTheActiveCall)
{
    ResultLog log;
    Calls::CallMetadata metadata;
    metadata.unreadMsgCount = 4;
    metadata.callDescription = "weekly";
    metadata.targetId = "u5";
    metadata.targetDescription = "Bob";
    EXPECT_EQ(initiator->setupCallMetadata("", metadata, log.callback()), result(OperationResult::ServiceError));
    startFollowedCall();
    EXPECT_EQ(initiator->setupCallMetadata("", metadata, log.callback()), result(OperationResult::ServiceError))
        << "a call without a session is not active";

    callInState(calls::sdk::CallSessionState::MainCall, "call-7");
    EXPECT_EQ(initiator->setupCallMetadata("", metadata, log.callback()), result(OperationResult::Success));
    const auto& args = client->metadata.back().args;
    EXPECT_EQ(args.callId, "call-7");
    EXPECT_EQ(args.unreadMsgCount, 4);
    EXPECT_EQ(args.callDescription, "weekly");
    EXPECT_EQ(args.targetId, "u5");
    EXPECT_EQ(args.targetDescription, "Bob");

    EXPECT_EQ(initiator->setupCallMetadata("elsewhere", {}, log.callback()), result(OperationResult::Success));
    EXPECT_EQ(client->metadata.back().args.callId, "elsewhere");
    EXPECT_FALSE(client->metadata.back().args.unreadMsgCount);
    client->metadata.back().answer(responseWith<calls::sdk::PushCallMetadataResponse>(0, 3));
    thread->drain();
    EXPECT_THAT(log.results, ElementsAre(result(OperationResult::ServiceError)));

    client->setConnected(false);
    EXPECT_EQ(initiator->setupCallMetadata("x", {}, log.callback()), result(OperationResult::Success));
    setRunning(false);
    EXPECT_EQ(initiator->setupCallMetadata("x", {}, log.callback()), result(OperationResult::ServiceNotRunning));
}

TEST_F(CallControlTest, MetadataForAnActiveCallWithoutCallIdIsRefused)
{
    startFollowedCall();
    // Held by the other side before the service named the call: active, but without a call id.
    calls::sdk::CallState held;
    held.holdState = 1;
    auto notification = stateNotification(held);
    notification.requestId = "req-1";
    notify(notification);
    ResultLog log;
    EXPECT_EQ(initiator->setupCallMetadata("", {}, log.callback()), result(OperationResult::SendFailed));
    EXPECT_TRUE(client->metadata.empty());
}

} // namespace
} // namespace CallsTest
