#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "call_requests.h"
#include "controller/media_devices.h"
#include "message_capture.h"
#include "settings/video_codecs_settings_manager.h"

namespace {

using namespace ControllerFakes;
using Controllers::AudioDeviceInfo;
using Controllers::AudioDeviceType;
using Zired::SessionState;

// Table cases print as their names.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os)
{
    return os << c.name;
}

AudioDeviceInfo device(const char* id, const char* name, bool ejected = false, bool preferred = false)
{
    AudioDeviceInfo info;
    info.id = id;
    info.name = name;
    info.is_ejected = ejected;
    info.is_preferred = preferred;
    return info;
}

SDK::GenericCameraInfo cameraInfo(const char* id, const char* name)
{
    return SDK::GenericCameraInfo(std::string(name) + " description", name, id);
}

std::string recordsText(const std::vector<SDK::MediaDeviceInfo>& records)
{
    std::string result;
    for (const auto& record : records) {
        result += (result.empty() ? "" : ",") + record.id + ":" + record.name + (record.text3 ? "+text" : "") +
            (record.flag1 ? ":ejected" : "") + (record.flag2 ? ":preferred" : "");
    }
    return result;
}

// ---- Audio device records for the messenger.

struct ConvertCase {
    const char* name;
    std::vector<AudioDeviceInfo> input;
    std::string expected;
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, DropsUnusableRecordsAndPutsTheDefaultDeviceFirst)
{
    EXPECT_EQ(recordsText(Utils::convert(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTest,
    ::testing::Values(ConvertCase{"default_third_swaps_with_first",
                                  {device("a", "A"), device("b", "B"), device("default", "System"), device("d", "D")},
                                  "default:System,b:B,a:A,d:D"},
                      ConvertCase{"without_default_keeps_order", {device("b", "B"), device("a", "A")}, "b:B,a:A"},
                      ConvertCase{"ejected_and_empty_dropped_before_swap",
                                  {device("x", "X", true), device("", "No id"), device("a", "A"), device("n", ""),
                                   device("default", "System", false, true)},
                                  "default:System:preferred,a:A"},
                      ConvertCase{"default_already_first",
                                  {device("default", "System"), device("a", "A", false, true)},
                                  "default:System,a:A:preferred"},
                      ConvertCase{"only_unusable_records", {device("x", "X", true)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertTypeTest, MicrophoneIsTheOnlyNonSpeakerType)
{
    EXPECT_EQ(Utils::convert(AudioDeviceType::MICROPHONE), SDK::MediaDeviceType::MICROPHONE);
    EXPECT_EQ(Utils::convert(AudioDeviceType::SPEAKER), SDK::MediaDeviceType::SPEAKER);
    EXPECT_EQ(Utils::convert(static_cast<AudioDeviceType>(7)), SDK::MediaDeviceType::SPEAKER);
}

// ---- The controller with its media fakes.

class MediaDevicesTest : public ControllerTest {
protected:
    MediaDevicesTest()
    {
        audio->selector = selector;
        fakes->audioDeviceManager = audio;
        fakes->cameraSettingsManager = cameraSettings;
    }

    void runScenario(std::function<void()> scenario)
    {
        run({"--rpc-plaintext"}, [scenario = std::move(scenario)] {
            scenario();
            finish();
        });
    }

    // The entries of the journal since `from` that change media or go to the messenger.
    Journal mediaSince(std::size_t from) const
    {
        Journal result;
        for (std::size_t i = from; i < journal.size(); ++i) {
            const auto& entry = journal[i];
            for (const char* prefix :
                 {"media.", "selector.", "cameraSettings.", "notifyMediaDeviceState", "notifyCallMediaState"}) {
                if (entry.rfind(prefix, 0) == 0) {
                    result.push_back(entry);
                    break;
                }
            }
        }
        return result;
    }

    void emitChangeMediaSettings(std::optional<QString> callId, std::optional<std::string> micro,
                                 std::optional<std::string> speaker, std::optional<std::string> camera, bool byId,
                                 std::optional<bool> microOn = std::nullopt, std::optional<bool> cameraOn = std::nullopt,
                                 std::optional<uint32_t> level = std::nullopt, std::optional<bool> mute = std::nullopt)
    {
        // The screen-share fields are set: the service does not act on them.
        Q_EMIT fakes->ipc->gotChangeMediaSettings(QStringLiteral("q1"), callId, micro, speaker, camera, microOn, cameraOn, level,
                                                  mute, byId, true, std::string("display-1"), SDK::DisplayMode{});
        deliverQueued();
    }

    std::shared_ptr<FakeAudioDeviceSelector> selector = std::make_shared<FakeAudioDeviceSelector>(journal);
    std::shared_ptr<FakeAudioDeviceManager> audio = std::make_shared<FakeAudioDeviceManager>();
    std::shared_ptr<FakeCameraSettingsManager> cameraSettings = std::make_shared<FakeCameraSettingsManager>(journal);
};

// ---- Audio preferences of the change-media-settings request.

enum class Audio { WITH_SELECTOR, NO_SELECTOR, NO_MANAGER };

struct AudioPreferenceCase {
    const char* name;
    std::optional<QString> callId;
    std::vector<QString> callModels; // the calls the facade holds models for
    std::optional<std::string> micro;
    std::optional<std::string> speaker;
    bool byId;
    std::vector<AudioDeviceInfo> devices; // microphones of the selector and of the facade
    Journal expected;
    const char* message = nullptr;
    QtMsgType messageType = QtWarningMsg;
    Audio audio = Audio::WITH_SELECTOR;
};

class AudioPreferenceTest : public MediaDevicesTest, public ::testing::WithParamInterface<AudioPreferenceCase> {};

TEST_P(AudioPreferenceTest, AppliesTheDeviceToTheCallOrTheSelector)
{
    const auto& param = GetParam();
    if (param.audio == Audio::NO_SELECTOR) {
        audio->selector.reset();
    } else if (param.audio == Audio::NO_MANAGER) {
        fakes->audioDeviceManager.reset();
    }
    selector->microphones = param.devices;
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        fakes->sdk->microphones = param.devices;
        fakes->sdk->callModels = param.callModels;
        fakes->sdk->noCallModel.insert(QStringLiteral("gone"));
        from = journal.size();
        emitChangeMediaSettings(param.callId, param.micro, param.speaker, std::nullopt, param.byId);
    });
    EXPECT_EQ(mediaSince(from), param.expected);
    if (param.message) {
        EXPECT_TRUE(messages.has(param.messageType, QString::fromUtf8(param.message))) << param.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioPreferenceTest,
    ::testing::Values(AudioPreferenceCase{"no_call_by_name_selects_on_selector",
                                          std::nullopt,
                                          {},
                                          "Mic B",
                                          std::nullopt,
                                          false,
                                          {device("m1", "Mic A"), device("m2", "Mic B")},
                                          {"selector.selectDevice(1,m2)"},
                                          "AppController::applyAudioPreference(MICROPHONE): device found",
                                          QtInfoMsg},
                      AudioPreferenceCase{"by_name_two_matches_takes_first",
                                          std::nullopt,
                                          {},
                                          "Dup",
                                          std::nullopt,
                                          false,
                                          {device("m1", "Dup"), device("m2", "Dup")},
                                          {"selector.selectDevice(1,m1)"}},
                      AudioPreferenceCase{"by_name_unknown_changes_nothing",
                                          std::nullopt,
                                          {},
                                          "Mic Z",
                                          std::nullopt,
                                          false,
                                          {device("m1", "Mic A")},
                                          {},
                                          "AppController::applyAudioPreference(MICROPHONE): failure, null device"},
                      AudioPreferenceCase{"by_name_empty_match_changes_nothing",
                                          std::nullopt,
                                          {},
                                          "Ghost",
                                          std::nullopt,
                                          false,
                                          {device("", "Ghost"), device("m2", "Ghost")},
                                          {},
                                          "AppController::applyAudioPreference(MICROPHONE): failure, empty device"},
                      AudioPreferenceCase{"by_id_used_as_given",
                                          std::nullopt,
                                          {},
                                          "whatever",
                                          std::nullopt,
                                          true,
                                          {},
                                          {"selector.selectDevice(1,whatever)"},
                                          "AppController::applyAudioPreference(MICROPHONE): UID whatever",
                                          QtInfoMsg},
                      AudioPreferenceCase{"default_speaker_by_name_skips_lookup",
                                          std::nullopt,
                                          {},
                                          std::nullopt,
                                          "default",
                                          false,
                                          {},
                                          {"selector.selectDevice(0,default)"},
                                          "AppController::applyAudioPreference(SPEAKER): name default",
                                          QtInfoMsg},
                      AudioPreferenceCase{"empty_id_changes_nothing",
                                          std::nullopt,
                                          {},
                                          "",
                                          std::nullopt,
                                          true,
                                          {},
                                          {},
                                          "AppController::applyAudioPreference(MICROPHONE):  empty device ID"},
                      AudioPreferenceCase{"named_call_changes_call_device",
                                          QStringLiteral("c1"),
                                          {},
                                          "Mic B",
                                          std::nullopt,
                                          false,
                                          {device("m1", "Mic A"), device("m2", "Mic B")},
                                          {"media.changeAudioDevice(c1,1,m2)"}},
                      AudioPreferenceCase{"unnamed_call_uses_first_call_model",
                                          std::nullopt,
                                          {QStringLiteral("c7"), QStringLiteral("c8")},
                                          std::nullopt,
                                          "spk",
                                          true,
                                          {},
                                          {"media.changeAudioDevice(c7,0,spk)"}},
                      AudioPreferenceCase{"unknown_call_applies_nothing",
                                          QStringLiteral("gone"),
                                          {},
                                          "m1",
                                          "s1",
                                          true,
                                          {},
                                          {},
                                          "AppController::apiChangeMediaSettings(): call gone is not found, ignore"},
                      AudioPreferenceCase{"no_selector_yet",
                                          std::nullopt,
                                          {},
                                          "m1",
                                          std::nullopt,
                                          true,
                                          {},
                                          {},
                                          "AppController::applyAudioPreference(MICROPHONE): null audio device selector",
                                          QtCriticalMsg,
                                          Audio::NO_SELECTOR},
                      AudioPreferenceCase{"no_audio_device_manager",
                                          std::nullopt,
                                          {},
                                          "m1",
                                          std::nullopt,
                                          true,
                                          {},
                                          {},
                                          "AppController::applyAudioPreference(MICROPHONE): null audio device manager",
                                          QtCriticalMsg,
                                          Audio::NO_MANAGER}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Media switches and volume.

struct MediaSwitchCase {
    const char* name;
    std::optional<QString> callId;
    std::optional<bool> microOn;
    std::optional<bool> cameraOn;
    std::optional<uint32_t> level;
    std::optional<bool> mute;
    Journal expected;
};

class MediaSwitchTest : public MediaDevicesTest, public ::testing::WithParamInterface<MediaSwitchCase> {};

TEST_P(MediaSwitchTest, SwitchesMediaAndVolumeOfTheNamedCallOnly)
{
    const auto& param = GetParam();
    std::size_t from = 0;
    runScenario([&] {
        from = journal.size();
        emitChangeMediaSettings(param.callId, std::nullopt, std::nullopt, std::nullopt, false, param.microOn, param.cameraOn,
                                param.level, param.mute);
    });
    EXPECT_EQ(mediaSince(from), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaSwitchTest,
                         ::testing::Values(MediaSwitchCase{"both_switches",
                                                           QStringLiteral("c1"),
                                                           true,
                                                           false,
                                                           std::nullopt,
                                                           std::nullopt,
                                                           {"media.toggleMicrophone(c1,on)", "media.toggleCamera(c1,off)"}},
                                           MediaSwitchCase{"mute_only_sets_level_zero",
                                                           QStringLiteral("c1"),
                                                           std::nullopt,
                                                           std::nullopt,
                                                           std::nullopt,
                                                           true,
                                                           {"media.setSpeakerVolume(c1,0,0,0,true)"}},
                                           MediaSwitchCase{"level_only_is_not_muted",
                                                           QStringLiteral("c1"),
                                                           std::nullopt,
                                                           std::nullopt,
                                                           40u,
                                                           std::nullopt,
                                                           {"media.setSpeakerVolume(c1,0,0,40,false)"}},
                                           MediaSwitchCase{
                                               "without_call_nothing_switches", std::nullopt, true, true, 40u, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaDevicesTest, ChangeMyMediaSwitchesAKnownCallAndIgnoresAnUnknownOne)
{
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        fakes->sdk->noCallModel.insert(QStringLiteral("gone"));
        from = journal.size();
        Q_EMIT fakes->ipc->gotChangeMyMedia(QStringLiteral("q1"), QStringLiteral("gone"), true, true);
        Q_EMIT fakes->ipc->gotChangeMyMedia(QStringLiteral("q2"), QStringLiteral("c1"), false, true);
        deliverQueued();
    });
    EXPECT_EQ(mediaSince(from), (Journal{"media.toggleMicrophone(c1,off)", "media.toggleCamera(c1,on)"}));
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("AppController::apiChangeMyMedia(): call gone is not found, ignore")));
}

// ---- Camera preferences.

struct VideoPreferenceCase {
    const char* name;
    std::optional<QString> callId;
    std::vector<QString> callModels;
    std::string target;
    bool byId;
    SDK::GenericCameraInfo stored;
    bool withSettingsManager;
    Journal expected;
    const char* message = nullptr;
    QtMsgType messageType = QtWarningMsg;
};

class VideoPreferenceTest : public MediaDevicesTest, public ::testing::WithParamInterface<VideoPreferenceCase> {};

TEST_P(VideoPreferenceTest, SwitchesTheCallCameraOrStoresTheChoice)
{
    const auto& param = GetParam();
    if (!param.withSettingsManager) {
        fakes->cameraSettingsManager.reset();
    }
    cameraSettings->stored.camera = param.stored;
    cameraSettings->stored.format = SDK::GenericCameraViewSettings(1280, 720, 30, camera::CaptureFormat::MJPG, 0);
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        fakes->sdk->cameras = {cameraInfo("cam1", "Cam One"), cameraInfo("cam2", "Cam Two")};
        fakes->sdk->callModels = param.callModels;
        from = journal.size();
        emitChangeMediaSettings(param.callId, std::nullopt, std::nullopt, param.target, param.byId);
    });
    EXPECT_EQ(mediaSince(from), param.expected);
    if (param.message) {
        EXPECT_TRUE(messages.has(param.messageType, QString::fromUtf8(param.message))) << param.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoPreferenceTest,
    ::testing::Values(
        VideoPreferenceCase{
            "named_call_by_id", QStringLiteral("c1"), {}, "cam2", true, {}, true, {"media.switchInCallCamera(c1,cam2)"}},
        VideoPreferenceCase{"first_call_by_name",
                            std::nullopt,
                            {QStringLiteral("c5")},
                            "Cam One",
                            false,
                            {},
                            true,
                            {"media.switchInCallCamera(c5,cam1)"}},
        VideoPreferenceCase{"unknown_camera",
                            QStringLiteral("c1"),
                            {},
                            "Cam Nine",
                            false,
                            {},
                            true,
                            {},
                            "AppController::applyVideoPreference(): camera with name Cam Nine not found"},
        VideoPreferenceCase{
            "empty_id", std::nullopt, {}, "", true, {}, true, {}, "AppController::applyVideoPreference(): empty device ID"},
        VideoPreferenceCase{"no_call_stores_new_camera_with_unset_format",
                            std::nullopt,
                            {},
                            "cam2",
                            true,
                            cameraInfo("cam1", "Cam One"),
                            true,
                            {"cameraSettings.save(cam2,-1x-1)", "media.applyVideoSettings(cam2)",
                             "notifyMediaDeviceState(3,cam1:Cam One,cam2:Cam Two:preferred)"}},
        VideoPreferenceCase{
            "no_call_same_camera_changes_nothing", std::nullopt, {}, "cam2", true, cameraInfo("cam2", "Cam Two"), true, {}},
        VideoPreferenceCase{"no_call_without_settings_manager",
                            std::nullopt,
                            {},
                            "cam2",
                            true,
                            {},
                            false,
                            {},
                            "AppController::applyVideoPreference(): null camera settings manager",
                            QtCriticalMsg}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Device lists to the messenger.

TEST_F(MediaDevicesTest, CameraListMarksTheStoredCameraAndSkipsNamelessOnes)
{
    cameraSettings->stored.camera = cameraInfo("cam3", "Cam Three");
    std::size_t from = 0;
    runScenario([&] {
        fakes->sdk->cameras = {cameraInfo("cam1", "Cam One"), cameraInfo("cam2", ""), cameraInfo("cam3", "Cam Three")};
        from = journal.size();
        Q_EMIT fakes->sdk->gotCameraAdded();
        cameraSettings->stored.camera = {};
        Q_EMIT fakes->sdk->gotCameraDeleted();
        Q_EMIT fakes->sdk->gotInCallCameraSwitched();
    });
    EXPECT_EQ(mediaSince(from),
              (Journal{"notifyMediaDeviceState(3,cam1:Cam One,cam3:Cam Three:preferred)",
                       "notifyMediaDeviceState(3,cam1:Cam One,cam3:Cam Three)",
                       "notifyMediaDeviceState(3,cam1:Cam One,cam3:Cam Three)"}));
}

TEST_F(MediaDevicesTest, SelectorEventsSendTheConvertedAudioList)
{
    selector->microphones = {device("m1", "Mic A"), device("default", "System mic"), device("m2", "Gone", true)};
    selector->speakers = {device("s1", "Speaker A", false, true)};
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        from = journal.size();
        Q_EMIT selector->gotDeviceListUpdated(AudioDeviceType::MICROPHONE, true);
        Q_EMIT selector->gotDeviceChanged(AudioDeviceType::SPEAKER, "s1", "Speaker A");
        Q_EMIT selector->gotDefaultDeviceChanged(AudioDeviceType::MICROPHONE);
    });
    EXPECT_EQ(
        mediaSince(from),
        (Journal{"notifyMediaDeviceState(0,default:System mic,m1:Mic A)", "notifyMediaDeviceState(2,s1:Speaker A:preferred)",
                 "notifyMediaDeviceState(0,default:System mic,m1:Mic A)"}));
    EXPECT_TRUE(messages.has(QtCriticalMsg, QStringLiteral("No default SPEAKER-device in an updated non-empty list")));
    EXPECT_TRUE(messages.has(QtDebugMsg, QStringLiteral("Updated MICROPHONE-device default list size: 3")));
}

TEST_F(MediaDevicesTest, WithoutAudioManagerAndCamerasTheServiceStillStarts)
{
    fakes->audioDeviceManager.reset();
    fakes->cameraSettingsManager.reset();
    MessageCapture messages;
    runScenario([&] {});
    EXPECT_TRUE(messages.all(QtCriticalMsg).isEmpty()) << messages.all(QtCriticalMsg).join('\n').toStdString();
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("no audio device list is reported")));
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("AppController::onCameraListChanged(): null camera settings manager")));
    EXPECT_TRUE(contains(journal, "notifyMediaDeviceState(3)"));
}

// ---- Media states of calls.

struct MediaStateCase {
    const char* name;
    SessionState state;
    bool withCallModel;
    long streamId; // of the event; the call's stream is 5
    Journal expected;
};

class MediaStateTest : public MediaDevicesTest, public ::testing::WithParamInterface<MediaStateCase> {};

TEST_P(MediaStateTest, ReportsMicrophoneAndCameraOfACallInProgress)
{
    const auto& param = GetParam();
    std::size_t from = 0;
    runScenario([&] {
        fakes->callManager->add(session("r1", param.state, "c1"));
        fakes->sdk->cameraStreams[QStringLiteral("c1")] = 5;
        fakes->sdk->microphoneOn.insert(QStringLiteral("c1"));
        if (!param.withCallModel) {
            fakes->sdk->noCallModel.insert(QStringLiteral("c1"));
        }
        from = journal.size();
        Q_EMIT fakes->sdk->gotMicrophoneStateChanged(QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCameraStreamEnabledInCall(QStringLiteral("c1"), param.streamId, true);
    });
    EXPECT_EQ(mediaSince(from), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaStateTest,
    ::testing::Values(MediaStateCase{"connected",
                                     SessionState::CONNECTED,
                                     true,
                                     5,
                                     {"notifyCallMediaState(-,c1,0,true)", "notifyCallMediaState(-,c1,3,true)"}},
                      MediaStateCase{"on_hold",
                                     SessionState::ON_HOLD,
                                     true,
                                     5,
                                     {"notifyCallMediaState(-,c1,0,true)", "notifyCallMediaState(-,c1,3,true)"}},
                      MediaStateCase{"other_stream", SessionState::CONNECTED, true, 6, {"notifyCallMediaState(-,c1,0,true)"}},
                      MediaStateCase{"still_connecting", SessionState::CONNECTING_OUT, true, 5, {}},
                      MediaStateCase{"no_call_model", SessionState::CONNECTED, false, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaDevicesTest, MediaStateOfAnUnknownCallIsLoggedOnly)
{
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        from = journal.size();
        Q_EMIT fakes->sdk->gotMicrophoneStateChanged(QStringLiteral("nobody"));
        Q_EMIT fakes->sdk->gotCameraStreamEnabledInCall(QStringLiteral("nobody"), 1, false);
    });
    EXPECT_TRUE(mediaSince(from).empty());
    EXPECT_TRUE(messages.has(
        QtCriticalMsg, QStringLiteral("AppController::onMicrophoneStateChanged(): can't find a call session state by call ID")));
    EXPECT_TRUE(messages.has(
        QtCriticalMsg,
        QStringLiteral("AppController::onCameraStreamEnabledInCall(): can't find a call session state by ID nobody")));
}

// ---- Camera streams of the current session.

class CameraStreamTest : public MediaDevicesTest {
protected:
    // A connected call r1/c1 that owns the call window, with camera stream 5 on cam1.
    void startCurrentCall()
    {
        emitNewCall(*fakes->ipc, p2pCall("r1"));
        deliverQueued();
        fakes->callManager->modifyCallStateByReqId(QStringLiteral("r1"), [](Zired::CallState& s) {
            s.callId = QStringLiteral("c1");
            s.sessionState = SessionState::CONNECTED;
        });
        fakes->sdk->cameraStreams[QStringLiteral("c1")] = 5;
        fakes->sdk->activeCameras[QStringLiteral("c1")] = cameraInfo("cam1", "Cam One");
    }
};

TEST_F(CameraStreamTest, ReportsTheStreamOfTheActiveCameraOnly)
{
    std::size_t from = 0;
    runScenario([&] {
        startCurrentCall();
        from = journal.size();
        Q_EMIT fakes->sdk->gotCameraStreamStarted(5, cameraInfo("cam1", "Cam One"), {});
        Q_EMIT fakes->sdk->gotCameraStreamStarted(5, cameraInfo("cam2", "Cam Two"), {});
        Q_EMIT fakes->sdk->gotCameraStreamStarted(4, cameraInfo("cam1", "Cam One"), {});
        Q_EMIT fakes->sdk->gotCameraStreamStopped(5, cameraInfo("cam1", "Cam One"));
    });
    EXPECT_EQ(mediaSince(from), (Journal{"notifyCallMediaState(-,c1,3,true)", "notifyCallMediaState(-,c1,3,false)"}));
}

TEST_F(CameraStreamTest, WithoutCurrentSessionOnlyWarns)
{
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        from = journal.size();
        Q_EMIT fakes->sdk->gotCameraStreamStarted(5, cameraInfo("cam1", "Cam One"), {});
    });
    EXPECT_TRUE(mediaSince(from).empty());
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("AppController::onCameraStreamChanged(): no current call session")));
}

