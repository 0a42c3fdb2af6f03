#include <QCoreApplication>
#include <QDebug>

#include "controller/app_controller.h"
#include "controller/call_errors.h"
#include "controller/controller_check.h"
#include "utils/ipc_ssl.h"

namespace Controllers {

namespace {

using Zired::SessionState;
using PostmortemAction = Zired::ICallManager::PostmortemAction;

} // namespace

void AppController::onCallEnded(const SDK::CallId& callId, const QString& errorText, const QString& errorCaption, bool isForAll)
{
    if (!hasCallManager()) {
        return;
    }
    const bool selfHangup = m_callsSDK->isSelfHangup(callId);
    const SDK::CallTerminationSide side = selfHangup ? SDK::CallTerminationSide::CLIENT : SDK::CallTerminationSide::SERVER;
    qInfo().noquote().nospace() << "AppController::onCallEnded(): " << callId
                                << ", self-hangup = " << (selfHangup ? "true" : "false") << ", error text: " << errorText
                                << ", error caption: " << errorCaption << (isForAll ? " (for all)" : "");

    const Zired::CallState* state = m_callManager->getCallStateByCallId(callId);
    if (!state) {
        qCritical() << "AppController::onCallEnded(): can't find a call session state by call ID";
        Q_EMIT m_ipcServerAdapter->notifyCallEnded(std::nullopt, callId, side);
        return;
    }
    CONTROLLER_CHECK(state->callId == callId, "state->callId == callId");

    if (!isCurrentSession(state->reqId)) {
        onParallelCallEnded(*state, side);
        return;
    }

    const bool noTexts = errorText.isEmpty() && errorCaption.isEmpty();
    const auto errorCode = static_cast<std::int32_t>(errorCodeFromEndTexts(errorText, errorCaption));
    const SDK::ApiErrorCode code = messengerErrorCode(errorCode);
    const Zired::PostmortemCase postmortem = postmortemCase(errorCode);
    const QString reqId = state->reqId;

    switch (state->sessionState) {
    case SessionState::CONNECTING_OUT:
    case SessionState::ACCEPTING_IN:
        changeSession(reqId, SessionState::POSTMORTEM_EARLY);
        Q_EMIT m_ipcServerAdapter->notifyCallFailedWithPostmortem(reqId, code);
        m_callManager->onCallError(reqId, postmortem, PostmortemAction::SHOW_POSTMORTEM);
        if (m_windowManager) {
            m_windowManager->switchToCallWindowIfPossible();
        }
        break;
    case SessionState::STARTING:
        changeSession(reqId, SessionState::POSTMORTEM_EARLY);
        Q_EMIT m_ipcServerAdapter->notifyCallFailedWithPostmortem(reqId, code);
        m_callManager->onCallEnded(callId, postmortem, PostmortemAction::SHOW_POSTMORTEM);
        if (m_windowManager) {
            m_windowManager->switchToCallWindowIfPossible();
        }
        break;
    case SessionState::LOADING:
        changeSession(reqId, SessionState::POSTMORTEM_LATE);
        Q_EMIT m_ipcServerAdapter->notifyCallEndedWithPostmortem(std::nullopt, callId, side, code);
        m_callManager->onCallError(reqId, postmortem, PostmortemAction::SHOW_POSTMORTEM);
        if (m_windowManager) {
            m_windowManager->switchToCallWindowIfPossible();
        }
        break;
    case SessionState::CONNECTED:
        if (noTexts || selfHangup) {
            Q_EMIT m_ipcServerAdapter->notifyCallEnded(std::nullopt, callId, side);
            m_callManager->onCallEnded(callId, 0, PostmortemAction::CLEANUP_SESSION_AND_VIEW);
            m_currentCallSessionId.reset();
        } else {
            changeSession(reqId, SessionState::POSTMORTEM_LATE);
            Q_EMIT m_ipcServerAdapter->notifyCallEndedWithPostmortem(std::nullopt, callId, SDK::CallTerminationSide::SERVER,
                                                                     code);
            m_callManager->onCallEnded(callId, postmortem, PostmortemAction::SHOW_POSTMORTEM);
            if (m_windowManager) {
                m_windowManager->switchToCallWindowIfPossible();
            }
        }
        break;
    case SessionState::ON_HOLD:
        m_currentCallSessionId.reset();
        Q_EMIT m_ipcServerAdapter->notifyCallEnded(std::nullopt, callId, side);
        m_callManager->onCallEnded(callId, 0, PostmortemAction::CLEANUP_SESSION_AND_VIEW);
        break;
    default:
        qCritical() << "AppController::onCallEnded(): unexpected call session state" << static_cast<int>(state->sessionState);
        break;
    }
    m_callsSDK->eraseCallModel(callId);
    checkOwnerProcess();
}

void AppController::onParallelCallEnded(const Zired::CallState& state, SDK::CallTerminationSide side)
{
    qInfo() << "AppController::onParallelCallEnded()";
    const SessionState endedState = state.sessionState;
    switch (endedState) {
    case SessionState::CONNECTING_OUT:
    case SessionState::ACCEPTING_IN:
    case SessionState::STARTING:
    case SessionState::CONNECTING_IN:
        Q_EMIT m_ipcServerAdapter->notifyCallFailed(state.reqId, 503);
        break;
    case SessionState::PREPARED:
    case SessionState::LOADING:
    case SessionState::CONNECTED:
    case SessionState::ON_HOLD:
        Q_EMIT m_ipcServerAdapter->notifyCallEnded(std::nullopt, state.callId, side);
        break;
    default:
        qCritical() << "AppController::onParallelCallEnded(): unexpected call session state" << static_cast<int>(endedState);
        break;
    }

    PostmortemAction action = PostmortemAction::CLEANUP_SESSION_AND_VIEW;
    if (m_currentCallSessionId) {
        const Zired::CallState* current = m_callManager->getCallStateByReqId(*m_currentCallSessionId);
        if (current) {
            switch (current->sessionState) {
            case SessionState::CONNECTING_OUT:
            case SessionState::ACCEPTING_IN:
            case SessionState::STARTING:
            case SessionState::LOADING:
            case SessionState::CONNECTED:
            case SessionState::ON_HOLD:
                // Another call owns the window: only the ended session goes.
                action = PostmortemAction::CLEANUP_SESSION_ONLY;
                break;
            default:
                break;
            }
        }
    }

    // The call manager may erase the record below; what follows uses copies only.
    const QString callId = state.callId;
    const QString reqId = state.reqId;
    if (endedState == SessionState::CONNECTED || endedState == SessionState::ON_HOLD) {
        m_callManager->onCallEnded(callId, 0, action);
    } else {
        m_callManager->onCallError(reqId, 0, action);
    }
    m_callsSDK->eraseCallModel(callId);
    checkOwnerProcess();
}

void AppController::checkOwnerProcess()
{
    if (!m_ownerPid) {
        return;
    }
    if (!m_ownerProcessGone && Utils::isProcessRunning(static_cast<long>(*m_ownerPid))) {
        return;
    }
    qCritical().noquote().nospace() << "AppController::checkOwnerProcess(): PID " << *m_ownerPid
                                    << " is not found; it seems like owner process is dead, exiting...";
    if (m_windowManager) {
        m_windowManager->hideAllWindows();
    }
    QCoreApplication::exit(1);
}

} // namespace Controllers
