// The call manager: records and models of each request, and the pages it loads into the windows.
#include "call_windows_fixture.h"
#include "message_capture.h"

namespace {

using Zired::MediaDeviceType;
using Zired::PostCallAction;
using Zired::SessionState;

// Records a signal of the call manager, emitted on the main thread.
template <class... Args>
std::shared_ptr<std::vector<std::tuple<std::decay_t<Args>...>>> record(Zired::CallManager& manager,
                                                                       void (Zired::ICallManager::*signal)(Args...) const)
{
    auto calls = std::make_shared<std::vector<std::tuple<std::decay_t<Args>...>>>();
    QObject::connect(&manager, signal, [calls](Args... args) { calls->emplace_back(args...); });
    return calls;
}

class CallManagerTest : public CallWindowsTest {};

TEST_F(CallManagerTest, NewRequestIsStoredWithItsPostCallModel)
{
    MessageCapture messages;
    newCall("r1", "P2P call");
    newCall("r1", "another");
    const Zired::CallState* state = m_calls->getCallStateByReqId(QStringLiteral("r1"));
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->postmortemModel);
    EXPECT_EQ(state->postmortemModel->targetDescription(), "P2P call") << "the earlier record keeps its models";
    EXPECT_EQ(state->postmortemModel->targetId(), "99");
    EXPECT_TRUE(state->postmortemModel->isVideoCall());
    EXPECT_EQ(state->postmortemModel->callError(), -1);
    EXPECT_EQ(m_calls->callStateCount(), 1u);

    // An empty request id is a programming error of the caller: reported, and the record is kept.
    Zired::CallState anonymous;
    m_calls->onNewCall(std::move(anonymous));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("!state.reqId.isEmpty()")));
    EXPECT_EQ(m_calls->callStateCount(), 2u);
}

TEST_F(CallManagerTest, MissingRecordsAreWarningsOnly)
{
    MessageCapture messages;
    EXPECT_EQ(m_calls->getCallStateByCallId(QStringLiteral("c9")), nullptr);
    EXPECT_EQ(m_calls->getCallStateByTicket(SDK::CallConnectionTicket::next()), nullptr);
    m_calls->putConnectionTicket(QStringLiteral("r9"), SDK::CallConnectionTicket::next());
    m_calls->modifyCallStateByReqId(QStringLiteral("r9"), [](Zired::CallState&) { FAIL(); });
    m_calls->onCallAboutToStart(SDK::CallConnectionTicket::next(), QStringLiteral("c9"), {});
    m_calls->onCallStarted(QStringLiteral("c9"), 5);
    m_calls->eraseCallState(QStringLiteral("c9"));

    const QStringList warnings = messages.all(QtWarningMsg);
    for (const char* expected : {"Zired::CallManager::getCallStateByCallId(): failed for callId = c9",
                                 "Zired::CallManager::modifyCallStateByReqId(): call state is not found, reqId = r9",
                                 "Zired::CallManager::onCallStarted(): no call model for callId = c9",
                                 "Zired::CallManager::eraseCallState(): failed for callId = c9"}) {
        EXPECT_TRUE(warnings.contains(QString::fromLatin1(expected))) << expected << "\n" << warnings.join('\n').toStdString();
    }
    EXPECT_TRUE(
        messages.has(QtWarningMsg, QStringLiteral("Zired::CallManager::onCallAboutToStart(): no call state for ticket #")));
    EXPECT_FALSE(messages.has(QtWarningMsg, QStringLiteral("putConnectionTicket"))) << "an unknown request is dropped silently";
}

