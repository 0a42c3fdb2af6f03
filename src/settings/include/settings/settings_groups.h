#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

#include "foundation/optional_bool.h"
#include "settings/audio_device_settings.h"
#include "settings/settings_group.h"

// The groups of the local settings that tell their consumers about changes through Qt signals.
namespace Settings {

class AppSettings : public SettingsGroupBase<AppSettings> {
    Q_OBJECT

public:
    AppSettings();
    explicit AppSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(AppSettings, (bool, debugMenuOn), (QString, language), (QString, release_notes_sha1),
                             (QString, version), (EnumSetting, autoUpdateEnabled));

    QStringView getConfigName() const override { return u"app"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotDebugMenuEnabled(bool isEnabled);
    void gotLanguageChanged();
    void gotAutoUpdateChanged();
};

class AudioConfSettings : public SettingsGroupBase<AudioConfSettings> {
    Q_OBJECT

public:
    AudioConfSettings();
    explicit AudioConfSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(
        AudioConfSettings, (QString, microphone), (QString, microphoneName), (EnumSetting, noiseCancellation), (QString, speaker),
        (QString, speakerName), (std::optional<unsigned>, speakerVolumeMin), (std::optional<unsigned>, speakerVolumeMax),
        (std::optional<unsigned>, speakerVolumeValue), (std_utils::OptionalBool, speakerVolumeMute),
        (bool, shouldIgnoreNewAudioDevicePopup), (std::optional<double>, audioPipelineRealtimeFactorThreshold),
        (std::optional<int>, audioPipelineSlowCPUEventsThreshold), (std::optional<int>, audioPipelineAttenLim),
        (std::optional<int>, webrtcAudioDelay), (std_utils::OptionalBool, webrtcAudioModuleAgc1Enabled),
        (std_utils::OptionalBool, webrtcAudioModuleUseAec3Config), (std::optional<QString>, webrtcAudioModuleAec3ConfigPath),
        (std_utils::OptionalBool, aecEnabled), (std_utils::OptionalBool, audioUnitMacEnabled),
        (EnumSetting, audioDeviceWinDefaultKind), (std_utils::OptionalBool, enableSystemAgc), (EnumSetting, dereverbMode),
        (std_utils::OptionalBool, enableTransparentAudio));

    QStringView getConfigName() const override { return u"audioSettings"; }
    void emitSignal(const QString& key) override;

    // The change category of a key: 1 microphone, 2 speaker, 3 speaker volume, 4 noise
    // cancellation, 5 echo cancellation, 7 dereverberation, 0 anything else.
    static int categoryForKey(const QString& key);

Q_SIGNALS:
    void gotAudioConfSettingsChanged(admgr::AudioSettingsCategories changed);
};

class ThemeSettings : public SettingsGroupBase<ThemeSettings> {
    Q_OBJECT

public:
    ThemeSettings();
    explicit ThemeSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(ThemeSettings, (EnumSetting, theme), (bool, isSystemTheme));

    QStringView getConfigName() const override { return u"themeSettings"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotThemeSettingsChanged();
};

class VideoConfSettings : public SettingsGroupBase<VideoConfSettings> {
    Q_OBJECT

public:
    VideoConfSettings();
    explicit VideoConfSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(VideoConfSettings, (std::optional<int>, beautyScale), (std_utils::OptionalBool, mirrorCameraForMe),
                             (bool, shouldIgnoreNewCameraPopup), (QString, cameraUid), (QString, cameraDevice),
                             (std::optional<QString>, cameraPixelFormat), (std::optional<QSize>, cameraResolution));

    QStringView getConfigName() const override { return u"videoSettings"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotBeautyScaleChanged(int beautyScale);
    void gotMirrorCameraChanged(bool isMirrored);
};

class VideoCodecsConfSettings : public SettingsGroupBase<VideoCodecsConfSettings> {
    Q_OBJECT

public:
    VideoCodecsConfSettings();
    explicit VideoCodecsConfSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(VideoCodecsConfSettings, (std_utils::OptionalBool, useNativeOrHardwareCodecs),
                             (std::optional<QStringList>, supportedCodecs));

    QStringView getConfigName() const override { return u"videoCodecsSettings"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotUseNativeCodecs(bool isEnabled);
};

class LayoutSettings : public SettingsGroupBase<LayoutSettings> {
    Q_OBJECT

public:
    LayoutSettings();
    explicit LayoutSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(LayoutSettings, (std_utils::OptionalBool, secondScreenEnabled));

    QStringView getConfigName() const override { return u"layoutSettings"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotSecondScreenEnabled(bool isEnabled);
};

class SceneSettings : public SettingsGroupBase<SceneSettings> {
    Q_OBJECT

public:
    SceneSettings();
    explicit SceneSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(SceneSettings, (bool, developerFeaturesEnabled), (bool, talkAnimationEnabled),
                             (bool, forceSpeakerRectangleShape), (bool, zoomParticipantsWithZoomGesture),
                             (bool, motionDampingEnabled), (bool, favouritesEnabled), (bool, sceneInstanceTitlesEnabled),
                             (bool, messagesEnabled), (float, backgroundBrightness), (float, foregroundOpacity),
                             (int, maxShownParticipants));

    QStringView getConfigName() const override { return u"scene"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotSceneSettingsChanged();
};

class ShortcutSettings : public SettingsGroupBase<ShortcutSettings> {
    Q_OBJECT

public:
    ShortcutSettings();
    explicit ShortcutSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(ShortcutSettings, (QString, pushToTalk), (std::optional<int>, microphoneShortcutMuteDelay));

    QStringView getConfigName() const override { return u"shortcuts"; }
    void emitSignal(const QString& key) override;

Q_SIGNALS:
    void gotMicrophoneShortcutMuteDelayChanged(int delay);
};

// TLS verification and transport switches; nobody is told about their changes.
class NetworkSettings : public SettingsGroupBase<NetworkSettings> {
    Q_OBJECT

public:
    NetworkSettings();
    explicit NetworkSettings(SettingsGroupList& newGroups);

    BOOST_HANA_DEFINE_STRUCT(NetworkSettings, (std::optional<int>, transportPreference),
                             (std_utils::OptionalBool, enableIceRenomination), (std_utils::OptionalBool, sslVerifyCallsApi),
                             (std_utils::OptionalBool, sslVerifySignaling), (std_utils::OptionalBool, sslVerifyVuradad),
                             (std_utils::OptionalBool, sslVerifyEnabled), (std_utils::OptionalBool, sslVerifyRevocation));

    QStringView getConfigName() const override { return u"network"; }
};

} // namespace Settings
