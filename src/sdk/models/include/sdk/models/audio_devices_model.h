#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/adaptor/calls_adaptor.h"
#include "sdk/models/microphone_mute_state.h"
#include "sdk/models/sdk_registry.h"

namespace SDK {

enum class AudioDeviceType : std::int32_t { Speaker = 0, Microphone = 1 };

// One audio device as the device selector lists it.
struct AudioDeviceInfo {
    std::string id;
    std::string name;
    bool isActive = false;
    bool isEjected = false;
    bool isPreferred = false;
};

using AudioDeviceList = std::vector<AudioDeviceInfo>;

} // namespace SDK

Q_DECLARE_METATYPE(SDK::AudioDeviceType)

namespace Models {

class SelfMediaPermissionsModel;
class SelfParticipantModel;

// The own audio devices of a call and the own microphone state. The core is the authority on the
// microphone: the state changes only when the own participant state says so, and at most one
// request is on its way to the core at a time.
class AudioDevicesModel : public QObject, public ModelBase {
    Q_OBJECT

public:
    AudioDevicesModel(SelfMediaPermissionsModel& permissions, SelfParticipantModel& selfParticipantModel);

    // An earlier adaptor's connections are dropped first, so levels never arrive twice.
    void setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor);

    // The device list of a type as the device selector last reported it.
    void setDeviceList(SDK::AudioDeviceType type, SDK::AudioDeviceList devices);
    const SDK::AudioDeviceList& getDevicesByType(SDK::AudioDeviceType type) const;
    // Listed and not ejected.
    bool isDeviceAvailable(SDK::AudioDeviceType type, const std::string& deviceId) const;

    bool isMicrophoneOn() const { return m_microphoneState == SDK::MicrophoneMuteState::UNMUTED; }
    SDK::MicrophoneMuteState getMicrophoneMute() const { return m_microphoneState; }
    bool isMicrophoneToggleAllowed() const;
    void setMicrophoneMute(SDK::MicrophoneMuteState nextState);
    void setMicrophoneMuteIfPossible(SDK::MicrophoneMuteState nextState);
    void toggleMicrophone();
    void toggleMicrophoneIfPossible();
    // The own participant state changed.
    void updateParticipantState();
    void onParticipantAudioLevel(const calls::ParticipantKeyCommon& key, uint8_t audioLevel);

Q_SIGNALS:
    void gotNoDevice(::SDK::AudioDeviceType device);
    void gotMicrophoneLevel(uint8_t level);
    void gotMicrophoneLevelButMicrophoneOff(uint8_t level);
    void gotMicrophoneStateChanging(SDK::MicrophoneMuteState nextState);
    void gotMicrophoneStateChanged();
    void gotDeviceListChanged(::SDK::AudioDeviceType deviceType);

private:
    bool isMicrophoneAllowed() const;
    SDK::MicrophoneMuteState effectiveMicrophoneState() const { return m_requestedMicrophoneState.value_or(m_microphoneState); }
    // Drops `action` while the call does not run, or for the microphone while none is listed.
    void runIfDeviceAvailable(SDK::AudioDeviceType type, const std::function<void()>& action);

    SelfMediaPermissionsModel& m_selfMediaPermissionsModel;
    SelfParticipantModel& m_selfParticipantModel;
    std::shared_ptr<qcalls::CallsAdaptor> m_callsAdaptor;
    std::map<SDK::AudioDeviceType, SDK::AudioDeviceList> m_devices;
    bool m_noMicrophoneNotified = false;
    SDK::MicrophoneMuteState m_microphoneState = SDK::MicrophoneMuteState::MUTED;
    std::optional<SDK::MicrophoneMuteState> m_requestedMicrophoneState;
};

} // namespace Models
