#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <unistd.h>

#include "call_requests.h"
#include "controller/call_errors.h"
#include "message_capture.h"
#include "owner_process.h"

namespace {

using namespace ControllerFakes;
using Controllers::CallErrorCode;
using Zired::SessionState;

TEST(EndTexts, RecogniseTheEndByTheFirstMatchingPairOfTexts)
{
    struct Case {
        const char* text;
        const char* caption;
        CallErrorCode expected;
    };
    const Case cases[] = {
        {"", "", CallErrorCode::HUNGUP},
        {"Try to send a message or call later.", "Call has been rejected", CallErrorCode::CANCELED},
        {"Try to send a message or call later", "Call timed out", CallErrorCode::CALL_ENDED},
        {"Check your internet connection and_try calling back", "Call dropped", CallErrorCode::CALL_INIT_FAILURE},
        {"Check your internet connection and_try joining the_call again", "Connection problems",
         CallErrorCode::CALL_INIT_FAILURE},
        {"You will be able to return to the call if the administrator hasn't removed you permanently",
         "You were removed from call", CallErrorCode::REMOVED_BY_ADMINISTRATOR},
        {"You have entered the call from another device", "Call dropped", CallErrorCode::ENTERED_FROM_ANOTHER_DEVICE},
        {"Check your internet connection and try calling back", "Call dropped", CallErrorCode::UNKNOWN},
        {"try to send a message or call later", "Call timed out", CallErrorCode::UNKNOWN},
        {"Something else", "", CallErrorCode::UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Controllers::errorCodeFromEndTexts(QString::fromLatin1(c.text), QString::fromLatin1(c.caption)), c.expected)
            << c.text << " / " << c.caption;
    }
}

class CallEndTest : public ControllerTest {
protected:
    // The one-to-one call r1 becomes the current session, as call c1 in `state`.
    void startCall(SessionState state)
    {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
        fakes->callManager->modifyCallStateByReqId(QStringLiteral("r1"), [state](Zired::CallState& s) {
            s.sessionState = state;
            s.callId = QStringLiteral("c1");
        });
    }
    // A current call r1 in `state`, then the scenario.
    void runWithCurrentCall(SessionState state, std::function<void()> scenario, std::vector<std::string> options = {})
    {
        options.push_back("--rpc-plaintext");
        run(options, [this, state, scenario = std::move(scenario)] {
            startCall(state);
            journal.clear();
            scenario();
            finish();
        });
    }
    Journal reported() const
    {
        Journal result;
        for (const auto& entry : journal) {
            if (entry.rfind("notify", 0) == 0 || entry.rfind("callManager.", 0) == 0 || entry.rfind("windows.", 0) == 0 ||
                entry.rfind("sdk.eraseCallModel", 0) == 0) {
                result.push_back(entry);
            }
        }
        return result;
    }
};

struct EndCase {
    const char* name;
    SessionState state;
    const char* text;
    const char* caption;
    bool selfHangup;
    SessionState stateAfter; // NOT_INITIALIZED: the record is gone
    Journal expected;
    bool currentAfter;
};

class CurrentCallEndTest : public CallEndTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CurrentCallEndTest, PlainEndOrPostCallScreen)
{
    const auto& param = GetParam();
    runWithCurrentCall(param.state, [&] {
        if (param.selfHangup) {
            fakes->sdk->selfHangup.insert(QStringLiteral("c1"));
        }
        Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c1"), QString::fromLatin1(param.text), QString::fromLatin1(param.caption),
                                        false);
        const Zired::CallState* state = fakes->callManager->getCallStateByReqId(QStringLiteral("r1"));
        if (param.stateAfter == SessionState::NOT_INITIALIZED) {
            EXPECT_EQ(state, nullptr);
        } else {
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->sessionState, param.stateAfter);
        }
    });
    EXPECT_EQ(reported(), param.expected);
    EXPECT_EQ(controller->currentCallSessionId().has_value(), param.currentAfter);
}

