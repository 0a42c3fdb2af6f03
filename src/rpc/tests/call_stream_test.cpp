// Each call's notifications: what happened before the messenger subscribed, then every change.
#include "harness.h"

using namespace calls::sdk;

namespace rudiv::rpc::test {
namespace {

const CallState& stateOf(const CallNotification& notification)
{
    static const CallState none;
    if (!notification.event)
        return none;
    const auto* state = std::get_if<CallState>(&*notification.event);
    return state ? *state : none;
}

template <class Event>
bool holds(const CallNotification& notification)
{
    return notification.event && std::holds_alternative<Event>(*notification.event);
}

class CallStreamTest : public LinkTest {
protected:
    void SetUp() override
    {
        makeServer();
        newCalls = listen<NewCallRequestEvent>();
        incoming = listen<ProcessIncomingCallRequestEvent>();
    }

    std::string startCall()
    {
        StartCallToPeerArgs args;
        args.userId = "7";
        args.peerId = "8";
        const auto answer = answerOf<StartCallResponse>([&](auto sink) { return m_client->startCallToUser(args, sink); });
        EXPECT_EQ(answer.apiError, result::Success);
        return answer.requestId.value_or("");
    }

    // Subscribes and returns the inbox and a flag raised when the stream lets its callback go.
    std::pair<std::shared_ptr<Inbox<CallNotification>>, std::shared_ptr<Flag>> follow(CallStreamArgs args)
    {
        auto inbox = Inbox<CallNotification>::make();
        auto released = std::make_shared<Flag>();
        EXPECT_NE(m_client->subscribeToCallStream(std::move(args),
                                                  [sink = inbox->sink(), probe = std::make_shared<ReleaseProbe>(released)](
                                                      const CallNotification& n) { sink(n); }),
                  0u);
        return {inbox, released};
    }

