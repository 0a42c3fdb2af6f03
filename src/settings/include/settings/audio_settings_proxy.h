#pragma once

#include "foundation/single_ptr.h"
#include "settings/audio_device_settings.h"

namespace Settings {

class AudioConfSettings;
class LocalSettings;

// The audio device manager's settings interface over the "audioSettings" group of the local
// settings. Setters change the group in memory; save() writes the changed keys, and each change
// signal of the group is re-emitted at once as this object's signal.
class AudioConfSettingsProxyImpl : public admgr::AudioConfSettingsProxy {
public:
    AudioConfSettingsProxyImpl(QObject* parent, std_utils::WeakPtr<LocalSettings> localSettings);

    QString getMicrophone() const override;
    void setMicrophone(QString microphone) override;
    QString getMicrophoneName() const override;
    void setMicrophoneName(QString name) override;
    QString getSpeaker() const override;
    void setSpeaker(QString speaker) override;
    QString getSpeakerName() const override;
    void setSpeakerName(QString name) override;
    std::optional<calls::Volume> getSpeakerVolume() const override;
    void setSpeakerVolume(const calls::Volume& volume) override;
    admgr::NoiseCancellationLevelConf getNoiseCancellationLevel() const override;
    void setNoiseCancellationLevel(admgr::NoiseCancellationLevelConf level) override;
    std_utils::OptionalBool getSystemAgcEnabled() const override;
    void setSystemAgcEnabled(bool enabled) override;
    std_utils::OptionalBool getAecEnabled() const override;
    void setAecEnabled(bool enabled) override;
    std_utils::OptionalBool getAudioUnitMacEnabled() const override;
    void setAudioUnitMacEnabled(bool enabled) override;
    admgr::DereverberationModeConf getDereverbMode() const override;
    void setDereverbMode(admgr::DereverberationModeConf mode) override;
    void save() override;

private:
    // The audio group, or null when the local settings are gone.
    AudioConfSettings* getAudioSettings();
    const AudioConfSettings* getAudioSettings() const;

    // One field of the group, or the neutral value without the group.
    template <typename T>
    T read(T AudioConfSettings::*field, T neutral) const;
    template <typename T>
    void write(T AudioConfSettings::*field, T value);

    std_utils::WeakPtr<LocalSettings> m_localSettings;
};

} // namespace Settings
