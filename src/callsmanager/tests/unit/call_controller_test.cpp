#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gsl/narrow>

#include <future>
#include <limits>

#include "call_controller.h"
#include "calls_thread_scheduler.h"
#include "fakes.h"
#include "platform/logger_records.h"

namespace {

using namespace CallsTest;
using namespace Calls;
using Calls::Native::CallController;
using testing::_;
using testing::ElementsAre;
using testing::Return;
using testing::SaveArg;

class NoProcess final : public Native::IProcess {
public:
    std::optional<std::int64_t> getPid() const override { return std::nullopt; }
    void killProcess(const std::filesystem::path&) override {}
};

class Constants final : public Native::StaticConfig::IConstantsProvider {
public:
    std::string_view appKey() const override { return "KEY"; }
};

class WindowObserver final : public ICallWindowStateObserver {
public:
    void onCallWindowStateChanged(WindowState state) override { states.add(state == WindowState::Shown ? "Shown" : "Hidden"); }
    Journal states;
};

class CallControllerTest : public testing::Test {
protected:
    ~CallControllerTest() override { scheduler->stop(); }

    void drain()
    {
        std::promise<void> done;
        scheduler->invokeInCallsThread([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& record : capture.withCategory("CallController")) {
            texts.push_back(record.message);
        }
        return texts;
    }

    Logger::ScopedRecordCapture capture;
    std::shared_ptr<testing::NiceMock<MockGrpcClient>> client = std::make_shared<testing::NiceMock<MockGrpcClient>>();
    std::shared_ptr<Native::CallsThreadScheduler> scheduler = std::make_shared<Native::CallsThreadScheduler>();
    std::shared_ptr<CallController> controller =
        CallController::create(client, scheduler, std::make_shared<NoProcess>(), std::make_shared<Constants>());
};

TEST_F(CallControllerTest, WindowRequestsCarryTheRequestIdActionAndCasualFlag)
{
    Captured<calls::sdk::ChangeCallWindowArgs, calls::sdk::ChangeCallWindowResponse> windows;
    ON_CALL(*client, changeCallWindow).WillByDefault(windows.keep(1));
    const auto& sent = windows.args;
    controller->showWindow("r1");
    controller->delegateShowWindow("r2");
    controller->hideWindow("r3");
    drain();
    ASSERT_EQ(sent.size(), 3u);
    const auto expect = [](const calls::sdk::ChangeCallWindowArgs& args, const char* request, calls::sdk::WindowAction action,
                           std::optional<bool> casual) {
        EXPECT_EQ(args.requestId, std::optional<std::string>(request));
        EXPECT_FALSE(args.callId);
        EXPECT_EQ(args.action, action);
        EXPECT_EQ(args.casual, casual);
    };
    expect(sent[0], "r1", calls::sdk::WindowAction::Show, std::nullopt);
    expect(sent[1], "r2", calls::sdk::WindowAction::Show, true);
    expect(sent[2], "r3", calls::sdk::WindowAction::Hide, std::nullopt);
    EXPECT_THAT(messages(),
                ElementsAre("Sent show window to SDK (reqId: r1)", "Sent show window to SDK (reqId: r2)",
                            "Sent hide window to SDK (reqId: r3)"));
}

TEST_F(CallControllerTest, AnswersDecideTheWindowStateAndObserversHearOfChangesOnly)
{
    Captured<calls::sdk::ChangeCallWindowArgs, calls::sdk::ChangeCallWindowResponse> windows;
    ON_CALL(*client, changeCallWindow).WillByDefault(windows.keep(1));
    auto& answers = windows.answers;
    auto observer = std::make_shared<WindowObserver>();
    controller->attachCallWindowStateObserver(observer);
    EXPECT_EQ(controller->getWindowState(), WindowState::Hidden);
    controller->showWindow("r1");
    controller->showWindow("r2");
    controller->hideWindow("r3");
    drain();
    ASSERT_EQ(answers.size(), 3u);
    answers[0](calls::sdk::ChangeCallWindowResponse{});
    answers[1](calls::sdk::ChangeCallWindowResponse{});
    EXPECT_EQ(controller->getWindowState(), WindowState::Shown);
    calls::sdk::ChangeCallWindowResponse failed;
    failed.apiError = 5;
    answers[2](failed);
    EXPECT_EQ(controller->getWindowState(), WindowState::Shown);
    EXPECT_THAT(observer->states.entries(), ElementsAre("Hidden", "Shown"));
    EXPECT_EQ(messages().back(), "Hide window failed (reqId: r3)");

    // Attaching again tells the state again without a second entry; a detached one hears nothing.
    controller->attachCallWindowStateObserver(observer);
    controller->detachCallWindowStateObserver(observer);
    controller->hideWindow("r4");
    drain();
    answers[3](calls::sdk::ChangeCallWindowResponse{});
    EXPECT_THAT(observer->states.entries(), ElementsAre("Hidden", "Shown", "Shown"));
    EXPECT_EQ(controller->getWindowState(), WindowState::Hidden);
}

TEST_F(CallControllerTest, WindowStepAndAnswerOfAReleasedControllerDoNothing)
{
    Captured<calls::sdk::ChangeCallWindowArgs, calls::sdk::ChangeCallWindowResponse> windows;
    ON_CALL(*client, changeCallWindow).WillByDefault(windows.keep(1));
    controller->showWindow("r1");
    drain();
    const auto answer = windows.answers.at(0);
    std::promise<void> release;
    scheduler->invokeInCallsThread([released = release.get_future().share()] { released.wait(); });
    EXPECT_CALL(*client, changeCallWindow).Times(0);
    controller->showWindow("r2");
    controller.reset();
    release.set_value();
    drain();
    answer(calls::sdk::ChangeCallWindowResponse{});
}

TEST_F(CallControllerTest, ViewModePageAndHandAreTranslatedToTheLibraryValues)
{
    calls::sdk::ChangeViewModeArgs mode;
    EXPECT_CALL(*client, changeViewMode).Times(2).WillRepeatedly([&](calls::sdk::ChangeViewModeArgs args, auto) {
        mode = args;
        return 0;
    });
    controller->setViewMode("c", OvTypes::Calls::ViewMode::Grid);
    EXPECT_EQ(mode.viewMode, calls::sdk::ViewMode::Grid);
    controller->setViewMode("c", OvTypes::Calls::ViewMode::Speaker);
    EXPECT_EQ(mode.viewMode, calls::sdk::ViewMode::Speaker);

    std::vector<calls::sdk::ChangeVisiblePageArgs> pages;
    ON_CALL(*client, changeVisiblePage).WillByDefault([&](calls::sdk::ChangeVisiblePageArgs args, auto) {
        pages.push_back(args);
        return 0;
    });
    controller->setPageIndexForMode("c", 2, OvTypes::Calls::ViewMode::Grid);
    controller->setPageIndexForMode("c", 3, OvTypes::Calls::ViewMode::Speaker);
    EXPECT_THROW(controller->setPageIndexForMode("c", -1, OvTypes::Calls::ViewMode::Grid), gsl::narrowing_error);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].tileGridPageIdx, std::optional<std::uint32_t>(2));
    EXPECT_FALSE(pages[0].tileListPageIdx);
    EXPECT_EQ(pages[1].tileListPageIdx, std::optional<std::uint32_t>(3));
    EXPECT_FALSE(pages[1].tileGridPageIdx);

