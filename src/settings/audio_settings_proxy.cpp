#include "settings/audio_settings_proxy.h"

#include <QMetaEnum>

#include "settings/local_settings.h"
#include "settings_log.h"

namespace Settings {

namespace {

// An enumerator stored by name; an empty text or one that names no enumerator reads as AUTO.
template <class Enum>
Enum readEnumerator(const EnumSetting& setting)
{
    bool found = false;
    const int value = setting.metaEnum.keyToValue(setting.value.toString().toUtf8().constData(), &found);
    return found ? static_cast<Enum>(value) : Enum::AUTO;
}

// A value outside the enumeration has no name to store: the setting is left as it was.
template <class Enum>
void writeEnumerator(EnumSetting& setting, Enum value, const char* function)
{
    const char* key = setting.metaEnum.valueToKey(static_cast<int>(value));
    if (key == nullptr) {
        SETTINGS_LOG(Logger::Severity::Warning, "AudioConfSettingsProxyImpl", "{}: no enumerator {} in {}", function,
                     static_cast<int>(value), setting.metaEnum.name() ? setting.metaEnum.name() : "?");
        return;
    }
    setting.value = QString::fromUtf8(key);
}

} // namespace

AudioConfSettingsProxyImpl::AudioConfSettingsProxyImpl(QObject* parent, std_utils::WeakPtr<LocalSettings> localSettings)
    : admgr::AudioConfSettingsProxy(parent)
    , m_localSettings(std::move(localSettings))
{
    if (AudioConfSettings* group = getAudioSettings()) {
        QObject::connect(group, &AudioConfSettings::gotAudioConfSettingsChanged, this,
                         &admgr::AudioConfSettingsProxy::gotAudioConfSettingsChanged, Qt::DirectConnection);
    }
}

AudioConfSettings* AudioConfSettingsProxyImpl::getAudioSettings()
{
    LocalSettings* store = m_localSettings.get();
    return store ? &store->getGroupRef<AudioConfSettings>() : nullptr;
}

const AudioConfSettings* AudioConfSettingsProxyImpl::getAudioSettings() const
{
    LocalSettings* store = m_localSettings.get();
    return store ? &store->getGroupRef<AudioConfSettings>() : nullptr;
}

template <typename T>
T AudioConfSettingsProxyImpl::read(T AudioConfSettings::*field, T neutral) const
{
    const AudioConfSettings* group = getAudioSettings();
    return group ? group->*field : neutral;
}

template <typename T>
void AudioConfSettingsProxyImpl::write(T AudioConfSettings::*field, T value)
{
    if (AudioConfSettings* group = getAudioSettings()) {
        group->*field = std::move(value);
    }
}

QString AudioConfSettingsProxyImpl::getMicrophone() const { return read(&AudioConfSettings::microphone, QString()); }

void AudioConfSettingsProxyImpl::setMicrophone(QString microphone)
{
    write(&AudioConfSettings::microphone, std::move(microphone));
}

QString AudioConfSettingsProxyImpl::getMicrophoneName() const { return read(&AudioConfSettings::microphoneName, QString()); }

void AudioConfSettingsProxyImpl::setMicrophoneName(QString name) { write(&AudioConfSettings::microphoneName, std::move(name)); }

QString AudioConfSettingsProxyImpl::getSpeaker() const { return read(&AudioConfSettings::speaker, QString()); }

void AudioConfSettingsProxyImpl::setSpeaker(QString speaker) { write(&AudioConfSettings::speaker, std::move(speaker)); }

QString AudioConfSettingsProxyImpl::getSpeakerName() const { return read(&AudioConfSettings::speakerName, QString()); }

void AudioConfSettingsProxyImpl::setSpeakerName(QString name) { write(&AudioConfSettings::speakerName, std::move(name)); }

std::optional<calls::Volume> AudioConfSettingsProxyImpl::getSpeakerVolume() const
{
    const AudioConfSettings* group = getAudioSettings();
    if (!group || !group->speakerVolumeMin || !group->speakerVolumeMax || !group->speakerVolumeValue) {
        return std::nullopt;
    }
    return calls::Volume{*group->speakerVolumeMin, *group->speakerVolumeMax, *group->speakerVolumeValue,
                         group->speakerVolumeMute.valueOr(false)};
}

void AudioConfSettingsProxyImpl::setSpeakerVolume(const calls::Volume& volume)
{
    if (AudioConfSettings* group = getAudioSettings()) {
        group->speakerVolumeMin = volume.min;
        group->speakerVolumeMax = volume.max;
        group->speakerVolumeValue = volume.current;
        group->speakerVolumeMute = volume.mute;
    }
}

admgr::NoiseCancellationLevelConf AudioConfSettingsProxyImpl::getNoiseCancellationLevel() const
{
    const AudioConfSettings* group = getAudioSettings();
    return group ? readEnumerator<admgr::NoiseCancellationLevelConf>(group->noiseCancellation)
                 : admgr::NoiseCancellationLevelConf::AUTO;
}

void AudioConfSettingsProxyImpl::setNoiseCancellationLevel(admgr::NoiseCancellationLevelConf level)
{
    if (AudioConfSettings* group = getAudioSettings()) {
        writeEnumerator(group->noiseCancellation, level, "setNoiseCancellationLevel");
    }
}

std_utils::OptionalBool AudioConfSettingsProxyImpl::getSystemAgcEnabled() const
{
    return read(&AudioConfSettings::enableSystemAgc, std_utils::OptionalBool());
}

void AudioConfSettingsProxyImpl::setSystemAgcEnabled(bool enabled)
{
    write(&AudioConfSettings::enableSystemAgc, std_utils::OptionalBool(enabled));
}

std_utils::OptionalBool AudioConfSettingsProxyImpl::getAecEnabled() const
{
    return read(&AudioConfSettings::aecEnabled, std_utils::OptionalBool());
}

void AudioConfSettingsProxyImpl::setAecEnabled(bool enabled)
{
    write(&AudioConfSettings::aecEnabled, std_utils::OptionalBool(enabled));
}

std_utils::OptionalBool AudioConfSettingsProxyImpl::getAudioUnitMacEnabled() const
{
    return read(&AudioConfSettings::audioUnitMacEnabled, std_utils::OptionalBool());
}

void AudioConfSettingsProxyImpl::setAudioUnitMacEnabled(bool enabled)
{
    write(&AudioConfSettings::audioUnitMacEnabled, std_utils::OptionalBool(enabled));
}

admgr::DereverberationModeConf AudioConfSettingsProxyImpl::getDereverbMode() const
{
    const AudioConfSettings* group = getAudioSettings();
    return group ? readEnumerator<admgr::DereverberationModeConf>(group->dereverbMode) : admgr::DereverberationModeConf::AUTO;
}

void AudioConfSettingsProxyImpl::setDereverbMode(admgr::DereverberationModeConf mode)
{
    if (AudioConfSettings* group = getAudioSettings()) {
        writeEnumerator(group->dereverbMode, mode, "setDereverbMode");
    }
}

void AudioConfSettingsProxyImpl::save()
{
    if (AudioConfSettings* group = getAudioSettings()) {
        group->save();
    }
}

} // namespace Settings
