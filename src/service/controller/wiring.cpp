#include <QDebug>

#include "controller/app_controller.h"
#include "controller/controller_check.h"

namespace Controllers {

// The facade emits on the main thread: its events reach the handlers inside the emission.
void AppController::connectToSdk()
{
    if (!m_callsSDK) {
        qWarning() << "AppController::connectToSdk(): the program has no calls SDK; no call can be made";
        return;
    }
    ICallsSdk* sdk = m_callsSDK.get();
    connect(sdk, &ICallsSdk::gotConnectionError, this, &AppController::onConnectionError);
    connect(sdk, &ICallsSdk::gotConnectionReady, this, &AppController::onConnectionReady);
    connect(sdk, &ICallsSdk::gotCallAboutToStart, this, &AppController::onCallAboutToStart);
    connect(sdk, &ICallsSdk::gotCallConnected, this, &AppController::onCallConnected);
    connect(sdk, &ICallsSdk::gotCallAcceptedByPeer, this, &AppController::onCallAcceptedByPeer);
    connect(sdk, &ICallsSdk::gotCallOnHold, this, &AppController::onCallOnHold);
    connect(sdk, &ICallsSdk::gotCallResumed, this, &AppController::onCallResumed);
    connect(sdk, &ICallsSdk::gotCallEnded, this, &AppController::onCallEnded);
    connect(sdk, &ICallsSdk::gotRoomParticipantsCountUpdated, this, &AppController::onRoomParticipantsCountUpdated);
    connect(sdk, &ICallsSdk::gotSelfStateUpdated, this, &AppController::onSelfStateUpdated);
    connect(sdk, &ICallsSdk::gotInternalJoinLinkChanged, this, &AppController::onJoinLinkChanged);
    connect(sdk, &ICallsSdk::gotCallFeatureSetChanged, this, &AppController::onCallFeatureSetChanged);
    connect(sdk, &ICallsSdk::gotSpeakerVolumeUpdated, this, [this](const SDK::CallId&, const SDK::Volume& volume) {
        qInfo() << "AppController::onSpeakerVolumeUpdated()";
        Q_EMIT m_ipcServerAdapter->notifySpeakerVolume(volume);
    });
    connect(sdk, &ICallsSdk::gotCapabilitiesChanged, this, &AppController::onCapabilitiesChanged);
    connect(sdk, &ICallsSdk::gotMicrophoneStateChanged, this, &AppController::onMicrophoneStateChanged);
    connect(sdk, &ICallsSdk::gotCameraStreamStarted, this,
            [this](SDK::CameraStreamId streamId, const SDK::GenericCameraInfo& camera, const SDK::GenericCameraViewSettings&) {
                qInfo() << "AppController::onCameraStreamStarted()";
                onCameraStreamChanged(static_cast<long>(streamId), camera, true);
            });
    connect(sdk, &ICallsSdk::gotCameraStreamStopped, this,
            [this](SDK::CameraStreamId streamId, const SDK::GenericCameraInfo& camera) {
                qInfo() << "AppController::onCameraStreamStopped()";
                onCameraStreamChanged(static_cast<long>(streamId), camera, false);
            });
    connect(sdk, &ICallsSdk::gotCameraStreamEnabledInCall, this, &AppController::onCameraStreamEnabledInCall);
}

// The adapter emits on the RPC threads: every request is queued to the main thread and handled
// there one at a time, in arrival order.
void AppController::connectToIpcServer()
{
    IpcServerAdapter* adapter = m_ipcServerAdapter.get();
    connect(adapter, &IpcServerAdapter::gotInternalParams, this, &AppController::apiInternalParams, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotNewCall, this, &AppController::apiNewCall, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotEndCall, this, &AppController::apiEndCall, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotIncomingCallAction, this, &AppController::apiIncomingCallAction, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotHoldCall, this, &AppController::apiHoldCall, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotResumeCall, this, &AppController::apiResumeCall, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotChangeCallWindow, this, &AppController::apiChangeCallWindow, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotUserLogin, this, &AppController::apiUserLogin, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotUserLogout, this, &AppController::apiUserLogout, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotConfig, this, &AppController::apiConfig, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotChangeMyMedia, this, &AppController::apiChangeMyMedia, Qt::QueuedConnection);
    // The screen-share part of the request is not handled by the service.
    connect(adapter, &IpcServerAdapter::gotChangeMediaSettings, this, &AppController::apiChangeMediaSettings,
            Qt::QueuedConnection);
    connectIpcServerToParticipantData();
    connectIpcServerToDiagnostics();
}

void AppController::connectIpcServerToCallManager()
{
    if (!m_callManager) {
        qWarning() << "AppController::connectIpcServerToCallManager(): the program has no call manager";
        return;
    }
    connect(m_callManager.get(), &Zired::ICallManager::gotCallPostmortemCompleted, this,
            &AppController::onCallPostmortemCompleted);
    connect(
        m_callManager.get(), &Zired::ICallManager::gotMediaAvailabilityChanged, m_ipcServerAdapter.get(),
        [this](const QString& callId, Zired::MediaDeviceType type, Zired::MediaAvailabilityFlags flags) {
            qInfo().noquote().nospace() << "AppController::onMediaAvailabilityChanged(), call: " << callId
                                        << ", dev type: " << static_cast<int>(type) << ", availability flags: 0x"
                                        << QString::number(flags, 16);
            const int typeValue = static_cast<int>(type);
            // The messenger knows the first four kinds only; anything else counts as a speaker.
            const auto sentType = typeValue >= 4 ? SDK::MediaDeviceType::SPEAKER : static_cast<SDK::MediaDeviceType>(typeValue);
            Q_EMIT m_ipcServerAdapter->notifyCallMediaAvailability(std::nullopt, callId, sentType, static_cast<uint64_t>(flags));
        });
}

void AppController::onCallPostmortemCompleted(const SDK::ApiReqId& reqId, std::optional<Zired::PostCallAction> action)
{
    qInfo() << "AppController::onCallPostmortemCompleted():" << reqId;
    const Zired::CallState* state = m_callManager->getCallStateByReqId(reqId);
    if (!state) {
        qCritical() << "AppController::onCallPostmortemCompleted(): can't find a call session state by request ID";
        return;
    }
    CONTROLLER_CHECK(state->sessionState == Zired::SessionState::POSTMORTEM_EARLY ||
                         state->sessionState == Zired::SessionState::POSTMORTEM_LATE,
                     "state->sessionState == Zired::SessionState::POSTMORTEM_EARLY || state->sessionState == "
                     "Zired::SessionState::POSTMORTEM_LATE");
    const SDK::ApiCallKey key = state->sessionState == Zired::SessionState::POSTMORTEM_LATE ? SDK::ApiCallKey{state->callId, true}
                                                                                            : SDK::ApiCallKey{reqId, false};
    std::optional<SDK::ApiPostCallAction> sentAction;
    if (action && (*action == Zired::PostCallAction::REDIAL || *action == Zired::PostCallAction::OPEN_CHAT)) {
        sentAction = static_cast<SDK::ApiPostCallAction>(*action);
    }
    Q_EMIT m_ipcServerAdapter->notifyCallPostmortemCompleted(key, sentAction);
    if (m_currentCallSessionId == reqId) {
        m_currentCallSessionId.reset();
    }
}

} // namespace Controllers
