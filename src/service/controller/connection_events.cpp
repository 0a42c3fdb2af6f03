#include <QDebug>

#include <chrono>

#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"
#include "controller/app_controller.h"
#include "controller/call_errors.h"
#include "controller/controller_check.h"

namespace Controllers {

namespace {

using Zired::SessionState;
using PostmortemAction = Zired::ICallManager::PostmortemAction;

QString ticketText(const SDK::CallConnectionTicket& ticket) { return QString::number(ticket.value()); }

} // namespace

bool AppController::hasCallManager() const
{
    CONTROLLER_CHECK_MSG(m_callManager, "m_callManager", "CallManager must be alive");
    return m_callManager != nullptr;
}

const Zired::CallState* AppController::sessionByTicket(const SDK::CallConnectionTicket& ticket, const char* handler) const
{
    if (!hasCallManager()) {
        return nullptr;
    }
    const Zired::CallState* state = m_callManager->getCallStateByTicket(ticket);
    if (!state) {
        qCritical().noquote()
            << QStringLiteral("AppController::%1(): can't find a call session state by ticket").arg(QLatin1String(handler))
            << ticketText(ticket);
    }
    return state;
}

void AppController::onConnectionReady(SDK::CallConnectionTicket ticket)
{
    const Zired::CallState* state = sessionByTicket(ticket, "onConnectionReady");
    if (!state) {
        return;
    }
    const QString ticketStr = ticketText(ticket);
    qInfo().noquote().nospace() << "AppController::onConnectionReady(): " << state->reqId << ", " << ticketStr << ", "
                                << state->callId;
    switch (state->sessionState) {
    case SessionState::CONNECTING_OUT:
    case SessionState::ACCEPTING_IN: {
        const bool current = isCurrentSession(state->reqId);
        CONTROLLER_CHECK(current, "m_currentCallSessionId == state->reqId");
        if (current) {
            qInfo() << "AppController::onConnectionReady(): go ahead with a call setup";
            changeSession(state->reqId, SessionState::STARTING);
            m_callsSDK->runConnection(ticket);
        }
        break;
    }
    case SessionState::CONNECTING_IN: {
        const QString reqId = state->reqId;
        const QString callId = state->callId;
        changeSession(reqId, SessionState::PREPARED);
        Q_EMIT m_ipcServerAdapter->notifyCallStarted(reqId, callId, SDK::CallState::PREPARED);
        break;
    }
    default:
        qCritical() << "AppController::onConnectionReady(): unexpected call session state"
                    << static_cast<int>(state->sessionState);
        break;
    }
}

void AppController::onCallAboutToStart(const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId)
{
    if (!hasCallManager()) {
        return;
    }
    qInfo() << "AppController::onCallAboutToStart():" << callId;
    const Zired::CallState* state = m_callManager->getCallStateByTicket(ticket);
    if (!state) {
        qCritical().noquote().nospace() << "AppController::onCallAboutToStart(" << callId
                                        << "): can't find a call session state by ticket " << ticketText(ticket);
        return;
    }
    CONTROLLER_CHECK(state->sessionState == SessionState::STARTING || state->sessionState == SessionState::LOADING,
                     "state->sessionState == Zired::SessionState::STARTING || "
                     "state->sessionState == Zired::SessionState::LOADING");

    if (m_callsSDK->isEnded(callId)) {
        onConnectionError(ticket, CallError{static_cast<std::int32_t>(CallErrorCode::CALL_ALREADY_ENDED)});
        return;
    }

    m_callManager->onCallAboutToStart(ticket, callId, m_callConfig);
    if (m_windowManager) {
        m_windowManager->resetWindowState();
    }

    if (const auto callModel = m_callManager->getCallModel(callId)) {
        if (state->callDescription) {
            callModel->setCallDescription(*state->callDescription);
        }
        if (state->externalLink) {
            callModel->setCallExternalLink(*state->externalLink);
        }
        callModel->setChatCallFlag(state->isChatCall);
    }

    const bool connected = m_callsSDK->isConnected(callId);
    if (state->isIncomingCall || connected) {
        qInfo() << "AppController::onCallAboutToStart(): enforce the call start hook for an"
                << (state->isIncomingCall ? "incoming call" : "already connected outgoing call");
        onCallConnectedEx(callId);
    }

    onCallFeatureSetChanged(callId, m_callsSDK->hasAddParticipantFeature(callId), m_callsSDK->hasRecordFeature(callId));
}

void AppController::onCallConnected(const SDK::CallId& callId)
{
    if (!hasCallManager()) {
        return;
    }
    qInfo() << "AppController::onCallConnected():" << callId;
    const Zired::CallState* state = m_callManager->getCallStateByCallId(callId);
    if (!state) {
        qCritical() << "AppController::onCallConnected(): can't find a call session state by call ID";
        return;
    }
    // An incoming call ran its start hook when it was about to start.
    if (!state->isIncomingCall) {
        onCallConnectedEx(callId);
    }
}

void AppController::onCallConnectedEx(const QString& callId)
{
    qInfo() << "AppController::onCallConnectedEx():" << callId;
    const Zired::CallState* state = m_callManager->getCallStateByCallId(callId);
    if (!state) {
        qCritical() << "AppController::onCallConnectedEx(): can't find a call session state by call ID";
        return;
    }
    if (state->sessionState == SessionState::CONNECTED) {
        qWarning() << "AppController::onCallConnectedEx(): already signaled, ignore";
        return;
    }

    const SelfParticipantState self = m_callsSDK->getSelfParticipantState(callId);
    const QString reqId = state->reqId;
    changeSession(reqId, SessionState::CONNECTED);
    m_callManager->modifyCallStateByReqId(reqId, [&self](Zired::CallState& s) {
        s.inWaitingHall = self.inWaitingHall;
        if (s.postmortemModel) {
            s.postmortemModel->setWaitingHall(self.inWaitingHall);
        }
    });
    Q_EMIT m_ipcServerAdapter->notifyCallStarted(reqId, callId,
                                                 self.inWaitingHall ? SDK::CallState::WAITING_HALL : SDK::CallState::MAIN_CALL);
    setPreferredMedia(state);

    if (state->isIncomingCall || (state->isGroupCall && m_callsSDK->getParticipantsInCallSize(callId) > 1)) {
        provideCallStartTsIfNeeded(state);
    }

    if (m_callsSDK->isMicrophoneOn(callId)) {
        Q_EMIT m_ipcServerAdapter->notifyCallMediaState(std::nullopt, callId, SDK::MediaDeviceType::MICROPHONE, true);
    }
    if (m_callsSDK->isInCallCameraOn(callId)) {
        Q_EMIT m_ipcServerAdapter->notifyCallMediaState(std::nullopt, callId, SDK::MediaDeviceType::CAMERA, true);
    }

    // The network quality, link status and waiting hall are reported at once.
    onSelfStateUpdated(callId);
    m_callManager->onCallConnected(callId);

    if (!state->isIncomingCall && !state->isGroupCall && isPeerAlreadyInCall(callId)) {
        provideCallStartTsIfNeeded(state);
        m_callManager->onCallAcceptedByPeer(callId);
    }
}

void AppController::provideCallStartTsIfNeeded(const Zired::CallState* state)
{
    if (!state) {
        qCritical() << "AppController::provideCallStartTsIfNeeded(): null state";
        return;
    }
    if (!state->callStartTsPending) {
        return;
    }
    const QString callId = state->callId;
    m_callManager->modifyCallStateByReqId(state->reqId, [](Zired::CallState& s) { s.callStartTsPending = false; });
    m_callManager->onCallStarted(callId, m_components->wallClockNowMs());
    Q_EMIT m_ipcServerAdapter->notifyCallAcceptedByPeer(callId);
}

void AppController::onConnectionError(const SDK::CallConnectionTicket& ticket, const CallError& error)
{
    const Zired::CallState* state = sessionByTicket(ticket, "onConnectionError");
    if (!state) {
        return;
    }
    const QString ticketStr = ticketText(ticket);
    qInfo().noquote().nospace() << "AppController::onConnectionError(): " << state->reqId << ", " << ticketStr << ", "
                                << state->callId << "; error: " << errorName(error.code);

    const QString reqId = state->reqId;
    const QString callId = state->callId;
    const bool current = isCurrentSession(reqId);
    const bool hungUp = error.code == static_cast<std::int32_t>(CallErrorCode::HUNGUP);
    const SDK::ApiErrorCode code = messengerErrorCode(error.code);
    const Zired::PostmortemCase postmortem = postmortemCase(error.code);

    switch (state->sessionState) {
    case SessionState::CONNECTING_OUT:
    case SessionState::ACCEPTING_IN:
    case SessionState::STARTING:
        if (current && !hungUp) {
            changeSession(reqId, SessionState::POSTMORTEM_EARLY);
            Q_EMIT m_ipcServerAdapter->notifyCallFailedWithPostmortem(reqId, code);
            m_callManager->onCallError(reqId, postmortem, PostmortemAction::SHOW_POSTMORTEM);
            if (m_windowManager) {
                m_windowManager->switchToCallWindowIfPossible();
            }
        } else {
            if (current) {
                m_currentCallSessionId.reset();
            }
            Q_EMIT m_ipcServerAdapter->notifyCallFailed(reqId, code);
            m_callManager->onCallError(reqId, 0, PostmortemAction::CLEANUP_SESSION_AND_VIEW);
        }
        break;
    case SessionState::CONNECTING_IN:
        Q_EMIT m_ipcServerAdapter->notifyCallFailed(reqId, code);
        m_callManager->onCallError(reqId, 0, PostmortemAction::CLEANUP_SESSION_AND_VIEW);
        break;
    case SessionState::PREPARED:
        Q_EMIT m_ipcServerAdapter->notifyCallEnded(reqId, callId, SDK::CallTerminationSide::SERVER);
        m_callManager->onCallError(reqId, 0, PostmortemAction::CLEANUP_SESSION_AND_VIEW);
        break;
    case SessionState::LOADING:
        if (current && !hungUp) {
            changeSession(reqId, SessionState::POSTMORTEM_LATE);
            Q_EMIT m_ipcServerAdapter->notifyCallEndedWithPostmortem(reqId, callId, SDK::CallTerminationSide::SERVER, code);
            m_callManager->onCallError(reqId, postmortem, PostmortemAction::SHOW_POSTMORTEM);
            if (m_windowManager) {
                m_windowManager->switchToCallWindowIfPossible();
            }
        } else {
            if (current) {
                m_currentCallSessionId.reset();
            }
            Q_EMIT m_ipcServerAdapter->notifyCallEnded(reqId, callId, SDK::CallTerminationSide::SERVER);
            m_callManager->onCallError(reqId, 0, PostmortemAction::CLEANUP_SESSION_AND_VIEW);
        }
        break;
    default:
        qCritical() << "AppController::onConnectionError(): unexpected call session state"
                    << static_cast<int>(state->sessionState);
        break;
    }
    checkOwnerProcess();
}

} // namespace Controllers