TEST_F(CameraStreamTest, VanishedCurrentSessionIsCleared)
{
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        startCurrentCall();
        ASSERT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
        // The call manager drops the record without the controller knowing.
        fakes->callManager->onCallError(QStringLiteral("r1"), Zired::PostmortemCase{},
                                        Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_AND_VIEW);
        from = journal.size();
        Q_EMIT fakes->sdk->gotCameraStreamStopped(5, cameraInfo("cam1", "Cam One"));
        EXPECT_EQ(controller->currentCallSessionId(), std::nullopt);
    });
    EXPECT_TRUE(mediaSince(from).empty());
    EXPECT_TRUE(
        messages.has(QtCriticalMsg,
                     QStringLiteral("AppController::onCameraStreamChanged(): can't find a call session state by current ID r1")));
}

// ---- Preferred devices of a connecting call.

TEST_F(MediaDevicesTest, PreferredMediaAreAppliedInOrder)
{
    std::size_t from = 0;
    runScenario([&] {
        fakes->sdk->cameras = {cameraInfo("cam1", "Cam One")};
        fakes->sdk->microphones = {device("m1", "Mic A")};
        Zired::CallState state = session("r1", SessionState::CONNECTED, "c1");
        state.preferredMicro = "Mic A";
        state.preferredSpeaker = "default";
        state.preferredCamera = "Cam One";
        state.microOn = false;
        state.cameraOn = true;
        from = journal.size();
        controller->setPreferredMedia(&state);
    });
    EXPECT_EQ(mediaSince(from),
              (Journal{"media.changeAudioDevice(c1,1,m1)", "media.changeAudioDevice(c1,0,default)",
                       "media.switchInCallCamera(c1,cam1)", "media.toggleMicrophone(c1,off)", "media.toggleCamera(c1,on)"}));
}