constexpr const char* kLater = "Try to send a message or call later";
constexpr const char* kTimedOut = "Call timed out";

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentCallEndTest,
    ::testing::Values(EndCase{"connected_plain_end",
                              SessionState::CONNECTED,
                              "",
                              "",
                              false,
                              SessionState::NOT_INITIALIZED,
                              {"notifyCallEnded(-,c1,1)", "callManager.onCallEnded(c1,0,1)", "sdk.eraseCallModel(c1)"},
                              false},
                      EndCase{"connected_ended_by_peer",
                              SessionState::CONNECTED,
                              kLater,
                              kTimedOut,
                              false,
                              SessionState::POSTMORTEM_LATE,
                              {"notifyCallEndedWithPostmortem(-,c1,1,410)", "callManager.onCallEnded(c1,410,0)",
                               "windows.switchToCallWindowIfPossible", "sdk.eraseCallModel(c1)"},
                              true},
                      EndCase{"connected_self_hangup",
                              SessionState::CONNECTED,
                              kLater,
                              kTimedOut,
                              true,
                              SessionState::NOT_INITIALIZED,
                              {"notifyCallEnded(-,c1,0)", "callManager.onCallEnded(c1,0,1)", "sdk.eraseCallModel(c1)"},
                              false},
                      EndCase{"connecting_out",
                              SessionState::CONNECTING_OUT,
                              "",
                              "",
                              false,
                              SessionState::POSTMORTEM_EARLY,
                              {"notifyCallFailedWithPostmortem(r1,503)", "callManager.onCallError(r1,-1,0)",
                               "windows.switchToCallWindowIfPossible", "sdk.eraseCallModel(c1)"},
                              true},
                      EndCase{"starting",
                              SessionState::STARTING,
                              kLater,
                              "Call has been rejected",
                              false,
                              SessionState::POSTMORTEM_EARLY,
                              {"notifyCallFailedWithPostmortem(r1,406)", "callManager.onCallEnded(c1,406,0)",
                               "windows.switchToCallWindowIfPossible", "sdk.eraseCallModel(c1)"},
                              true},
                      EndCase{"loading_unknown_texts",
                              SessionState::LOADING,
                              "odd",
                              "texts",
                              false,
                              SessionState::POSTMORTEM_LATE,
                              {"notifyCallEndedWithPostmortem(-,c1,1,503)", "callManager.onCallError(r1,-1,0)",
                               "windows.switchToCallWindowIfPossible", "sdk.eraseCallModel(c1)"},
                              true},
                      EndCase{"on_hold",
                              SessionState::ON_HOLD,
                              kLater,
                              kTimedOut,
                              false,
                              SessionState::NOT_INITIALIZED,
                              {"notifyCallEnded(-,c1,1)", "callManager.onCallEnded(c1,0,1)", "sdk.eraseCallModel(c1)"},
                              false},
                      EndCase{"prepared_is_unexpected",
                              SessionState::PREPARED,
                              "",
                              "",
                              false,
                              SessionState::PREPARED,
                              {"sdk.eraseCallModel(c1)"},
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallEndTest, EndOfAnotherSessionCleansOnlyItWhileTheCurrentCallRuns)
{
    runWithCurrentCall(SessionState::CONNECTED, [&] {
        fakes->callManager->add(session("r2", SessionState::CONNECTING_IN, "c2"));
        Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c2"), QString(), QString(), false);
    });
    EXPECT_EQ(reported(), (Journal{"notifyCallFailed(r2,503)", "callManager.onCallError(r2,0,2)", "sdk.eraseCallModel(c2)"}));
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
}

TEST_F(CallEndTest, EndOfAnotherConnectedSessionWithoutCurrentOneCleansItsView)
{
    run({"--rpc-plaintext"}, [&] {
        fakes->callManager->add(session("r2", SessionState::CONNECTED, "c2"));
        journal.clear();
        Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c2"), QString(), QString(), false);
        finish();
    });
    EXPECT_EQ(reported(), (Journal{"notifyCallEnded(-,c2,1)", "callManager.onCallEnded(c2,0,1)", "sdk.eraseCallModel(c2)"}));
}

TEST_F(CallEndTest, EndOfAnUnknownCallIsStillReportedToTheMessenger)
{
    MessageCapture messages;
    runWithCurrentCall(SessionState::CONNECTED,
                       [&] { Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c404"), QString(), QString(), true); });
    EXPECT_EQ(reported(), Journal{"notifyCallEnded(-,c404,1)"});
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("can't find a call session state by call ID")));
}

struct PostCallCase {
    SessionState state;
    std::optional<Zired::PostCallAction> action;
    std::string expected;
};

class PostCallCompletionTest : public CallEndTest, public ::testing::WithParamInterface<PostCallCase> {};

TEST_P(PostCallCompletionTest, SendsTheKeyOfTheStageTheCallReached)
{
    const auto& param = GetParam();
    runWithCurrentCall(param.state,
                       [&] { Q_EMIT fakes->callManager->gotCallPostmortemCompleted(QStringLiteral("r1"), param.action); });
    EXPECT_EQ(entriesStartingWith(journal, "notifyCallPostmortemCompleted"), Journal{param.expected});
    EXPECT_FALSE(controller->currentCallSessionId().has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, PostCallCompletionTest,
                         ::testing::Values(PostCallCase{SessionState::POSTMORTEM_LATE, Zired::PostCallAction::OPEN_CHAT,
                                                        "notifyCallPostmortemCompleted(call:c1,1)"},
                                           PostCallCase{SessionState::POSTMORTEM_EARLY, Zired::PostCallAction::REDIAL,
                                                        "notifyCallPostmortemCompleted(req:r1,0)"},
                                           PostCallCase{SessionState::POSTMORTEM_EARLY, static_cast<Zired::PostCallAction>(2),
                                                        "notifyCallPostmortemCompleted(req:r1,-)"},
                                           PostCallCase{SessionState::POSTMORTEM_EARLY, std::nullopt,
                                                        "notifyCallPostmortemCompleted(req:r1,-)"}));

TEST_F(CallEndTest, PostCallCompletionOfOtherOrUnknownRequests)
{
    MessageCapture messages;
    runWithCurrentCall(SessionState::CONNECTED, [&] {
        fakes->callManager->add(session("r2", SessionState::POSTMORTEM_EARLY, "c2"));
        Q_EMIT fakes->callManager->gotCallPostmortemCompleted(QStringLiteral("r2"), std::nullopt);
        Q_EMIT fakes->callManager->gotCallPostmortemCompleted(QStringLiteral("r404"), std::nullopt);
    });
    EXPECT_EQ(entriesStartingWith(journal, "notifyCallPostmortemCompleted"), Journal{"notifyCallPostmortemCompleted(req:r2,-)"});
    EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("can't find a call session state by request ID")));
}

