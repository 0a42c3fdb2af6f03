#pragma once

#include <QObject>
#include <QString>

#include <bitset>
#include <cstdint>
#include <optional>

#include "foundation/optional_bool.h"

namespace calls {

// A speaker volume: levels in the device's own range and the mute flag.
struct Volume {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t current = 0;
    bool mute = false;

    friend bool operator==(const Volume&, const Volume&) = default;
};

} // namespace calls

// What the audio device manager needs of the service's settings: its enumerations, kept in the
// settings file by name, and the abstract store of the user's audio choices.
namespace admgr {
Q_NAMESPACE

enum class NoiseCancellationLevelConf { AUTO = 0, STRONG = 1, WEAK = 2, OFF = 3 };
Q_ENUM_NS(NoiseCancellationLevelConf)

enum class DereverberationModeConf { AUTO = 0, TRU_NET = 1, KF_48 = 2, OFF = 3 };
Q_ENUM_NS(DereverberationModeConf)

enum class AudioDeviceWinDefaultKind { COMMUNICATIONS = 0, SYSTEM = 1 };
Q_ENUM_NS(AudioDeviceWinDefaultKind)

// One bit per kind of audio setting that changed (device, speaker volume, processing, ...).
using AudioSettingsCategories = std::bitset<8>;

// Builds the bit set from category numbers 0 to 7; a larger number throws std::out_of_range.
template <typename... Categories>
AudioSettingsCategories makeAudioSettingsCategories(Categories... categories)
{
    AudioSettingsCategories result;
    (result.set(static_cast<std::size_t>(categories)), ...);
    return result;
}

class AudioConfSettingsProxy : public QObject {
    Q_OBJECT

public:
    explicit AudioConfSettingsProxy(QObject* parent)
        : QObject(parent)
    {
    }

    virtual QString getMicrophone() const = 0;
    virtual void setMicrophone(QString microphone) = 0;
    virtual QString getMicrophoneName() const = 0;
    virtual void setMicrophoneName(QString name) = 0;
    virtual QString getSpeaker() const = 0;
    virtual void setSpeaker(QString speaker) = 0;
    virtual QString getSpeakerName() const = 0;
    virtual void setSpeakerName(QString name) = 0;
    virtual std::optional<calls::Volume> getSpeakerVolume() const = 0;
    virtual void setSpeakerVolume(const calls::Volume& volume) = 0;
    virtual NoiseCancellationLevelConf getNoiseCancellationLevel() const = 0;
    virtual void setNoiseCancellationLevel(NoiseCancellationLevelConf level) = 0;
    virtual std_utils::OptionalBool getSystemAgcEnabled() const = 0;
    virtual void setSystemAgcEnabled(bool enabled) = 0;
    virtual std_utils::OptionalBool getAecEnabled() const = 0;
    virtual void setAecEnabled(bool enabled) = 0;
    virtual std_utils::OptionalBool getAudioUnitMacEnabled() const = 0;
    virtual void setAudioUnitMacEnabled(bool enabled) = 0;
    virtual DereverberationModeConf getDereverbMode() const = 0;
    virtual void setDereverbMode(DereverberationModeConf mode) = 0;
    virtual void save() = 0;

Q_SIGNALS:
    void gotAudioConfSettingsChanged(admgr::AudioSettingsCategories changed);
};

} // namespace admgr
