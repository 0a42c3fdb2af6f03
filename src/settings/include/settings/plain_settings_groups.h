#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

#include "foundation/optional_bool.h"
#include "settings/settings_group.h"

// Groups of the local settings that notify nobody: saving them only writes the changed keys.
namespace Settings {

class VirtualBackgroundSettings : public SettingsGroupBase<VirtualBackgroundSettings> {
public:
    VirtualBackgroundSettings();
    explicit VirtualBackgroundSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(VirtualBackgroundSettings, (int, activeVirtualBackgroundId));

    QStringView getConfigName() const override { return u"virtualBackground"; }
};

class AuthorizationSettings : public SettingsGroupBase<AuthorizationSettings> {
public:
    AuthorizationSettings();
    explicit AuthorizationSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(AuthorizationSettings, (QString, token), (int, userId));

    QStringView getConfigName() const override { return u"auth"; }
};

class CommonSettings : public SettingsGroupBase<CommonSettings> {
public:
    CommonSettings();
    explicit CommonSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(CommonSettings, (QString, anonName), (bool, checkboxSaveUserCustomNameEnabled));

    QStringView getConfigName() const override { return u"common"; }
};

// Debugging switches; other code also reads some of these keys straight from the file.
class DebugSettings : public SettingsGroupBase<DebugSettings> {
public:
    DebugSettings();
    explicit DebugSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(DebugSettings, (QString, DozovaHost), (QString, RurudHost), (bool, disableLogFilter),
                             (int, appLogLevel), (int, sdkLogLevel), (int, webrtcLogLevel), (bool, disableBatching),
                             (bool, disableCallsQueue), (bool, disableAnonymQueue), (bool, disableLongPoll),
                             (bool, enableEduProfiles), (std_utils::OptionalBool, onnxRuntimeUseOpenVino),
                             (std_utils::OptionalBool, onnxRuntimeOpenVinoUseGpu),
                             (std::optional<int>, onnxRuntimeOpenVinoNumOfThreads),
                             (std_utils::OptionalBool, onnxRuntimeOpenVinoEnableVpuFastCompile),
                             (std_utils::OptionalBool, enableAudioShare), (std_utils::OptionalBool, enableWebRtcSettingsUpdate),
                             (std::optional<QString>, processingSide), (QString, pathToCustomDereverbConfig),
                             (std_utils::OptionalBool, enableExtendedCaptureFormats), (EnumSetting, rpcSecurityMode),
                             (std_utils::OptionalBool, useNewSharingPipeline));

    QStringView getConfigName() const override { return u"debug"; }
};

class TogglesSettings : public SettingsGroupBase<TogglesSettings> {
public:
    TogglesSettings();
    explicit TogglesSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(TogglesSettings, (bool, call_debug_menu));

    QStringView getConfigName() const override { return u"toggles"; }
};

class RurudDemoFeaturesSettings : public SettingsGroupBase<RurudDemoFeaturesSettings> {
public:
    RurudDemoFeaturesSettings();
    explicit RurudDemoFeaturesSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(RurudDemoFeaturesSettings, (int, RurudRoomsLayout), (bool, rpcEnabled),
                             (bool, rpcAllowShowForAnyCallId), (bool, sdkHotkeysEnabled));

    QStringView getConfigName() const override { return u"rurud_demo_features"; }
};

class WindowSettings : public SettingsGroupBase<WindowSettings> {
public:
    WindowSettings();
    explicit WindowSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(WindowSettings, (QPoint, pos), (QSize, size));

    QStringView getConfigName() const override { return u"window"; }
};

class ImguiSettings : public SettingsGroupBase<ImguiSettings> {
public:
    ImguiSettings();
    explicit ImguiSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(ImguiSettings, (bool, show_imgui_demo_window));

    QStringView getConfigName() const override { return u"imgui_settings"; }
};

class TraySettings : public SettingsGroupBase<TraySettings> {
public:
    TraySettings();
    explicit TraySettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(TraySettings, (bool, overrideByLocalConfig), (bool, minimizeToTrayEnabled));

    QStringView getConfigName() const override { return u"tray"; }
};

class PictureInPictureSettings : public SettingsGroupBase<PictureInPictureSettings> {
public:
    PictureInPictureSettings();
    explicit PictureInPictureSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(PictureInPictureSettings, (bool, enabled), (bool, enabledOverriden), (EnumSetting, sizeType),
                             (EnumSetting, locationType));

    QStringView getConfigName() const override { return u"pictureInPicture"; }
};

} // namespace Settings