TEST_F(MediaDevicesTest, PreferredMediaOfANullStateIsLoggedOnly)
{
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        from = journal.size();
        controller->setPreferredMedia(nullptr);
    });
    EXPECT_TRUE(mediaSince(from).empty());
    EXPECT_TRUE(messages.has(QtCriticalMsg, QStringLiteral("AppController::setPreferredMedia(): null state")));
}

TEST_F(MediaDevicesTest, TheSdkCallbacksReadAndStoreTheControllersSettings)
{
    cameraSettings->stored.camera = cameraInfo("cam2", "Cam Two");
    std::optional<SDK::VideoSettings> loaded;
    std::optional<SDK::VideoCodecs> codecs;
    std::optional<SDK::VideoCodecs> stored;
    std::size_t from = 0;
    runScenario([&] {
        loaded = fakes->sdkCallbacks.loadVideoSettings();
        codecs = fakes->sdkCallbacks.loadVideoCodecs();
        stored = controller->videoCodecsSettingsManager()->loadVideoCodecsSettings();
        from = journal.size();
        SDK::VideoSettings next;
        next.camera = cameraInfo("cam1", "Cam One");
        fakes->sdkCallbacks.saveVideoSettings(next);
    });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->camera.getDeviceId(), "cam2");
    ASSERT_TRUE(codecs && stored);
    EXPECT_EQ(codecs->supportedCodecs, stored->supportedCodecs);
    EXPECT_EQ(codecs->useNativeOrHardwareCodecs, stored->useNativeOrHardwareCodecs);
    EXPECT_EQ(cameraSettings->stored.camera.getDeviceId(), "cam1");
    ASSERT_LT(from, journal.size());
    EXPECT_EQ(journal[from].rfind("cameraSettings.save(cam1,", 0), 0u) << journal[from];
}

TEST_F(MediaDevicesTest, WithoutACameraSettingsManagerTheSdkGetsDefaultSettings)
{
    fakes->cameraSettingsManager.reset();
    MessageCapture messages;
    std::optional<SDK::VideoSettings> loaded;
    runScenario([&] { loaded = fakes->sdkCallbacks.loadVideoSettings(); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->camera.getDeviceId(), SDK::VideoSettings{}.camera.getDeviceId());
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("CameraSettingsManager must be alive")));
}

} // namespace