TEST_F(CallManagerTest, CallEventsReachTheCallModel)
{
    const SDK::CallConnectionTicket ticket = startCall("r1", "c1");
    const auto model = m_calls->getCallModel(QStringLiteral("c1"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->ticket(), ticket);
    EXPECT_EQ(m_calls->getCallStateByTicket(ticket)->callId, "c1");

    m_calls->onCallStarted(QStringLiteral("c1"), 1700000000123);
    m_calls->onCallAcceptedByPeer(QStringLiteral("c1"));
    m_calls->onFeatureSetChanged(QStringLiteral("c1"), true, false);
    m_calls->onCallConfig({"other-app", true});
    EXPECT_EQ(model->callStartTs(), 1700000000123);
    EXPECT_TRUE(model->isCallAcceptedByPeer());
    EXPECT_TRUE(model->canAddParticipant());
    EXPECT_FALSE(model->canRecord());
    EXPECT_EQ(model->callConfig().appId, "other-app");

    m_calls->onJoinLinkChanged(QStringLiteral("c1"), QString(""));
    const Zired::CallState* state = m_calls->getCallStateByCallId(QStringLiteral("c1"));
    EXPECT_EQ(state->externalLink, std::optional<QString>(QString("")));
    EXPECT_FALSE(state->postmortemModel->isGroupCall());
    m_calls->onJoinLinkChanged(QStringLiteral("c1"), QStringLiteral("https://join/1"));
    EXPECT_TRUE(state->postmortemModel->isGroupCall());
    EXPECT_EQ(model->callExternalLink(), "https://join/1");

    m_calls->onCallMetadataUpdated(QStringLiteral("c1"), 3, QStringLiteral("Standup"), std::nullopt, std::nullopt);
    EXPECT_EQ(state->callDescription, std::optional<QString>(QStringLiteral("Standup")));
    EXPECT_EQ(model->callDescription(), "Standup");
    EXPECT_EQ(state->targetId, "99") << "an absent target is left as it was";
    m_calls->onCallMetadataUpdated(QStringLiteral("c1"), std::nullopt, std::nullopt, QStringLiteral("77"), QStringLiteral("Ann"));
    EXPECT_EQ(state->postmortemModel->targetId(), "77");
    EXPECT_EQ(state->postmortemModel->targetDescription(), "Ann");
}

TEST_F(CallManagerTest, ConnectedCallShowsItsPagesAndReportsMediaAvailability)
{
    auto availability = record(*m_calls, &Zired::ICallManager::gotMediaAvailabilityChanged);
    startCall("r1", "c1");
    const auto model = m_calls->getCallModel(QStringLiteral("c1"));
    model->getMediaAvailabilityModel()->setAvailability(MediaDeviceType::CAMERA, 0x3);
    model->setCallDescription(QStringLiteral("Standup"));

    m_calls->onCallConnected(QStringLiteral("c1"));

    EXPECT_EQ(m_calls->getCallViewState(), ViewState::CALL_VIEW);
    ASSERT_EQ(callView()->status(), QQuickView::Ready) << callView()->errors().value(0).toString().toStdString();
    EXPECT_EQ(callView()->source(), Zired::CallManager::callPageUrl());
    EXPECT_EQ(callView()->rootObject()->property("callId").toString(), "c1");
    EXPECT_EQ(textOf(callView(), "callTitle"), "Standup");
    EXPECT_EQ(textOf(callView(), "callStatus"), "Waiting for an answer");
    EXPECT_TRUE(callView()->flags().testFlag(Qt::WindowCloseButtonHint));
    ASSERT_EQ(miniView()->status(), QQuickView::Ready) << miniView()->errors().value(0).toString().toStdString();
    EXPECT_EQ(miniView()->source(), Zired::CallManager::miniPageUrl());
    EXPECT_EQ(miniView()->rootObject()->property("callId").toString(), "c1");
    EXPECT_EQ(miniView()->size(), QSize(310, 365)) << "the mini window takes the size of its page";

    // Kinds 3, 0 and 1, right after the page is loaded.
    using Change = std::tuple<QString, MediaDeviceType, Zired::MediaAvailabilityFlags>;
    EXPECT_EQ(*availability,
              (std::vector<Change>{{"c1", MediaDeviceType::CAMERA, 3},
                                   {"c1", MediaDeviceType::MICROPHONE, 0},
                                   {"c1", MediaDeviceType::SCREENCAST, 0}}));
    model->getMediaAvailabilityModel()->setAvailability(MediaDeviceType::MICROPHONE, 0x5);
    EXPECT_EQ(availability->back(), (Change{"c1", MediaDeviceType::MICROPHONE, 5}));

    // The page follows the call.
    m_calls->onCallAcceptedByPeer(QStringLiteral("c1"));
    EXPECT_EQ(textOf(callView(), "callStatus"), "In call");
}

TEST_F(CallManagerTest, EndedCallShowsThePostCallPageUntilTheUserClosesIt)
{
    auto completed = record(*m_calls, &Zired::ICallManager::gotCallPostmortemCompleted);
    startCall("r1", "c1");
    m_calls->onCallConnected(QStringLiteral("c1"));
    const auto model = m_calls->getCallModel(QStringLiteral("c1"));

    m_calls->onCallEnded(QStringLiteral("c1"), 5, Action::SHOW_POSTMORTEM);

    EXPECT_EQ(m_calls->getCallViewState(), ViewState::CALL_POSTMORTEM_VIEW);
    ASSERT_EQ(callView()->status(), QQuickView::Ready) << callView()->errors().value(0).toString().toStdString();
    EXPECT_EQ(callView()->source(), Zired::CallManager::postmortemPageUrl());
    EXPECT_EQ(callView()->flags(), Qt::Dialog);
    EXPECT_EQ(textOf(callView(), "postMortemTarget"), "Bob");
    EXPECT_EQ(textOf(callView(), "postMortemStatus"), "The call failed");
    EXPECT_FALSE(model->isActive()) << "the call model lets the calls SDK go";
    const Zired::CallState* state = m_calls->getCallStateByCallId(QStringLiteral("c1"));
    ASSERT_NE(state, nullptr) << "the record stays while the post-call page is shown";
    EXPECT_EQ(state->postmortemModel->callError(), 5);
    EXPECT_TRUE(m_calls->hasCallModel(QStringLiteral("c1")));

    // The user leaves the page asking to call again.
    QObject* redial = callView()->rootObject()->findChild<QObject*>("redialButton");
    ASSERT_NE(redial, nullptr);
    QMetaObject::invokeMethod(redial, "clicked");

    ASSERT_EQ(completed->size(), 1u);
    EXPECT_EQ(*completed, (std::vector<std::tuple<QString, std::optional<PostCallAction>>>{{"r1", PostCallAction::REDIAL}}));
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::NONE);
    EXPECT_NE(m_calls->getCallStateByReqId(QStringLiteral("r1")), nullptr) << "not erased inside the model's signal";
    EXPECT_TRUE(waitFor([&] { return m_calls->callStateCount() == 0; }));
}

