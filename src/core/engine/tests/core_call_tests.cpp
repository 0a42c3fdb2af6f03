// Two calls cores in one process place direct calls through the stand-in calls server.

#include "core_call_ground.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

namespace {

using namespace calls;
using namespace calls::call_test;

class CoreCallTest : public testing::Test {
protected:
    CoreCallTest()
        : caller(ground.caller())
        , callee(ground.callee())
    {
    }

    ~CoreCallTest() override
    {
        caller.reset();
        callee.reset();
    }

    // The caller starts; the callee learns of the call on the control port and takes its parameters.
    void placeCall()
    {
        caller->engine->startAsExternal(false, std::nullopt, {"2002"}, true, false, false);
        ASSERT_TRUE(caller->seen.waitFor([&] { return caller->seen.conversationId || caller->seen.initFailure; }));
        ASSERT_FALSE(caller->seen.initFailure) << *caller->seen.initFailure;
        const auto conversationId = ground.waitForIncomingCall();
        ASSERT_EQ(conversationId, *caller->seen.conversationId);
        callee->engine->handleIncomingCall(conversationId, std::nullopt, true, false, false);
        ASSERT_TRUE(callee->seen.waitFor([&] { return callee->seen.conversationId || callee->seen.initFailure; }));
        ASSERT_FALSE(callee->seen.initFailure) << *callee->seen.initFailure;
    }

    ParticipantKeyInternal keyOf(Party& party)
    {
        auto state = party.engine->lockStateShared();
        return state->selfKey();
    }

    CallGround ground;
    std::unique_ptr<Party> caller;
    std::unique_ptr<Party> callee;
};

TEST_F(CoreCallTest, AcceptedCallConnectsDirectlyCarriesAudioBothWaysAndEndsOnceOnEachSide)
{
    DefaultLogCapture log;
    placeCall();
    callee->engine->acceptIncomingCall(true, false);
    EXPECT_TRUE(callee->seen.waitFor([&] { return callee->seen.incomingAccepted; }));
    EXPECT_TRUE(caller->seen.waitFor([&] { return caller->seen.acceptedByOther; }));

    ASSERT_TRUE(caller->seen.waitFor([&] { return caller->seen.directConnected; })) << "caller";
    ASSERT_TRUE(callee->seen.waitFor([&] { return callee->seen.directConnected; })) << "callee";

    const auto callerKey = keyOf(*caller);
    const auto calleeKey = keyOf(*callee);
    for (auto [party, remote] : {std::pair{caller.get(), calleeKey}, std::pair{callee.get(), callerKey}}) {
        CallStatData stats;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        do {
            stats = party->statistics(remote);
            if (receivedAudio(stats))
                break;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_TRUE(receivedAudio(stats)) << toDescription(remote);
        EXPECT_TRUE(stats.networkPath.has_value());
    }
    // Both sides' first-packet observers saw audio.
    EXPECT_TRUE(log.waitForCount("First RTP packet received of type: audio", 2));

    caller->engine->endCall(signaling::HangupReason::HUNGUP, std::nullopt, {}, true);
    ASSERT_TRUE(caller->seen.waitFor([&] { return !caller->seen.ends.empty(); }));
    ASSERT_TRUE(callee->seen.waitFor([&] { return !callee->seen.ends.empty(); }));
    EXPECT_EQ(caller->seen.ends.front().reason, signaling::HangupReason::HUNGUP);
    EXPECT_TRUE(caller->seen.ends.front().hangupSent);
    EXPECT_EQ(callee->seen.ends.front().reason, signaling::HangupReason::HUNGUP);
    // Each side's one-second fallback of the hang-up has run on the internal queue: still one end each.
    std::promise<void> passed;
    TaskExecutor::getInstanceRef().post(TaskThread::internal, [&passed] { passed.set_value(); }, boost::posix_time::seconds(2));
    ASSERT_EQ(passed.get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(caller->seen.ends.size(), 1u);
    EXPECT_EQ(callee->seen.ends.size(), 1u);
}

TEST_F(CoreCallTest, ADeclinedCallEndsTheCallersCallWithTheCalleesReason)
{
    placeCall();
    callee->engine->endCall(signaling::HangupReason::REJECTED, std::nullopt, {}, true);
    ASSERT_TRUE(caller->seen.waitFor([&] { return !caller->seen.ends.empty(); }));
    EXPECT_EQ(caller->seen.ends.front().reason, signaling::HangupReason::REJECTED);
    ASSERT_TRUE(callee->seen.waitFor([&] { return !callee->seen.ends.empty(); }));
    EXPECT_EQ(callee->seen.ends.front().reason, signaling::HangupReason::REJECTED);
}

TEST_F(CoreCallTest, AConnectionThatListsTheSelfPartyHungUpEndsTheCallAsFailed)
{
    placeCall();
    callee->engine->acceptIncomingCall(true, false);
    ASSERT_TRUE(callee->seen.waitFor([&] { return callee->seen.incomingAccepted; }));
    // The server's record of the caller goes stale as HUNGUP; the caller's signaling link comes back
    // and its "connection" lists the caller so.
    const auto callerUid = keyOf(*caller).id;
    const auto stale =
        control(ground.ports.control, "POST", "/faults", fmt::format(R"({{"kind":"stale-party-state","uid":{},"state":"HUNGUP"}})", callerUid));
    ASSERT_EQ(stale.at("changed"), 1);
    control(ground.ports.control, "POST", "/faults", fmt::format(R"({{"kind":"drop-websocket","uid":{}}})", callerUid));
    ASSERT_TRUE(caller->seen.waitFor([&] { return !caller->seen.ends.empty(); }));
    EXPECT_EQ(caller->seen.ends.front().reason, signaling::HangupReason::FAILED);
    EXPECT_TRUE(caller->seen.ends.front().hangupSent);
}

} // namespace

namespace {

struct EndingError {
    const char* message;
    signaling::HangupReason reason;
};

class ServerErrorTest : public testing::TestWithParam<EndingError> {
protected:
    CallGround ground;
};

// Each error ends a core that has no call yet with its reason; the error's wire name must match
// exactly, so "obsolete-client" (without "gen.") routes nowhere and the later error ends the call.
TEST_P(ServerErrorTest, EndsTheCallWithItsReason)
{
    auto party = ground.caller();
    auto& dispatcher = party->engine->signalingDispatcher();
    dispatcher.handleMessage(R"({"type":"error","error":"obsolete-client","message":"update"})");
    dispatcher.handleMessage(R"({"type":"notification","notification":"gen.obsoleteClient"})");
    dispatcher.handleMessage(GetParam().message);
    ASSERT_TRUE(party->seen.waitFor([&] { return !party->seen.ends.empty(); }));
    EXPECT_EQ(party->seen.ends.front().reason, GetParam().reason);
    EXPECT_EQ(party->seen.ends.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ServerErrors, ServerErrorTest,
    testing::Values(EndingError{R"({"type":"error","error":"conversation-not-found"})", signaling::HangupReason::KILLED},
                    EndingError{R"({"type":"error","error":"invalid-token"})", signaling::HangupReason::FAILED},
                    EndingError{R"({"type":"error","error":"participant-not-found"})", signaling::HangupReason::SOCKET_CLOSED},
                    EndingError{R"({"type":"error","error":"conversation-ended"})", signaling::HangupReason::KILLED_WITHOUT_DELETE},
                    EndingError{R"({"type":"error","error":"gen.obsoleteClient","message":"update"})",
                                signaling::HangupReason::OBSOLETE_CLIENT}));

} // namespace