    std::vector<bool> hands;
    ON_CALL(*client, changeHandState).WillByDefault([&](calls::sdk::ChangeHandStateArgs args, auto) {
        hands.push_back(args.handUp);
        return 0;
    });
    controller->setHandState("c", OvTypes::Calls::HandState::Raised);
    controller->setHandState("c", OvTypes::Calls::HandState::Lowered);
    EXPECT_THAT(hands, ElementsAre(true, false));
    // Not connected, every request was still handed over and logged as sent.
    EXPECT_THAT(messages(),
                ElementsAre("sent setViewMode to SDK", "sent setViewMode to SDK", "sent setPageIndexForMode to SDK",
                            "sent setPageIndexForMode to SDK", "sent setHandState to SDK", "sent setHandState to SDK"));
}

TEST_F(CallControllerTest, FailedAnswersOfViewAndHandRequestsAreLogged)
{
    ON_CALL(*client, changeHandState).WillByDefault([](auto, auto callback) {
        calls::sdk::ChangeHandStateResponse response;
        response.apiError = 4;
        callback(response);
        return 1;
    });
    controller->setHandState("c", OvTypes::Calls::HandState::Raised);
    EXPECT_THAT(messages(), ElementsAre("setHandState failed", "sent setHandState to SDK"));
}

