#include "settings/plain_settings_groups.h"

#include "settings/enums.h"

namespace Settings {

VirtualBackgroundSettings::VirtualBackgroundSettings()
    : activeVirtualBackgroundId(0)
{
}

VirtualBackgroundSettings::VirtualBackgroundSettings(SettingsGroupList& newGroups)
    : VirtualBackgroundSettings()
{
    registerIn(newGroups);
}

AuthorizationSettings::AuthorizationSettings()
    : userId(0)
{
}

AuthorizationSettings::AuthorizationSettings(SettingsGroupList& newGroups)
    : AuthorizationSettings()
{
    registerIn(newGroups);
}

CommonSettings::CommonSettings()
    : checkboxSaveUserCustomNameEnabled(false)
{
}

CommonSettings::CommonSettings(SettingsGroupList& newGroups)
    : CommonSettings()
{
    registerIn(newGroups);
}

DebugSettings::DebugSettings()
    : disableLogFilter(false)
    , appLogLevel(0)
    , sdkLogLevel(0)
    , webrtcLogLevel(0)
    , disableBatching(false)
    , disableCallsQueue(false)
    , disableAnonymQueue(false)
    , disableLongPoll(false)
    , enableEduProfiles(false)
    , rpcSecurityMode(makeEnumSetting(Settings::staticMetaObject, "RpcSecurityMode"))
{
}

DebugSettings::DebugSettings(SettingsGroupList& newGroups)
    : DebugSettings()
{
    registerIn(newGroups);
}

TogglesSettings::TogglesSettings()
    : call_debug_menu(false)
{
}

TogglesSettings::TogglesSettings(SettingsGroupList& newGroups)
    : TogglesSettings()
{
    registerIn(newGroups);
}

RurudDemoFeaturesSettings::RurudDemoFeaturesSettings()
    : RurudRoomsLayout(0)
    , rpcEnabled(false)
    , rpcAllowShowForAnyCallId(false)
    , sdkHotkeysEnabled(false)
{
}

RurudDemoFeaturesSettings::RurudDemoFeaturesSettings(SettingsGroupList& newGroups)
    : RurudDemoFeaturesSettings()
{
    registerIn(newGroups);
}

WindowSettings::WindowSettings()
    : pos(0, 0)
    , size(-1, -1)
{
}

WindowSettings::WindowSettings(SettingsGroupList& newGroups)
    : WindowSettings()
{
    registerIn(newGroups);
}

ImguiSettings::ImguiSettings()
    : show_imgui_demo_window(false)
{
}

ImguiSettings::ImguiSettings(SettingsGroupList& newGroups)
    : ImguiSettings()
{
    registerIn(newGroups);
}

TraySettings::TraySettings()
    : overrideByLocalConfig(false)
    , minimizeToTrayEnabled(false)
{
}

TraySettings::TraySettings(SettingsGroupList& newGroups)
    : TraySettings()
{
    registerIn(newGroups);
}

PictureInPictureSettings::PictureInPictureSettings()
    : enabled(false)
    , enabledOverriden(false)
    , sizeType(makeEnumSetting(Settings::staticMetaObject, "PictureInPictureSizeType"))
    , locationType(makeEnumSetting(Settings::staticMetaObject, "PictureInPictureLocationType"))
{
}

PictureInPictureSettings::PictureInPictureSettings(SettingsGroupList& newGroups)
    : PictureInPictureSettings()
{
    registerIn(newGroups);
}

} // namespace Settings