    std::shared_ptr<Inbox<NewCallRequestEvent>> newCalls;
    std::shared_ptr<Inbox<ProcessIncomingCallRequestEvent>> incoming;
};

TEST_F(CallStreamTest, WhatHappensBeforeTheSubscriptionIsReplayed)
{
    // The service reports the call before its answer can reach the messenger.
    m_server->subscribe(std::function<void(const NewCallRequestEvent&)>([this](const NewCallRequestEvent& event) {
        m_server->setCallStarted(event.reqId, "call-1", CallSessionState::WaitingHall);
        m_server->setCallMediaState(event.reqId, "call-1", MediaDeviceType::Microphone, true);
        m_server->setCallJoinLink("call-1", "https://join/1");
    }));
    startLink();
    const std::string requestId = startCall();

    auto [calls, released] = follow({requestId, std::nullopt});
    ASSERT_TRUE(calls->waitFor(1));

    const CallNotification first = calls->at(0);
    EXPECT_EQ(first.apiError, result::Success);
    EXPECT_EQ(first.requestId, requestId);
    EXPECT_EQ(first.callId, "call-1");
    const CallState& state = stateOf(first);
    EXPECT_EQ(state.sessionState, CallSessionState::WaitingHall);
    EXPECT_EQ(state.mediaState, (MediaState{true, false, false}));
    EXPECT_EQ(state.joinLink, "https://join/1");
}

TEST_F(CallStreamTest, ChangesArriveInOrderUntilTheCallEnds)
{
    startLink();
    const std::string requestId = startCall();
    m_server->setCallStarted(requestId, "call-1", CallSessionState::WaitingHall);
    auto [calls, released] = follow({requestId, std::nullopt});
    ASSERT_TRUE(calls->waitFor(1));

    m_server->setCallSessionState(requestId, "call-1", CallSessionState::MainCall);
    m_server->setCallAccepted("call-1");
    m_server->setCallHandState("call-1", HandState::Up);
    m_server->setCallViewMode("call-1", ViewMode::Speaker);
    m_server->setCallTileGroupInfo("call-1", TileGroupInfo{3, 1}, std::nullopt);
    m_server->setCallMediaAvailability(std::nullopt, "call-1", MediaDeviceType::Camera, 0xa);
    m_server->setCallOnHold("call-1", true);
    m_server->setCallResumed("call-1");
    m_server->setCallEnded(requestId, "call-1", CallTerminationSide::Server);
    ASSERT_TRUE(released->wait());

    const std::vector<CallNotification> all = calls->items();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(stateOf(all[1]).sessionState, CallSessionState::MainCall);
    EXPECT_EQ(stateOf(all[2]).accepted, true);
    EXPECT_TRUE(stateOf(all[2]).startTs);
    EXPECT_EQ(stateOf(all[3]).handState, HandState::Up);
    EXPECT_EQ(stateOf(all[4]).viewMode, ViewMode::Speaker);
    EXPECT_EQ(stateOf(all[5]).listTileGroup, (TileGroupInfo{3, 1}));
    EXPECT_FALSE(stateOf(all[5]).gridTileGroup);
    EXPECT_EQ(stateOf(all[6]).cameraFlags, 0xau);
    EXPECT_EQ(stateOf(all[7]).holdState, 2);
    EXPECT_EQ(stateOf(all[8]).holdState, 0);
    ASSERT_TRUE(holds<CallEnded>(all[9]));
    EXPECT_EQ(std::get<CallEnded>(*all[9].event).terminationSide, CallTerminationSide::Server);
    EXPECT_FALSE(std::get<CallEnded>(*all[9].event).postCallAction);
    // An orderly end adds no failure notification.
    for (const CallNotification& notification : all)
        EXPECT_EQ(notification.apiError, result::Success);
}

TEST_F(CallStreamTest, SubscribingAgainReplaysTheWholeState)
{
    startLink();
    const std::string requestId = startCall();
    m_server->setCallStarted(requestId, "call-1", CallSessionState::MainCall);
    auto [first, firstReleased] = follow({requestId, std::nullopt});
    ASSERT_TRUE(first->waitFor(1));
    m_server->setCallAccepted("call-1");
    m_server->setCallMediaState(requestId, "call-1", MediaDeviceType::Camera, true);
    m_server->setCallMediaAvailability(requestId, "call-1", MediaDeviceType::Microphone, 3);
    m_server->setCallOnHold("call-1", false);
    ASSERT_TRUE(first->waitFor(5));

    auto [second, secondReleased] = follow({std::nullopt, std::string("call-1")});
    ASSERT_TRUE(second->waitFor(1));

    EXPECT_EQ(stateOf(second->at(0)), stateOf(first->at(4)));
    EXPECT_EQ(stateOf(second->at(0)).holdState, 1);
    EXPECT_EQ(second->at(0).requestId, requestId);
}

TEST_F(CallStreamTest, UnknownCallIsNotFound)
{
    startLink();
    auto [calls, released] = follow({std::string("no-such-request"), std::nullopt});
    ASSERT_TRUE(released->wait());

    ASSERT_EQ(calls->size(), 1u);
    EXPECT_TRUE(holds<CallNotFound>(calls->at(0)));
    EXPECT_EQ(calls->at(0).requestId, "no-such-request");
}

TEST_F(CallStreamTest, EndedCallIsReplayedWithItsEnd)
{
    startLink();
    const std::string requestId = startCall();
    m_server->setCallFailed(requestId, 486);
    // Nothing may happen to a call after its end.
    m_server->setCallStarted(requestId, "call-1", CallSessionState::MainCall);

    auto [calls, released] = follow({requestId, std::nullopt});
    ASSERT_TRUE(released->wait());

    ASSERT_EQ(calls->size(), 1u);
    EXPECT_TRUE(holds<CallFailed>(calls->at(0)));
    EXPECT_EQ(calls->at(0).errorCode, 486);
}

TEST_F(CallStreamTest, PostCallViewThenItsCompletion)
{
    startLink();
    const std::string requestId = startCall();
    m_server->setCallStarted(requestId, "call-1", CallSessionState::MainCall);
    auto [calls, released] = follow({requestId, std::nullopt});
    ASSERT_TRUE(calls->waitFor(1));

    m_server->setCallEndedWithPostmortem(requestId, "call-1", CallTerminationSide::Server, 486);
    ASSERT_TRUE(calls->waitFor(2));
    m_server->setCallPostmortemCompleted({"call-1", true}, PostCallAction::OpenChat);
    ASSERT_TRUE(released->wait());

    ASSERT_EQ(calls->size(), 3u);
    EXPECT_EQ(stateOf(calls->at(1)).sessionState, CallSessionState::PostCall);
    EXPECT_EQ(calls->at(1).errorCode, 486);
    ASSERT_TRUE(holds<CallEnded>(calls->at(2)));
    const auto ended = std::get<CallEnded>(*calls->at(2).event);
    EXPECT_EQ(ended.terminationSide, CallTerminationSide::Server);
    EXPECT_EQ(ended.postCallAction, static_cast<std::int32_t>(PostCallAction::OpenChat));
}

TEST_F(CallStreamTest, IncomingCallFollowedByItsCallIdLearnsTheRequestId)
{
    startLink();
    ProcessIncomingCallArgs args;
    args.callId = "call-9";
    args.action = IncomingCallAction::Prepare;
    args.userId = "7";
    const auto answer =
        answerOf<ProcessIncomingCallResponse>([&](auto sink) { return m_client->processIncomingCall(args, sink); });
    ASSERT_EQ(answer.apiError, result::Success);

    auto [calls, released] = follow({std::nullopt, std::string("call-9")});
    ASSERT_TRUE(calls->waitFor(1));
    m_server->setCallStarted(std::nullopt, "call-9", CallSessionState::Prepared);
    ASSERT_TRUE(calls->waitFor(2));

    EXPECT_FALSE(calls->at(0).event);
    EXPECT_EQ(calls->at(0).requestId, answer.requestId);
    EXPECT_EQ(calls->at(0).callId, "call-9");
    EXPECT_EQ(stateOf(calls->at(1)).sessionState, CallSessionState::Prepared);
}

TEST_F(CallStreamTest, ChatAndProfileRequestsReachWhoFollowsTheCall)
{
    startLink();
    const std::string requestId = startCall();
    m_server->setCallStarted(requestId, "call-1", CallSessionState::MainCall);
    auto [calls, released] = follow({requestId, std::nullopt});
    ASSERT_TRUE(calls->waitFor(1));

    m_server->signalOpenChat("call-1");
    m_server->signalOpenProfile("call-1", "55");
    ASSERT_TRUE(calls->waitFor(3));

    EXPECT_TRUE(holds<OpenChat>(calls->at(1)));
    ASSERT_TRUE(holds<OpenProfile>(calls->at(2)));
    EXPECT_EQ(std::get<OpenProfile>(*calls->at(2).event).userId, "55");
}

TEST_F(CallStreamTest, SubscriptionWithoutIdsIsRefused)
{
    startLink();
    auto [calls, released] = follow({});
    ASSERT_TRUE(released->wait());
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ(calls->at(0).apiError, result::InvalidRequest);
}

TEST_F(CallStreamTest, PartiesAreReplayedThenFollowed)
{
    startLink();
    const std::string requestId = startCall();
    m_server->setCallStarted(requestId, "call-1", CallSessionState::MainCall);
    m_server->setJoinedParties("p1", "call-1", {"101", "102"});

    auto parties = Inbox<PartyNotification>::make();
    ASSERT_NE(m_client->subscribeToPartyStream({"call-1"}, parties->sink()), 0u);
    ASSERT_TRUE(parties->waitFor(1));
    m_server->setUpdatedParties("p2", "call-1", {"102", "103"}, {PartyState::Inactive, PartyState::Active});
    m_server->setLeftParties("p3", "call-1", {"101"});
    ASSERT_TRUE(parties->waitFor(3));

    const std::vector<PartyNotification> all = parties->items();
    EXPECT_EQ(all[0].callId, "call-1");
    EXPECT_EQ(all[0].requestId, requestId);
    EXPECT_EQ(all[0].updated, (std::vector<PartyStateChange>{{"101", PartyState::Active}, {"102", PartyState::Active}}));
    EXPECT_FALSE(all[0].removed);
    EXPECT_EQ(all[1].updated, (std::vector<PartyStateChange>{{"102", PartyState::Inactive}, {"103", PartyState::Active}}));
    EXPECT_EQ(all[2].removed, std::vector<std::string>{"101"});
    EXPECT_FALSE(all[2].updated);

    // A late subscriber sees the parties as they are now.
    auto late = Inbox<PartyNotification>::make();
    ASSERT_NE(m_client->subscribeToPartyStream({"call-1"}, late->sink()), 0u);
    ASSERT_TRUE(late->waitFor(1));
    EXPECT_EQ(late->at(0).updated, (std::vector<PartyStateChange>{{"102", PartyState::Inactive}, {"103", PartyState::Active}}));
}

} // namespace
} // namespace rudiv::rpc::test