TEST_F(CallControllerTest, DevicesStateSendsTheTwoSwitchesAsTheyAre)
{
    calls::sdk::ChangeMyMediaArgs sent;
    EXPECT_CALL(*client, changeMyMedia).WillOnce([&](calls::sdk::ChangeMyMediaArgs args, auto) {
        sent = args;
        return 1;
    });
    OvTypes::Calls::MediaDevicesState state;
    state.microOn = true;
    state.cameraOn = false;
    state.microId = "ignored";
    controller->setDevicesState("call-7", state);
    EXPECT_EQ(sent.callId, "call-7");
    EXPECT_TRUE(sent.microOn);
    EXPECT_FALSE(sent.cameraOn);
    EXPECT_THAT(messages(), ElementsAre("sent changeMyMedia to SDK by callId: 'call-7'"));
}

TEST_F(CallControllerTest, MediaSettingsFromAStateKeepCallFieldsForACall)
{
    Captured<calls::sdk::ChangeMediaSettingsArgs, calls::sdk::ChangeMediaSettingsResponse> media;
    ON_CALL(*client, changeMediaSettings).WillByDefault(media.keep(1));
    const auto& sent = media.args;
    OvTypes::Calls::MediaDevicesState state;
    state.microId = "mic";
    state.volumeLevel = 40;
    state.screencastOn = true;
    state.displayMode = OvTypes::Calls::DisplayMode::Replicated;
    controller->setMediaSettings(std::nullopt, state);
    controller->setMediaSettings(std::string(), state);
    state.displayMode.reset();
    controller->setMediaSettings(std::string("call"), state);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[0].volumeLevel);
    EXPECT_FALSE(sent[0].screencastOn);
    EXPECT_EQ(sent[0].displayMode, calls::sdk::DisplayMode::Replicated);
    EXPECT_EQ(sent[1].volumeLevel, std::optional<std::uint32_t>(40));
    EXPECT_EQ(sent[1].screencastOn, std::optional<bool>(true));
    EXPECT_FALSE(sent[2].displayMode);
    for (const auto& args : sent) {
        EXPECT_TRUE(args.selectDeviceById);
        EXPECT_FALSE(args.microOn);
        EXPECT_FALSE(args.cameraOn);
        EXPECT_FALSE(args.volumeMute);
    }
    EXPECT_THAT(
        messages(),
        ElementsAre(
            "setMediaSettings: callId:'no_call'; mic:'mic',speaker:'-',cam:'-',volume:'-',screencast:-,display:'-',mode:1",
            "sent setMediaSettings to SDK",
            "setMediaSettings: callId:''; mic:'mic',speaker:'-',cam:'-',volume:'40',screencast:true,display:'-',mode:1",
            "sent setMediaSettings to SDK",
            "setMediaSettings: callId:'call'; mic:'mic',speaker:'-',cam:'-',volume:'40',screencast:true,display:'-',mode:-",
            "sent setMediaSettings to SDK"));
}

