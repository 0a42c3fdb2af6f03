#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "initiator_fixture.h"

namespace CallsTest {
namespace {

using testing::ElementsAre;
using Participants = OvTypes::Calls::ParticipantsParameters;
using ServiceType = Calls::Native::StaticConfig::ServiceType;

calls::sdk::PartyNotification parties(std::optional<std::vector<calls::sdk::PartyStateChange>> updated,
                                      std::optional<std::vector<std::string>> removed)
{
    calls::sdk::PartyNotification notification;
    notification.updated = std::move(updated);
    notification.removed = std::move(removed);
    return notification;
}

class CallPartiesTest : public InitiatorTest {
protected:
    CallPartiesTest()
        : InitiatorTest(ServiceType::Alternative)
    {
        setRunning(true);
        streamId = callInState(calls::sdk::CallSessionState::MainCall);
    }

    void notifyParties(const calls::sdk::PartyNotification& notification)
    {
        client->partyStreams.back().answer(notification);
        thread->drain();
    }

    Calls::StreamId streamId = -1;
};

TEST_F(CallPartiesTest, TheFirstCallIdSubscribesThePartiesOnceByCallId)
{
    ASSERT_EQ(client->partyStreams.size(), 1u);
    EXPECT_EQ(client->partyStreams.front().args.callId, "call-1");
    notify(stateNotification(sessionState(calls::sdk::CallSessionState::MainCall), "call-1"));
    EXPECT_EQ(client->partyStreams.size(), 1u);
}

TEST_F(CallPartiesTest, ChangesAreReportedUnderTheCallsStreamId)
{
    EXPECT_CALL(*notificationsObserver,
                onParticipantsChanged(streamId, (Participants{{{101, 1}, {102, 0}}, {OvTypes::ContactId{103}}})));
    notifyParties(parties(std::vector<calls::sdk::PartyStateChange>{{"101", calls::sdk::PartyState::Active},
                                                                    {"102", calls::sdk::PartyState::Inactive}},
                          std::vector<std::string>{"103"}));
}

TEST_F(CallPartiesTest, IdTextsAreReadUpToTheirDigits)
{
    EXPECT_CALL(*notificationsObserver, onParticipantsChanged(streamId, (Participants{{{0, 1}, {55, 1}}, {}})));
    notifyParties(parties(std::vector<calls::sdk::PartyStateChange>{{"abc", calls::sdk::PartyState::Active},
                                                                    {"55xy", calls::sdk::PartyState::Active}},
                          std::nullopt));
}

TEST_F(CallPartiesTest, EmptyOrMissingListsReportNothing)
{
    EXPECT_CALL(*notificationsObserver, onParticipantsChanged).Times(0);
    notifyParties(parties(std::vector<calls::sdk::PartyStateChange>{}, std::vector<std::string>{}));
    notifyParties(parties(std::nullopt, std::nullopt));
    calls::sdk::PartyNotification transport;
    transport.apiError = calls::sdk::result::TransportError;
    notifyParties(transport);
}

TEST_F(CallPartiesTest, ATimedOutPartiesStreamIsSubscribedAgainWithTheSameCallId)
{
    calls::sdk::PartyNotification timedOut;
    timedOut.apiError = calls::sdk::result::TimeToLiveExpired;
    notifyParties(timedOut);
    auto& partiesTimer = *timers->timers.at(1);
    ASSERT_EQ(partiesTimer.starts(), 1);
    ASSERT_TRUE(partiesTimer.fire());
    thread->drain();
    ASSERT_EQ(client->partyStreams.size(), 2u);
    EXPECT_EQ(client->partyStreams.back().args.callId, "call-1");
    EXPECT_EQ(startFollowedCall("next"), 3) << "the parties stream kept its id";
}

TEST_F(CallPartiesTest, AnExpiredCallHearsNothingAndItsStreamIsClosed)
{
    const auto operation = client->partyStreams.front().id;
    // The call's notification stream ends: nothing but the parties stream refers to the call.
    client->callStreams.front().callback = nullptr;
    thread->drain();
    EXPECT_CALL(*notificationsObserver, onParticipantsChanged).Times(0);
    auto pending = client->partyStreams.front();
    client->partyStreams.front().callback = nullptr;
    pending.answer(parties(std::vector<calls::sdk::PartyStateChange>{{"1", calls::sdk::PartyState::Active}}, std::nullopt));
    pending.callback = nullptr;
    thread->drain();
    EXPECT_THAT(client->cancelled, testing::Contains(operation));
}

class MainServicePartiesTest : public InitiatorTest {};

TEST_F(MainServicePartiesTest, TheMainServiceHasNoPartiesStream)
{
    setRunning(true);
    callInState(calls::sdk::CallSessionState::MainCall);
    EXPECT_TRUE(client->partyStreams.empty());
}

} // namespace
} // namespace CallsTest
