#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/check_exception.h"
#include "initiator_fixture.h"

namespace CallsTest {
namespace {

using OvTypes::Calls::CallFailedReason;
using OvTypes::Calls::CallTarget;
using testing::_;
using testing::ElementsAre;

class OutgoingCallsTest : public InitiatorTest {};

TEST_F(OutgoingCallsTest, NothingIsSentOrToldWhileTheServiceIsNotRunning)
{
    ResultLog log;
    EXPECT_CALL(*stateObserver, onTryCall).Times(0);
    EXPECT_EQ(initiator->callToUser(kUser, 3, {}, log.callback()), result(OperationResult::ServiceNotRunning));
    EXPECT_EQ(initiator->joinCallByLink(kUser, "link", {}, log.callback()), result(OperationResult::ServiceNotRunning));
    EXPECT_EQ(initiator->startChatCall(kUser, 42, {}, log.callback()), result(OperationResult::ServiceNotRunning));
    thread->drain();
    EXPECT_TRUE(client->callsToUser.empty());
    EXPECT_TRUE(client->callsByLink.empty());
    EXPECT_TRUE(client->emptyCalls.empty());
    EXPECT_TRUE(log.results.empty());
}

TEST_F(OutgoingCallsTest, PreconditionsThrowTheirTexts)
{
    setRunning(true);
    EXPECT_EQ(checkMessage([&] { initiator->callToUser(kUser, 3, {}, {}); }), "CallInitiator::callToUser callback is empty!");
    EXPECT_EQ(checkMessage([&] { initiator->joinCallByLink(kUser, "l", {}, {}); }),
              "CallInitiator::joinCallByLink callback is empty!");
    EXPECT_EQ(checkMessage([&] { initiator->startChatCall(kUser, 1, {}, {}); }),
              "CallInitiator::startChatCall callback is empty!");
    EXPECT_EQ(checkMessage([&] { initiator->showCallFailed(kUser, {}, {}); }),
              "CallInitiator::showCallFailed callback is empty!");
    std::string elsewhere;
    onRpcThread([&] { elsewhere = checkMessage([&] { initiator->callToUser(kUser, 3, {}, [](OperationResult) {}); }); });
    EXPECT_EQ(elsewhere, "call initiator should be used in calls thread!");
}

TEST_F(OutgoingCallsTest, CallToUserTellsTheUsersObserversAndSendsTheParameters)
{
    setRunning(true);
    auto otherUser = std::make_shared<testing::StrictMock<MockCallStateObserver>>();
    stateStorage->attachObserver(OvTypes::ContactId{8}, otherUser, 10);
    EXPECT_CALL(*stateObserver, onTryCall(CallTarget(OvTypes::ContactId{3}), true));
    Calls::CallParameters parameters;
    parameters.micro = true;
    parameters.preferredMicro = "mic";
    parameters.preferredSpeaker = "speaker";
    parameters.preferredCamera = "cam";
    parameters.callDescription = "about";
    parameters.fastCallSetupInfo = Calls::FastCallSetupInfo{"params", "conversation"};
    ResultLog log;
    EXPECT_EQ(initiator->callToUser(kUser, 3, parameters, log.callback()), result(OperationResult::Success));

    ASSERT_EQ(client->callsToUser.size(), 1u);
    const auto& args = client->callsToUser.front().args;
    EXPECT_EQ(args.userId, "7");
    EXPECT_EQ(args.peerId, "3");
    EXPECT_TRUE(args.microOn);
    EXPECT_FALSE(args.cameraOn);
    EXPECT_EQ(args.preferredMicro, "mic");
    EXPECT_EQ(args.preferredSpeaker, "speaker");
    EXPECT_EQ(args.preferredCamera, "cam");
    EXPECT_EQ(args.callDescription, "about");
    EXPECT_EQ(args.fastCallSetupInfo, (calls::sdk::FastCallSetupInfo{"conversation", std::nullopt, "params"}));
    EXPECT_TRUE(log.results.empty());
}

TEST_F(OutgoingCallsTest, JoinByLinkNamesTheChatAndCarriesTheLinkInTheSetUpData)
{
    setRunning(true);
    EXPECT_CALL(*stateObserver, onTryCall(CallTarget(OvTypes::ChatId{55}), false)).Times(2);
    Calls::CallParameters parameters;
    parameters.camera = true;
    parameters.chatId = 55;
    parameters.linkKind = Calls::CallLinkKind::Chat;
    parameters.externalLink = "external";
    parameters.fastCallSetupInfo = Calls::FastCallSetupInfo{"params", "conversation"};
    ResultLog log;
    EXPECT_EQ(initiator->joinCallByLink(kUser, "https://link/1", parameters, log.callback()), result(OperationResult::Success));
    ASSERT_EQ(client->callsByLink.size(), 1u);
    const auto& args = client->callsByLink.front().args;
    EXPECT_EQ(args.link, "https://link/1");
    EXPECT_EQ(args.externalLink, "external");
    EXPECT_TRUE(args.chatCall);
    EXPECT_EQ(args.fastCallSetupInfo, (calls::sdk::FastCallSetupInfo{"conversation", "https://link/1", "params"}));

    parameters.linkKind = static_cast<Calls::CallLinkKind>(2);
    parameters.fastCallSetupInfo.reset();
    initiator->joinCallByLink(kUser, "l2", parameters, log.callback());
    EXPECT_FALSE(client->callsByLink.back().args.chatCall);
    EXPECT_FALSE(client->callsByLink.back().args.fastCallSetupInfo);
}

TEST_F(OutgoingCallsTest, ChatCallSendsThePayloadAndNoSetUpData)
{
    setRunning(true);
    EXPECT_CALL(*stateObserver, onTryCall(CallTarget(OvTypes::ChatId{42}), true));
    Calls::CallParameters parameters;
    parameters.fastCallSetupInfo = Calls::FastCallSetupInfo{"params", "conversation"};
    ResultLog log;
    EXPECT_EQ(initiator->startChatCall(kUser, 42, parameters, log.callback()), result(OperationResult::Success));
    ASSERT_EQ(client->emptyCalls.size(), 1u);
    EXPECT_EQ(client->emptyCalls.front().args.createCallPayload, "\"chat_id\":\"42\"");
    EXPECT_EQ(client->emptyCalls.front().args.createCallPayload.size(), 14u);
    EXPECT_FALSE(client->emptyCalls.front().args.fastCallSetupInfo);
}

TEST_F(OutgoingCallsTest, ARequestTheClientDoesNotTakeFailsAfterTheObserversWereTold)
{
    setRunning(true);
    client->setConnected(false);
    EXPECT_CALL(*stateObserver, onTryCall);
    ResultLog log;
    EXPECT_EQ(initiator->callToUser(kUser, 3, {}, log.callback()), result(OperationResult::SendFailed));
    thread->drain();
    EXPECT_TRUE(log.results.empty());
}

TEST_F(OutgoingCallsTest, AnObserverThatThrowsFailsTheOperationAndNothingIsSent)
{
    setRunning(true);
    EXPECT_CALL(*stateObserver, onTryCall).WillOnce([](auto, bool) { throw std::runtime_error("observer failed"); });
    ResultLog log;
    EXPECT_EQ(initiator->callToUser(kUser, 3, {}, log.callback()), result(OperationResult::SendFailed));
    EXPECT_TRUE(client->callsToUser.empty());
}

TEST_F(OutgoingCallsTest, AGoodAnswerCreatesOneFollowedStreamAndReportsItsId)
{
    setRunning(true);
    ResultLog log;
    initiator->callToUser(kUser, 3, {}, log.callback());
    calls::sdk::StartCallResponse response;
    response.requestId = "req-9";
    client->callsToUser.front().answer(response);
    EXPECT_TRUE(log.results.empty()) << "answers are handled on the calls thread";
    thread->drain();
    EXPECT_THAT(log.results, ElementsAre(result(OperationResult::Success, 1)));
    ASSERT_EQ(client->callStreams.size(), 1u);
    EXPECT_EQ(client->callStreams.front().args.requestId, "req-9");
    EXPECT_FALSE(client->callStreams.front().args.callId);
}

TEST_F(OutgoingCallsTest, FailedAnswersGiveServiceErrorAndFollowNothing)
{
    setRunning(true);
    struct Case {
        std::int32_t apiError;
        std::optional<std::string> requestId;
    };
    for (const auto& answer : {Case{calls::sdk::result::ServiceFailure, "req"}, Case{0, std::nullopt}}) {
        ResultLog log;
        initiator->callToUser(kUser, 3, {}, log.callback());
        calls::sdk::StartCallResponse response;
        response.apiError = answer.apiError;
        response.requestId = answer.requestId;
        client->callsToUser.back().answer(response);
        thread->drain();
        EXPECT_THAT(log.results, ElementsAre(result(OperationResult::ServiceError)));
    }
    EXPECT_TRUE(client->callStreams.empty());
}

TEST_F(OutgoingCallsTest, AnAnswerAfterTheInitiatorIsGoneIsDropped)
{
    setRunning(true);
    ResultLog log;
    initiator->callToUser(kUser, 3, {}, log.callback());
    auto pending = client->callsToUser.front();
    initiator.reset();
    calls::sdk::StartCallResponse response;
    response.requestId = "req";
    pending.answer(response);
    thread->drain();
    EXPECT_TRUE(log.results.empty());
}

TEST_F(OutgoingCallsTest, FailedCallMapsItsReasonToTheServicesCode)
{
    setRunning(true);
    struct Case {
        int reason;
        std::int64_t code;
    };
    const std::vector<Case> cases{{1, -1}, {2, 1},   {3, 3},  {4, 4},   {5, 2},   {6, 5},  {7, 6},   {8, 7},
                                  {9, 8},  {10, 12}, {11, 9}, {12, 10}, {13, 11}, {0, -1}, {14, -1}, {16, -1}};
    for (const auto& item : cases) {
        ResultLog log;
        OvTypes::Calls::CallFailedDescription description{OvTypes::ChatId{9}, "the chat",
                                                          static_cast<CallFailedReason>(item.reason)};
        EXPECT_EQ(initiator->showCallFailed(kUser, description, log.callback()), result(OperationResult::Success));
        const auto& args = client->failedCalls.back().args;
        EXPECT_EQ(args.fastCallErrorInfo.failureCode, item.code) << "reason " << item.reason;
        EXPECT_EQ(args.fastCallErrorInfo.targetId, "9");
        EXPECT_EQ(args.fastCallErrorInfo.targetDescription, "the chat");
        EXPECT_EQ(args.userId, "7");
    }
}

TEST_F(OutgoingCallsTest, FailedCallWhileTheServiceIsDownStillOffersTheRequest)
{
    EXPECT_CALL(*stateObserver, onTryCall).Times(0);
    ResultLog log;
    OvTypes::Calls::CallFailedDescription description{OvTypes::ContactId{5}, "someone", static_cast<CallFailedReason>(10)};
    EXPECT_EQ(initiator->showCallFailed(kUser, description, log.callback()), result(OperationResult::Success));
    EXPECT_EQ(client->failedCalls.back().args.fastCallErrorInfo.failureCode, 11);

    client->setConnected(false);
    EXPECT_EQ(initiator->showCallFailed(kUser, description, log.callback()), result(OperationResult::ServiceNotRunning));
    setRunning(true);
    EXPECT_EQ(initiator->showCallFailed(kUser, description, log.callback()), result(OperationResult::Success));
}

TEST_F(OutgoingCallsTest, ContactAndChatTargetsShareTheirText)
{
    setRunning(true);
    ResultLog log;
    initiator->showCallFailed(kUser, {OvTypes::ContactId{7}, "", CallFailedReason::Unknown}, log.callback());
    initiator->showCallFailed(kUser, {OvTypes::ChatId{7}, "", CallFailedReason::Unknown}, log.callback());
    EXPECT_EQ(client->failedCalls.at(0).args.fastCallErrorInfo.targetId,
              client->failedCalls.at(1).args.fastCallErrorInfo.targetId);
}

} // namespace
} // namespace CallsTest