struct MediaListCase {
    const char* name;
    std::optional<std::string> callId;
    std::vector<MediaSetting> settings;
    std::function<void(const calls::sdk::ChangeMediaSettingsArgs&)> check;
};

class MediaListTest : public CallControllerTest, public testing::WithParamInterface<MediaListCase> {};

TEST_P(MediaListTest, AppliesTheMatchingEntriesOrSendsNothing)
{
    std::optional<calls::sdk::ChangeMediaSettingsArgs> sent;
    ON_CALL(*client, changeMediaSettings).WillByDefault([&](calls::sdk::ChangeMediaSettingsArgs args, auto) {
        sent = args;
        return 12;
    });
    const auto id = controller->changeMediaSettings(GetParam().callId, GetParam().settings);
    if (!GetParam().check) {
        EXPECT_EQ(id, -1);
        EXPECT_FALSE(sent);
        EXPECT_TRUE(messages().empty());
        return;
    }
    EXPECT_EQ(id, 12);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->selectDeviceById);
    GetParam().check(*sent);
    EXPECT_EQ(messages().back(), "sent changeMediaSettings to SDK");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MediaListTest,
    testing::Values(MediaListCase{"empty", "call", {}, nullptr},
                    MediaListCase{"switchesWithoutCall", std::nullopt, {{MediaSettingKind::MicroOn, true}}, nullptr},
                    MediaListCase{"switchesWithEmptyCall",
                                  std::string(),
                                  {{MediaSettingKind::CameraOn, true}, {MediaSettingKind::ScreencastOn, false}},
                                  nullptr},
                    MediaListCase{"wrongAlternative", "call", {{MediaSettingKind::Micro, true}}, nullptr},
                    MediaListCase{"lastSpeakerWins",
                                  std::nullopt,
                                  {{MediaSettingKind::Speaker, std::string("a")}, {MediaSettingKind::Speaker, std::string("b")}},
                                  [](const auto& args) {
                                      EXPECT_EQ(args.targetSpeaker, std::optional<std::string>("b"));
                                      EXPECT_FALSE(args.callId);
                                  }},
                    MediaListCase{"displayAndVolume",
                                  std::nullopt,
                                  {{MediaSettingKind::DisplayMode, OvTypes::Calls::DisplayMode::Replicated},
                                   {MediaSettingKind::VolumeLevel, 40u},
                                   {MediaSettingKind::Display, std::string("screen")}},
                                  [](const auto& args) {
                                      EXPECT_EQ(args.displayMode, calls::sdk::DisplayMode::Replicated);
                                      EXPECT_EQ(args.volumeLevel, std::optional<std::uint32_t>(40));
                                      EXPECT_EQ(args.targetDisplay, std::optional<std::string>("screen"));
                                  }},
                    MediaListCase{"switchesInACall",
                                  "call",
                                  {{MediaSettingKind::MicroOn, true},
                                   {MediaSettingKind::CameraOn, false},
                                   {MediaSettingKind::Camera, std::string("cam")},
                                   {MediaSettingKind::Micro, std::string("mic")}},
                                  [](const auto& args) {
                                      EXPECT_EQ(args.callId, std::optional<std::string>("call"));
                                      EXPECT_EQ(args.microOn, std::optional<bool>(true));
                                      EXPECT_EQ(args.cameraOn, std::optional<bool>(false));
                                      EXPECT_EQ(args.targetCamera, std::optional<std::string>("cam"));
                                      EXPECT_EQ(args.targetMicro, std::optional<std::string>("mic"));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallControllerTest, MediaListWithoutConnectionLogsItsDetailAndReturnsMinusOne)
{
    const std::vector<MediaSetting> settings{{MediaSettingKind::VolumeLevel, 10u}};
    EXPECT_EQ(controller->changeMediaSettings(std::nullopt, settings), -1);
    EXPECT_THAT(
        messages(),
        ElementsAre(
            "changeMediaSettings: callId:'no_call'; mic:'-',speaker:'-',cam:'-',volume:'10',screencast:-,display:'-',mode:-"));
}

TEST_F(CallControllerTest, MediaListIdAboveTheSignedRangeIsANarrowingError)
{
    ON_CALL(*client, changeMediaSettings).WillByDefault(Return(std::numeric_limits<std::uint64_t>::max()));
    const std::vector<MediaSetting> settings{{MediaSettingKind::VolumeLevel, 10u}};
    EXPECT_THROW(controller->changeMediaSettings(std::nullopt, settings), gsl::narrowing_error);
}

TEST_F(CallControllerTest, DiagnosticsReportForwardsTextAndCollectors)
{
    Captured<calls::sdk::SendDiagnosticsReportArgs, calls::sdk::SendDiagnosticsReportResponse> reports;
    ON_CALL(*client, sendDiagnosticsReport).WillByDefault(reports.keep(1));
    const auto& sent = reports.args;
    controller->sendDiagnosticsReport(std::string(), std::vector<std::variant<RegexCollectorSpec>>{});
    controller->sendDiagnosticsReport(std::string("what happened"), std::nullopt);
    controller->sendDiagnosticsReport(
        std::nullopt,
        std::vector<std::variant<RegexCollectorSpec>>{RegexCollectorSpec{"logs", "/var/log", ".*\\.log"},
                                                      RegexCollectorSpec{"dumps", "/tmp", "core.*"}});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[0].text);
    ASSERT_TRUE(sent[0].additionalCollectors);
    EXPECT_TRUE(sent[0].additionalCollectors->empty());
    EXPECT_EQ(sent[1].text, std::optional<std::string>("what happened"));
    EXPECT_FALSE(sent[1].additionalCollectors);
    ASSERT_EQ(sent[2].additionalCollectors->size(), 2u);
    EXPECT_EQ((*sent[2].additionalCollectors)[0],
              calls::sdk::CollectorSpec(calls::sdk::RegexCollectorSpec{"logs", "/var/log", ".*\\.log"}));
    EXPECT_EQ((*sent[2].additionalCollectors)[1].index(), 1u);
    for (const auto& args : sent) {
        EXPECT_EQ(args.reportType, 0);
    }
}

class ResultInbox : public Waitable {
public:
    std::function<void(OperationResult)> callback(const ICallsThreadChecker& thread)
    {
        return [this, &thread](OperationResult result) {
            change([&] {
                m_results.push_back(result);
                m_onCallsThread.push_back(thread.isCallsThread());
            });
        };
    }
    std::vector<OperationResult> results() const
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }
    std::vector<bool> onCallsThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_onCallsThread;
    }
    bool waitFor(std::size_t count) const
    {
        return waitUntil([&] { return m_results.size() >= count; });
    }

