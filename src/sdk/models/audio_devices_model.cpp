#include "sdk/models/audio_devices_model.h"

#include <QDebug>
#include <QPointer>

#include "sdk/models/media_permissions.h"
#include "sdk/models/self_participant_model.h"

namespace Models {

AudioDevicesModel::AudioDevicesModel(SelfMediaPermissionsModel& permissions, SelfParticipantModel& selfParticipantModel)
    : m_selfMediaPermissionsModel(permissions)
    , m_selfParticipantModel(selfParticipantModel)
{
    static const int registered = [] {
        qRegisterMetaType<SDK::AudioDeviceType>("::SDK::AudioDeviceType");
        return 0;
    }();
    Q_UNUSED(registered)
    setObjectName(QStringLiteral("AudioDevicesModel"));
    connect(this, &AudioDevicesModel::gotNoDevice, this, [this](SDK::AudioDeviceType type) {
        if (m_callsAdaptor) {
            m_callsAdaptor->onAudioDeviceReset(type == SDK::AudioDeviceType::Microphone);
        }
    });
    connect(&m_selfParticipantModel, &SelfParticipantModel::gotSelfStateUpdated, this,
            &AudioDevicesModel::updateParticipantState);
}

void AudioDevicesModel::setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor)
{
    if (m_callsAdaptor) {
        m_callsAdaptor->disconnect(this);
    }
    m_callsAdaptor = std::move(adaptor);
    if (!m_callsAdaptor) {
        return;
    }
    qcalls::CallsAdaptor::registerParticipantKeyMetaType();
    connect(m_callsAdaptor.get(), &qcalls::CallsAdaptor::gotParticipantAudioLevel, this,
            &AudioDevicesModel::onParticipantAudioLevel, Qt::QueuedConnection);
}

void AudioDevicesModel::setDeviceList(SDK::AudioDeviceType type, SDK::AudioDeviceList devices)
{
    m_devices[type] = std::move(devices);
    Q_EMIT gotDeviceListChanged(type);
}

const SDK::AudioDeviceList& AudioDevicesModel::getDevicesByType(SDK::AudioDeviceType type) const
{
    static const SDK::AudioDeviceList none;
    const auto found = m_devices.find(type);
    return found != m_devices.end() ? found->second : none;
}

bool AudioDevicesModel::isDeviceAvailable(SDK::AudioDeviceType type, const std::string& deviceId) const
{
    const SDK::AudioDeviceList& devices = getDevicesByType(type);
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const SDK::AudioDeviceInfo& device) { return device.id == deviceId; });
    return found != devices.end() && !found->isEjected;
}

bool AudioDevicesModel::isMicrophoneAllowed() const { return m_selfMediaPermissionsModel.isMicrophoneAllowed(); }

bool AudioDevicesModel::isMicrophoneToggleAllowed() const { return isMicrophoneOn() || isMicrophoneAllowed(); }

void AudioDevicesModel::runIfDeviceAvailable(SDK::AudioDeviceType type, const std::function<void()>& action)
{
    if (!m_callsAdaptor || !m_callsAdaptor->isCallRunning()) {
        return;
    }
    if (type == SDK::AudioDeviceType::Microphone) {
        if (m_devices[type].empty()) {
            if (!m_noMicrophoneNotified) {
                m_noMicrophoneNotified = true;
                Q_EMIT gotNoDevice(type);
            }
            return;
        }
        m_noMicrophoneNotified = false;
    }
    if (action) {
        action();
    }
}

void AudioDevicesModel::setMicrophoneMute(SDK::MicrophoneMuteState nextState)
{
    if (nextState == effectiveMicrophoneState()) {
        return;
    }
    QPointer<AudioDevicesModel> guard(this);
    auto apply = [guard, nextState] {
        if (!guard) {
            return;
        }
        const bool outstanding = guard->m_requestedMicrophoneState.has_value();
        guard->m_requestedMicrophoneState = nextState;
        if (outstanding) {
            return;
        }
        qInfo() << "AudioDevicesModel turns microphone to" << SDK::toMuteString(nextState);
        if (guard->m_callsAdaptor) {
            guard->m_callsAdaptor->onMicrophoneEnable(nextState == SDK::MicrophoneMuteState::UNMUTED);
        }
        Q_EMIT guard->gotMicrophoneStateChanging(nextState);
    };
    if (m_microphoneState != SDK::MicrophoneMuteState::UNMUTED) {
        m_noMicrophoneNotified = false;
        runIfDeviceAvailable(SDK::AudioDeviceType::Microphone, apply);
    } else {
        apply();
    }
}

void AudioDevicesModel::setMicrophoneMuteIfPossible(SDK::MicrophoneMuteState nextState)
{
    if (nextState == SDK::MicrophoneMuteState::MUTED || isMicrophoneAllowed()) {
        setMicrophoneMute(nextState);
    }
}

void AudioDevicesModel::toggleMicrophone()
{
    const bool unmute = isMicrophoneAllowed() && effectiveMicrophoneState() == SDK::MicrophoneMuteState::MUTED;
    setMicrophoneMute(unmute ? SDK::MicrophoneMuteState::UNMUTED : SDK::MicrophoneMuteState::MUTED);
}

void AudioDevicesModel::toggleMicrophoneIfPossible()
{
    if (isMicrophoneAllowed()) {
        toggleMicrophone();
    } else if (isMicrophoneOn()) {
        setMicrophoneMute(SDK::MicrophoneMuteState::MUTED);
    }
}

void AudioDevicesModel::updateParticipantState()
{
    const bool microphoneOn = m_selfParticipantModel.getSelfParticipantStateRef().microphoneOn;
    if (microphoneOn == isMicrophoneOn()) {
        return;
    }
    QPointer<AudioDevicesModel> guard(this);
    auto confirm = [guard, microphoneOn] {
        if (!guard) {
            return;
        }
        guard->m_microphoneState = microphoneOn ? SDK::MicrophoneMuteState::UNMUTED : SDK::MicrophoneMuteState::MUTED;
        qDebug() << "AudioDevicesModel updates microphone state to" << SDK::toMuteString(guard->m_microphoneState);
        Q_EMIT guard->gotMicrophoneStateChanged();
        if (!guard || !guard->m_requestedMicrophoneState) {
            return;
        }
        const SDK::MicrophoneMuteState requested = *guard->m_requestedMicrophoneState;
        guard->m_requestedMicrophoneState.reset();
        if (requested != guard->m_microphoneState &&
            (requested == SDK::MicrophoneMuteState::MUTED || guard->isMicrophoneAllowed())) {
            guard->setMicrophoneMute(requested);
        }
    };
    if (microphoneOn) {
        runIfDeviceAvailable(SDK::AudioDeviceType::Microphone, confirm);
    } else {
        confirm();
    }
}

void AudioDevicesModel::onParticipantAudioLevel(const calls::ParticipantKeyCommon& key, uint8_t audioLevel)
{
    if (!m_callsAdaptor || !(key == m_callsAdaptor->getSelfParticipantKey())) {
        return;
    }
    if (isMicrophoneOn()) {
        Q_EMIT gotMicrophoneLevel(audioLevel);
    } else {
        Q_EMIT gotMicrophoneLevelButMicrophoneOff(audioLevel);
    }
}

} // namespace Models
