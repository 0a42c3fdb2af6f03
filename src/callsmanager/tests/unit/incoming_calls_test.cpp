#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "initiator_fixture.h"

namespace CallsTest {
namespace {

using testing::ElementsAre;
using Action = calls::sdk::IncomingCallAction;

class IncomingCallsTest : public InitiatorTest {
protected:
    void answerIncoming(std::size_t index, std::int32_t apiError = 0, std::optional<std::int64_t> errorCode = {})
    {
        calls::sdk::ProcessIncomingCallResponse response;
        response.apiError = apiError;
        response.errorCode = errorCode;
        client->incoming.at(index).answer(response);
        thread->drain();
    }
};

TEST_F(IncomingCallsTest, NothingIsSentWhileTheServiceIsNotRunning)
{
    ResultLog log;
    EXPECT_EQ(initiator->prepareIncomingCall(kUser, "c", 3, std::nullopt, log.callback()),
              result(OperationResult::ServiceNotRunning));
    EXPECT_EQ(initiator->acceptIncomingCall(kUser, "c", {}, log.callback()), result(OperationResult::ServiceNotRunning));
    EXPECT_EQ(initiator->declineIncomingCall(kUser, "c", Calls::DeclineOption::Reject, log.callback()),
              result(OperationResult::ServiceNotRunning));
    EXPECT_TRUE(client->incoming.empty());
    EXPECT_EQ(checkMessage([&] { initiator->prepareIncomingCall(kUser, "c", 3, std::nullopt, {}); }),
              "CallInitiator::prepareIncomingCall callback is empty!");
    EXPECT_EQ(checkMessage([&] { initiator->acceptIncomingCall(kUser, "c", {}, {}); }),
              "CallInitiator::acceptIncomingCall callback is empty!");
    EXPECT_EQ(checkMessage([&] { initiator->declineIncomingCall(kUser, "c", {}, {}); }),
              "CallInitiator::declineIncomingCall callback is empty!");
}

TEST_F(IncomingCallsTest, PrepareAlwaysNamesTheCallerAndCarriesSetUpDataWhenGiven)
{
    setRunning(true);
    ResultLog log;
    initiator->prepareIncomingCall(kUser, "call-5", 0, std::nullopt, log.callback());
    initiator->prepareIncomingCall(kUser, "call-6", 9, "caller-params", log.callback());
    ASSERT_EQ(client->incoming.size(), 2u);
    const auto& plain = client->incoming[0].args;
    EXPECT_EQ(plain.action, Action::Prepare);
    EXPECT_EQ(plain.userId, "7");
    EXPECT_EQ(plain.callerId, "0");
    EXPECT_FALSE(plain.microOn);
    EXPECT_FALSE(plain.cameraOn);
    EXPECT_FALSE(plain.fastCallSetupInfo);
    EXPECT_FALSE(plain.callerDescription);
    EXPECT_EQ(client->incoming[1].args.fastCallSetupInfo,
              (calls::sdk::FastCallSetupInfo{"call-6", std::nullopt, "caller-params"}));
}

TEST_F(IncomingCallsTest, AcceptSendsTheChosenMediaAndTheCallerOnlyWhenKnown)
{
    setRunning(true);
    Calls::CallParameters parameters;
    parameters.micro = true;
    parameters.camera = true;
    parameters.callDescription = "who";
    parameters.fastCallSetupInfo = Calls::FastCallSetupInfo{"params", "conversation"};
    ResultLog log;
    initiator->acceptIncomingCall(kUser, "call-5", parameters, log.callback());
    parameters.callerId = 12;
    initiator->acceptIncomingCall(kUser, "call-6", parameters, log.callback());
    const auto& first = client->incoming[0].args;
    EXPECT_EQ(first.action, Action::Accept);
    EXPECT_TRUE(first.microOn);
    EXPECT_TRUE(first.cameraOn);
    EXPECT_FALSE(first.callerId);
    EXPECT_EQ(first.callerDescription, "who");
    EXPECT_EQ(first.fastCallSetupInfo, (calls::sdk::FastCallSetupInfo{"conversation", std::nullopt, "params"}));
    EXPECT_EQ(client->incoming[1].args.callerId, "12");
}

TEST_F(IncomingCallsTest, DeclineOptionOneIndicatesBusyAndEveryOtherRejects)
{
    setRunning(true);
    ResultLog log;
    for (int option : {1, 0, 2, 9}) {
        initiator->declineIncomingCall(kUser, "call", static_cast<Calls::DeclineOption>(option), log.callback());
    }
    std::vector<Action> actions;
    for (const auto& request : client->incoming) {
        actions.push_back(request.args.action);
        EXPECT_FALSE(request.args.callerId);
    }
    EXPECT_THAT(actions, ElementsAre(Action::DeclineOne, Action::DeclineTwo, Action::DeclineTwo, Action::DeclineTwo));
}

TEST_F(IncomingCallsTest, ARequestTheClientDoesNotTakeFailsByItsKind)
{
    setRunning(true);
    client->setConnected(false);
    ResultLog log;
    EXPECT_EQ(initiator->prepareIncomingCall(kUser, "c", 3, std::nullopt, log.callback()), result(OperationResult::SendFailed));
    EXPECT_EQ(initiator->acceptIncomingCall(kUser, "c", {}, log.callback()), result(OperationResult::SendFailed));
    EXPECT_EQ(initiator->declineIncomingCall(kUser, "c", Calls::DeclineOption::Reject, log.callback()),
              result(OperationResult::ServiceError));
}

TEST_F(IncomingCallsTest, APreparedCallIsFollowedByItsCallIdAndReusedByTheAccept)
{
    setRunning(true);
    ResultLog log;
    EXPECT_EQ(initiator->prepareIncomingCall(kUser, "call-5", 3, std::nullopt, log.callback()), result(OperationResult::Success));
    answerIncoming(0, 0, 99);
    ASSERT_EQ(client->callStreams.size(), 1u);
    EXPECT_EQ(client->callStreams.front().args.callId, "call-5");
    EXPECT_FALSE(client->callStreams.front().args.requestId);

    initiator->prepareIncomingCall(kUser, "call-5", 3, std::nullopt, log.callback());
    answerIncoming(1);
    initiator->acceptIncomingCall(kUser, "call-5", {}, log.callback());
    answerIncoming(2);
    EXPECT_THAT(log.results,
                ElementsAre(result(OperationResult::Success, 1), result(OperationResult::ServiceError),
                            result(OperationResult::Success, 1)));
    EXPECT_EQ(client->callStreams.size(), 1u);
    EXPECT_TRUE(client->partyStreams.empty());
}

TEST_F(IncomingCallsTest, AnAcceptedCallWithoutCallerStillCountsAsIncoming)
{
    setRunning(true);
    ResultLog log;
    initiator->acceptIncomingCall(kUser, "call-5", {}, log.callback());
    answerIncoming(0);
    EXPECT_THAT(log.results, ElementsAre(result(OperationResult::Success, 1)));
    // With a caller recorded (0) and no session yet, ending all calls declines it.
    initiator->endAllCalls(kUser, log.callback());
    ASSERT_EQ(client->incoming.size(), 2u);
    EXPECT_EQ(client->incoming.back().args.action, Action::DeclineOne);
    EXPECT_TRUE(client->ends.empty());
}

TEST_F(IncomingCallsTest, FailedAnswersAndDeclinesFollowNothing)
{
    setRunning(true);
    ResultLog log;
    initiator->prepareIncomingCall(kUser, "call-5", 3, std::nullopt, log.callback());
    answerIncoming(0, calls::sdk::result::ServiceFailure);
    initiator->declineIncomingCall(kUser, "call-5", Calls::DeclineOption::Reject, log.callback());
    answerIncoming(1);
    EXPECT_THAT(log.results, ElementsAre(result(OperationResult::ServiceError), result(OperationResult::Success)));
    EXPECT_TRUE(client->callStreams.empty());
}

TEST_F(IncomingCallsTest, AnAnswerAfterTheInitiatorIsGoneIsDropped)
{
    setRunning(true);
    ResultLog log;
    initiator->acceptIncomingCall(kUser, "call-5", {}, log.callback());
    auto pending = client->incoming.front();
    initiator.reset();
    pending.answer({});
    thread->drain();
    EXPECT_TRUE(log.results.empty());
}

} // namespace
} // namespace CallsTest