private:
    std::vector<OperationResult> m_results;
    std::vector<bool> m_onCallsThread;
};

TEST_F(CallControllerTest, PushWithoutConnectionReportsFailureBeforeReturning)
{
    ResultInbox inbox;
    controller->pushSettings(42, "{}", inbox.callback(*scheduler));
    EXPECT_THAT(inbox.results(), ElementsAre(OperationResult{3, 0, -1}));
    EXPECT_THAT(inbox.onCallsThread(), ElementsAre(false));
    EXPECT_THROW(controller->pushSettings(42, "{}", {}), Utilities::CheckException);
}

TEST_F(CallControllerTest, PushAnswersReachTheCallbackOnceOnTheCallsThread)
{
    Captured<calls::sdk::PushConfigArgs, calls::sdk::PushConfigResponse> pushes;
    ON_CALL(*client, pushConfig).WillByDefault(pushes.keep(77));
    auto& answers = pushes.answers;
    ResultInbox inbox;
    controller->pushSettings(-42, "config", inbox.callback(*scheduler));
    controller->pushSettings(42, "config", inbox.callback(*scheduler));
    EXPECT_EQ(pushes.args.at(0).ownerId, "-42");
    EXPECT_EQ(pushes.args.at(1).ownerId, "42");
    EXPECT_EQ(pushes.args.at(1).config, "config");
    calls::sdk::PushConfigResponse failed;
    failed.apiError = 4;
    failed.errorCode = 42;
    answers[0](failed);
    answers[1](calls::sdk::PushConfigResponse{});
    ASSERT_TRUE(inbox.waitFor(2));
    drain();
    EXPECT_THAT(inbox.results(), ElementsAre(OperationResult{3, 0, -1}, OperationResult{0, 0, -1}));
    EXPECT_THAT(inbox.onCallsThread(), ElementsAre(true, true));
    EXPECT_THAT(messages(), testing::Contains("Calls SDK PushConfig failed! error code = 42"));
}

