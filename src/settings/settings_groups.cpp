#include "settings/settings_groups.h"

#include "settings/enums.h"
#include "settings/theme.h"

namespace Settings {

EnumSetting makeEnumSetting(const QMetaObject& scope, const char* enumName)
{
    EnumSetting setting;
    const int index = scope.indexOfEnumerator(enumName);
    if (index >= 0) {
        setting.metaEnum = scope.enumerator(index);
    }
    return setting;
}

AppSettings::AppSettings()
    : debugMenuOn(false)
    , autoUpdateEnabled(makeEnumSetting(Settings::staticMetaObject, "AutoUpdate"))
{
}

AppSettings::AppSettings(SettingsGroupList& newGroups)
    : AppSettings()
{
    registerIn(newGroups);
}

void AppSettings::emitSignal(const QString& key)
{
    if (key == u"debugMenuOn") {
        Q_EMIT gotDebugMenuEnabled(debugMenuOn);
    } else if (key == u"language") {
        Q_EMIT gotLanguageChanged();
    } else if (key == u"autoUpdateEnabled") {
        Q_EMIT gotAutoUpdateChanged();
    }
}

AudioConfSettings::AudioConfSettings()
    : noiseCancellation(makeEnumSetting(admgr::staticMetaObject, "NoiseCancellationLevelConf"))
    , shouldIgnoreNewAudioDevicePopup(false)
    , audioDeviceWinDefaultKind(makeEnumSetting(admgr::staticMetaObject, "AudioDeviceWinDefaultKind"))
    , dereverbMode(makeEnumSetting(admgr::staticMetaObject, "DereverberationModeConf"))
{
}

AudioConfSettings::AudioConfSettings(SettingsGroupList& newGroups)
    : AudioConfSettings()
{
    registerIn(newGroups);
}

int AudioConfSettings::categoryForKey(const QString& key)
{
    if (key.startsWith(u"speakerVolume")) {
        return 3;
    }
    if (key.contains(u"microphone")) {
        return 1;
    }
    if (key.contains(u"speaker")) {
        return 2;
    }
    if (key == u"noiseCancellation") {
        return 4;
    }
    if (key == u"aecEnabled") {
        return 5;
    }
    if (key == u"dereverbMode") {
        return 7;
    }
    return 0;
}

void AudioConfSettings::emitSignal(const QString& key)
{
    Q_EMIT gotAudioConfSettingsChanged(admgr::makeAudioSettingsCategories(categoryForKey(key)));
}

ThemeSettings::ThemeSettings()
    : theme(makeEnumSetting(Colors::staticMetaObject, "Theme"))
    , isSystemTheme(false)
{
}

ThemeSettings::ThemeSettings(SettingsGroupList& newGroups)
    : ThemeSettings()
{
    registerIn(newGroups);
}

void ThemeSettings::emitSignal(const QString& key) { Q_EMIT gotThemeSettingsChanged(); }

VideoConfSettings::VideoConfSettings()
    : shouldIgnoreNewCameraPopup(false)
{
}

VideoConfSettings::VideoConfSettings(SettingsGroupList& newGroups)
    : VideoConfSettings()
{
    registerIn(newGroups);
}

void VideoConfSettings::emitSignal(const QString& key)
{
    if (key == u"beautyScale") {
        Q_EMIT gotBeautyScaleChanged(beautyScale.value_or(0));
    } else if (key == u"mirrorCameraForMe") {
        Q_EMIT gotMirrorCameraChanged(mirrorCameraForMe.valueOr(false));
    }
}

VideoCodecsConfSettings::VideoCodecsConfSettings() = default;

VideoCodecsConfSettings::VideoCodecsConfSettings(SettingsGroupList& newGroups)
    : VideoCodecsConfSettings()
{
    registerIn(newGroups);
}

void VideoCodecsConfSettings::emitSignal(const QString& key)
{
    if (key == u"useNativeOrHardwareCodecs") {
        Q_EMIT gotUseNativeCodecs(useNativeOrHardwareCodecs.valueOr(false));
    }
}

LayoutSettings::LayoutSettings() = default;

LayoutSettings::LayoutSettings(SettingsGroupList& newGroups)
    : LayoutSettings()
{
    registerIn(newGroups);
}

void LayoutSettings::emitSignal(const QString& key)
{
    if (key == u"secondScreenEnabled") {
        Q_EMIT gotSecondScreenEnabled(secondScreenEnabled.valueOr(false));
    }
}

SceneSettings::SceneSettings()
    : developerFeaturesEnabled(false)
    , talkAnimationEnabled(false)
    , forceSpeakerRectangleShape(false)
    , zoomParticipantsWithZoomGesture(false)
    , motionDampingEnabled(false)
    , favouritesEnabled(false)
    , sceneInstanceTitlesEnabled(false)
    , messagesEnabled(false)
    , backgroundBrightness(0)
    , foregroundOpacity(0)
    , maxShownParticipants(0)
{
}

SceneSettings::SceneSettings(SettingsGroupList& newGroups)
    : SceneSettings()
{
    registerIn(newGroups);
}

void SceneSettings::emitSignal(const QString& key) { Q_EMIT gotSceneSettingsChanged(); }

ShortcutSettings::ShortcutSettings() = default;

ShortcutSettings::ShortcutSettings(SettingsGroupList& newGroups)
    : ShortcutSettings()
{
    registerIn(newGroups);
}

void ShortcutSettings::emitSignal(const QString& key)
{
    if (key == u"microphoneShortcutMuteDelay" && microphoneShortcutMuteDelay.has_value()) {
        Q_EMIT gotMicrophoneShortcutMuteDelayChanged(*microphoneShortcutMuteDelay);
    }
}

NetworkSettings::NetworkSettings() = default;

NetworkSettings::NetworkSettings(SettingsGroupList& newGroups)
    : NetworkSettings()
{
    registerIn(newGroups);
}

} // namespace Settings