TEST_F(CallManagerTest, FailedRequestShowsThePostCallPageWithItsCase)
{
    newCall("r1");
    m_calls->onCallError(QStringLiteral("r1"), 7, Action::SHOW_POSTMORTEM);
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::CALL_POSTMORTEM_VIEW);
    EXPECT_EQ(m_calls->getCallStateByReqId(QStringLiteral("r1"))->postmortemModel->callError(), 7);

    auto completed = record(*m_calls, &Zired::ICallManager::gotCallPostmortemCompleted);
    m_calls->onCallPostmortemForcedCompletion(QStringLiteral("r1"));
    ASSERT_EQ(completed->size(), 1u);
    EXPECT_FALSE(std::get<1>(completed->at(0)));
    EXPECT_EQ(m_calls->callStateCount(), 0u);
    EXPECT_TRUE(callView()->source().isEmpty());
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::NONE);

    MessageCapture messages;
    m_calls->onCallPostmortemForcedCompletion(QStringLiteral("r1"));
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("onCallPostmortemForcedCompletion(): unexpected state = 0")));
}

struct CleanUp {
    const char* name;
    bool byCallId;
    Zired::ICallManager::PostmortemAction action;
    bool viewCleared;
};

class CallManagerCleanUpTest : public CallManagerTest, public ::testing::WithParamInterface<CleanUp> {};

TEST_P(CallManagerCleanUpTest, ErasesTheRecordAndClearsTheViewOnlyWhenAsked)
{
    startCall("r1", "c1");
    m_calls->onCallConnected(QStringLiteral("c1"));
    if (GetParam().byCallId) {
        m_calls->onCallEnded(QStringLiteral("c1"), 0, GetParam().action);
    } else {
        m_calls->onCallError(QStringLiteral("r1"), 0, GetParam().action);
    }
    EXPECT_EQ(m_calls->callStateCount(), 0u);
    EXPECT_EQ(callView()->source().isEmpty(), GetParam().viewCleared);
    EXPECT_EQ(m_calls->getCallViewState(), GetParam().viewCleared ? ViewState::NONE : ViewState::CALL_VIEW);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallManagerCleanUpTest,
    ::testing::Values(CleanUp{"error_and_view", false, Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_AND_VIEW, false},
                      CleanUp{"error_only", false, Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_ONLY, false},
                      CleanUp{"end_and_view", true, Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_AND_VIEW, true},
                      CleanUp{"end_only", true, Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_ONLY, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallManagerTest, RecordWithoutPostCallModelCompletesAtOnce)
{
    auto completed = record(*m_calls, &Zired::ICallManager::gotCallPostmortemCompleted);
    startCall("r1", "c1");
    m_calls->onCallConnected(QStringLiteral("c1"));
    m_calls->modifyCallStateByReqId(QStringLiteral("r1"), [](Zired::CallState& s) { s.postmortemModel.reset(); });

    m_calls->onCallEnded(QStringLiteral("c1"), 3, Action::SHOW_POSTMORTEM);

    ASSERT_EQ(completed->size(), 1u);
    EXPECT_EQ(std::get<0>(completed->at(0)), "r1");
    EXPECT_EQ(m_calls->callStateCount(), 0u);
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::NONE);
}

TEST_F(CallManagerTest, ClosingTheCallWindowEndsCallsOrCompletesEveryPostCallPage)
{
    const SDK::CallConnectionTicket first = startCall("r1", "c1");
    const SDK::CallConnectionTicket second = startCall("r2", "c2");
    m_calls->onCallConnected(QStringLiteral("c1"));

    // The user closes the call window during the call: each call is asked to end.
    m_windows->showCallWindow(false);
    callView()->close();
    EXPECT_TRUE(ControllerFakes::contains(m_journal, "sdk.hangup(" + std::to_string(first.value()) + ",force,3,1)"));
    EXPECT_TRUE(ControllerFakes::contains(m_journal, "sdk.hangup(" + std::to_string(second.value()) + ",force,3,1)"));
    EXPECT_EQ(m_calls->callStateCount(), 2u) << "the records go when the calls have ended";
    EXPECT_FALSE(callView()->isVisible());
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::NONE);

    auto completed = record(*m_calls, &Zired::ICallManager::gotCallPostmortemCompleted);
    m_calls->onCallEnded(QStringLiteral("c1"), 0, Action::SHOW_POSTMORTEM);
    // A quit request arrives as a close without a window.
    m_calls->onCallWindowClosed(nullptr);
    EXPECT_EQ(completed->size(), 2u);
    EXPECT_EQ(m_calls->callStateCount(), 0u);
    EXPECT_TRUE(callView()->source().isEmpty());
}