TEST_F(CallControllerTest, PushWhoseAnswerNeverComesReportsItsOperation)
{
    ON_CALL(*client, pushConfig).WillByDefault(Return(77));
    ResultInbox inbox;
    controller->pushSettings(1, "config", inbox.callback(*scheduler));
    EXPECT_THAT(inbox.results(), ElementsAre(OperationResult{0, 77, -1}));
}

TEST_F(CallControllerTest, InternalParamsAnswerOrEmptyTextOnFailure)
{
    Captured<calls::sdk::GetInternalParamsArgs, calls::sdk::GetInternalParamsResponse> requests;
    ON_CALL(*client, getInternalParams).WillByDefault(requests.keep(5));
    auto& answers = requests.answers;
    std::promise<std::string> success;
    std::promise<std::string> failure;
    controller->requestInternalParams(Utilities::Flags<ISettingsController::Capability>::fromMask(5),
                                      [&](std::string text) { success.set_value(text); });
    const auto& sent = requests.args.at(0);
    EXPECT_EQ(sent.appKey, "KEY");
    EXPECT_TRUE(sent.supportsAddParticipant);
    EXPECT_FALSE(sent.supportsP2PRelay);
    EXPECT_TRUE(sent.supportsWaitForAdmin);
    EXPECT_FALSE(sent.supportsHold);
    controller->requestInternalParams({}, [&](std::string text) { failure.set_value(text); });

    calls::sdk::GetInternalParamsResponse answer;
    answer.internalParams = "{\"protocolVersion\":5}";
    answers[0](answer);
    calls::sdk::GetInternalParamsResponse failed;
    failed.apiError = 4;
    answers[1](failed);
    auto successText = success.get_future();
    auto failureText = failure.get_future();
    ASSERT_EQ(successText.wait_for(kWait), std::future_status::ready);
    ASSERT_EQ(failureText.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(successText.get(), "{\"protocolVersion\":5}");
    EXPECT_EQ(failureText.get(), "");
    EXPECT_THAT(messages(), testing::Contains("Response internal params has been failed with error (4), error code = N/A"));
}

TEST(CallControllerConstructionTest, ChecksItsCollaboratorsInOrder)
{
    auto scheduler = std::make_shared<Native::CallsThreadScheduler>();
    EXPECT_THAT(checkMessage([&] { CallController::create(nullptr, nullptr, nullptr, nullptr); }),
                testing::HasSubstr("ICallsThreadScheduler"));
    EXPECT_THAT(checkMessage([&] { CallController::create(nullptr, scheduler, nullptr, nullptr); }),
                testing::HasSubstr("IConstantsProvider"));
    EXPECT_EQ(checkMessage([&] { CallController::create(nullptr, scheduler, nullptr, std::make_shared<Constants>()); }),
              "CallController: grpcClient is empty!");
    EXPECT_EQ(checkMessage([&] {
                  CallController::create(std::make_shared<MockGrpcClient>(), scheduler, nullptr, std::make_shared<Constants>());
              }),
              "CallController: sdkProcess is empty!");
    scheduler->stop();
}

} // namespace