TEST_F(CallEndTest, ForwardsMediaAvailabilityAndSpeakerVolume)
{
    run({"--rpc-plaintext"}, [&] {
        Q_EMIT fakes->callManager->gotMediaAvailabilityChanged(QStringLiteral("c1"), Zired::MediaDeviceType{5}, 0x12);
        Q_EMIT fakes->callManager->gotMediaAvailabilityChanged(QStringLiteral("c1"), Zired::MediaDeviceType::CAMERA, 1);
        Q_EMIT fakes->sdk->gotSpeakerVolumeUpdated(QStringLiteral("c1"), SDK::Volume{0, 100, 40, true});
        finish();
    });
    EXPECT_EQ(entriesStartingWith(journal, "notifyCallMediaAvailability"),
              (Journal{"notifyCallMediaAvailability(-,c1,2,18)", "notifyCallMediaAvailability(-,c1,3,1)"}));
    EXPECT_EQ(entriesStartingWith(journal, "notifySpeakerVolume"), Journal{"notifySpeakerVolume(0,100,40,true)"});
}

// Runs the event loop until `done` holds, at most `limitMs`.
bool waitUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return done();
}

TEST_F(CallEndTest, CallEndAfterTheOwnerIsGoneEndsTheLoopWithOne)
{
    OwnerProcess owner;
    owner.end();
    MessageCapture messages;
    const int result = run({"--rpc-plaintext", "--owner-pid", std::to_string(owner.pid())}, [&] {
        startCall(SessionState::CONNECTED);
        Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c1"), QString(), QString(), false);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("AppController::checkOwnerProcess(): PID ") + QString::number(owner.pid()) +
                                     QStringLiteral(" is not found; it seems like owner process is dead, exiting...")));
    EXPECT_TRUE(contains(journal, "windows.hideAllWindows"));
    EXPECT_TRUE(contains(journal, "ipc.stop")) << "the normal shut-down follows";
    EXPECT_TRUE(contains(journal, "callsCore.shutDown"));
}

class KeptRunningTest : public CallEndTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KeptRunningTest, LiveOwnerOrNoOwnerKeepsTheServiceRunningAfterACall)
{
    std::vector<std::string> options;
    if (GetParam()) {
        options = {"--owner-pid", std::to_string(::getpid())};
    }
    runWithCurrentCall(
        SessionState::CONNECTED, [&] { Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c1"), QString(), QString(), false); },
        options);
    EXPECT_TRUE(contains(journal, "sdk.eraseCallModel(c1)"));
    EXPECT_FALSE(contains(journal, "windows.hideAllWindows"));
}

INSTANTIATE_TEST_SUITE_P(Owners, KeptRunningTest, ::testing::Bool());

TEST_F(CallEndTest, OwnerExitWhileIdleEndsTheService)
{
    OwnerProcess owner;
    const int result = run({"--rpc-plaintext", "--owner-pid", std::to_string(owner.pid())}, [&] { owner.end(); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(contains(journal, "windows.hideAllWindows"));
}

TEST_F(CallEndTest, OwnerExitDuringACallEndsTheServiceAfterTheCall)
{
    OwnerProcess owner;
    MessageCapture messages;
    const int result = run({"--rpc-plaintext", "--owner-pid", std::to_string(owner.pid())}, [&] {
        startCall(SessionState::CONNECTED);
        owner.end();
        ASSERT_TRUE(waitUntil([&] { return messages.has(QtInfoMsg, QStringLiteral("the service ends after the call")); }));
        EXPECT_FALSE(contains(journal, "windows.hideAllWindows"));
        Q_EMIT fakes->sdk->gotCallEnded(QStringLiteral("c1"), QString(), QString(), false);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(contains(journal, "windows.hideAllWindows"));
}

} // namespace