TEST_F(CallManagerTest, HiddenWindowsGetTheCurrentPageBack)
{
    startCall("r1", "c1");
    m_calls->onCallConnected(QStringLiteral("c1"));
    setSessionState("r1", SessionState::CONNECTED);
    QWindow* before = m_windows->getCallWindowPtr();

    m_calls->onHideWindows(QStringLiteral("r1"));

    EXPECT_NE(m_windows->getCallWindowPtr(), before) << "the windows are made anew";
    EXPECT_FALSE(callView()->isVisible());
    EXPECT_EQ(callView()->source(), Zired::CallManager::callPageUrl());
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::CALL_VIEW);

    MessageCapture messages;
    setSessionState("r1", SessionState::STARTING);
    m_calls->onHideWindows(QStringLiteral("r1"));
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("call session state 3 and call view state (CALL_VIEW) mismatch")));
    EXPECT_EQ(m_calls->getCallViewState(), ViewState::NONE);
    m_calls->onHideWindows(std::nullopt);
    EXPECT_FALSE(messages.has(QtWarningMsg, QStringLiteral("current session's ID is unavailable"))) << "nothing was shown";
}

TEST_F(CallManagerTest, ResumeReloadsOnlyWhenNeeded)
{
    startCall("r1", "c1");
    m_calls->onCallConnected(QStringLiteral("c1"));
    MessageCapture messages;
    m_calls->onCallResumed(QStringLiteral("c1"), false);
    EXPECT_FALSE(messages.has(QtInfoMsg, QStringLiteral("loadCallWindowContent")));
    m_calls->onCallResumed(QStringLiteral("c1"), true);
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("loadCallWindowContent")));
}

TEST_F(CallManagerTest, PostCallWindowKeepsItsTraitsWhenShownAgain)
{
    newCall("r1");
    m_calls->onCallError(QStringLiteral("r1"), 1, Action::SHOW_POSTMORTEM);
    callView()->setFlags(Qt::Window);
    m_calls->onShowCallWindow();
    EXPECT_EQ(callView()->flags(), Qt::Dialog);
}

TEST_F(CallManagerTest, ModelLookupsForTheViewModels)
{
    MessageCapture messages;
    newCall("r1");
    const Zired::CallState* state = m_calls->getCallStateByReqId(QStringLiteral("r1"));
    EXPECT_EQ(m_calls->getCallPostmortemModel(state->id), state->postmortemModel);
    EXPECT_EQ(m_calls->getCallModel(QString()), nullptr) << "the record has no call model yet";
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("!callId.isEmpty()")));
    EXPECT_EQ(m_calls->getCallPostmortemModel(Zired::SessionId()), nullptr);
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("id.isValid()")));
    EXPECT_FALSE(Zired::ModelProviderHolder::instance().hasCallModel(QStringLiteral("c1")));

    // Once the manager is gone, the holder answers with nothing.
    m_calls.reset();
    EXPECT_FALSE(Zired::ModelProviderHolder::instance().hasCallModel(QString()));
    EXPECT_EQ(Zired::ModelProviderHolder::instance().getCallPostmortemModel(Zired::SessionId::next()), nullptr);
}

} // namespace
