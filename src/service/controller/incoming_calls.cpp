#include <QDebug>

#include <utility>

#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "settings/local_settings.h"

namespace Controllers {

namespace {

using Zired::SessionState;

// The messenger's code for a call the service cannot serve.
constexpr SDK::ApiErrorCode kServiceUnavailable = 503;

// The session of the call. An empty call id names no call: sessions that have no call id yet
// (outgoing ones still connecting) must not answer to it.
const Zired::CallState* sessionByCallId(const Zired::ICallManager& callManager, const QString& callId)
{
    return callId.isEmpty() ? nullptr : callManager.getCallStateByCallId(callId);
}

// A value outside the session states is no state at all, and not worth a complaint.
bool isSessionState(SessionState state)
{
    const auto value = static_cast<int>(state);
    return value >= static_cast<int>(SessionState::NOT_INITIALIZED) && value <= static_cast<int>(SessionState::POSTMORTEM_LATE);
}

} // namespace

void AppController::setupIncomingCallSession(const QString& reqId, const QString& callId, bool accept, bool microOn,
                                             bool cameraOn, const QString& userId, const std::optional<QString>& callerId,
                                             const std::optional<QString>& callerDescription,
                                             const std::optional<SDK::ApiFastCallSetupInfo>& fastCallSetupInfo)
{
    qInfo() << "AppController::setupIncomingCallSession()";
    ensureUserIsActive(userId);
    if (accept) {
        dropCurrentSessionIfExists();
    }

    Zired::CallState state;
    state.reqId = reqId;
    state.callId = callId;
    state.callerId = userId;
    state.isVideoCall = cameraOn;
    state.isIncomingCall = true;
    // An accepted call takes its media from the accept itself, later in the call's start.
    if (!accept) {
        state.microOn = microOn;
        state.cameraOn = cameraOn;
    }
    if (callerId) {
        state.targetId = *callerId;
    }
    if (callerDescription) {
        state.targetDescription = *callerDescription;
    }
    changeSession(state, accept ? SessionState::ACCEPTING_IN : SessionState::CONNECTING_IN);
    m_callManager->onNewCall(std::move(state));

    const std::optional<AccountKey> account = m_accountManager ? m_accountManager->getActiveAccountKey() : std::nullopt;
    if (!canConnectSession(reqId, account)) {
        return;
    }
    IncomingConnectionInfo info{callId, std::nullopt};
    if (fastCallSetupInfo) {
        info.internalCallerParams = fastCallSetupInfo->internalCallerParams;
    }
    m_callManager->putConnectionTicket(reqId, m_callsSDK->handleIncomingCall(*account, info, {microOn, cameraOn}));

    if (accept) {
        m_currentCallSessionId = reqId;
        m_currentCallSessionStartMs = m_components->steadyNowMs();
    }
}

void AppController::acceptIncomingCall(const Zired::CallState& state, SessionState newState, bool microOn, bool cameraOn,
                                       const std::optional<QString>& callerId, const std::optional<QString>& callerDescription)
{
    // Ending the current session may take records away; the session is named by copies.
    const QString reqId = state.reqId;
    const QString callId = state.callId;
    m_callManager->modifyCallStateByReqId(reqId, [microOn, cameraOn](Zired::CallState& s) {
        s.microOn = microOn;
        s.cameraOn = cameraOn;
    });
    if (callerId || callerDescription) {
        m_callManager->onCallMetadataUpdated(callId, std::nullopt, std::nullopt, callerId, callerDescription);
    }
    dropCurrentSessionIfExists();
    changeSession(reqId, newState);
    m_currentCallSessionId = reqId;
    m_currentCallSessionStartMs = m_components->steadyNowMs();
}

void AppController::apiIncomingCallAction(const QString& reqId, const QString& callId, SDK::IncomingCallAction action,
                                          const QString& userId, bool microOn, bool cameraOn,
                                          const std::optional<QString>& callerId, const std::optional<QString>& callerDescription,
                                          const std::optional<SDK::ApiFastCallSetupInfo>& fastCallSetupInfo)
{
    if (!hasCallManager()) {
        if (action == SDK::IncomingCallAction::PREPARE || action == SDK::IncomingCallAction::ACCEPT) {
            Q_EMIT m_ipcServerAdapter->notifyCallFailed(reqId, kServiceUnavailable);
        }
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId);

    switch (action) {
    case SDK::IncomingCallAction::PREPARE:
    case SDK::IncomingCallAction::ACCEPT:
        if (!state && (reqId.isEmpty() || callId.isEmpty())) {
            // A session needs both keys: the request id names it, the call id connects it.
            qWarning().noquote().nospace() << "AppController::apiIncomingCallAction(): empty "
                                           << (reqId.isEmpty() ? "request ID" : "call ID") << ", ignore";
            return;
        }
        break;
    default:
        break;
    }

    switch (action) {
    case SDK::IncomingCallAction::PREPARE:
        if (state) {
            CONTROLLER_CHECK(state->isIncomingCall, "state->isIncomingCall");
            qWarning().noquote().nospace() << "AppController::apiIncomingCallAction(): call session already exists for call ID "
                                           << callId << " in state " << static_cast<int>(state->sessionState) << ", ignore";
            return;
        }
        setupIncomingCallSession(reqId, callId, false, microOn, cameraOn, userId, callerId, callerDescription, fastCallSetupInfo);
        return;

    case SDK::IncomingCallAction::INDICATE_BUSY:
    case SDK::IncomingCallAction::REJECT: {
        const HangupReason reason =
            action == SDK::IncomingCallAction::INDICATE_BUSY ? HangupReason::BUSY : HangupReason::REJECTED;
        if (!state) {
            qWarning().noquote() << "AppController::apiIncomingCallAction(): can't find a call session by call ID" << callId;
            if (callId.isEmpty()) {
                return;
            }
        }
        if (!m_callsSDK) {
            CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
            return;
        }
        if (state) {
            // The same force-finish flag and local reason as an end-call request.
            m_callsSDK->hangup(state->ticket, true, reason, 1);
        } else {
            // Without a session of ours the call would ring on elsewhere.
            m_callsSDK->dropExternalCall(callId, reason);
        }
        return;
    }

    case SDK::IncomingCallAction::ACCEPT:
        if (!state) {
            setupIncomingCallSession(reqId, callId, true, microOn, cameraOn, userId, callerId, callerDescription,
                                     fastCallSetupInfo);
            return;
        }
        CONTROLLER_CHECK(state->isIncomingCall, "state->isIncomingCall");
        switch (state->sessionState) {
        case SessionState::CONNECTING_IN:
            // Accepted once the connection is ready.
            qInfo().noquote() << "AppController::apiIncomingCallAction(): will automatically accept the call" << callId
                              << "after connection";
            acceptIncomingCall(*state, SessionState::ACCEPTING_IN, microOn, cameraOn, callerId, callerDescription);
            return;
        case SessionState::PREPARED: {
            qInfo().noquote() << "AppController::apiIncomingCallAction(): accept the prepared call" << callId;
            const SDK::CallConnectionTicket ticket = state->ticket;
            acceptIncomingCall(*state, SessionState::LOADING, microOn, cameraOn, callerId, callerDescription);
            if (!m_callsSDK) {
                CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
                return;
            }
            m_callsSDK->runConnection(ticket);
            return;
        }
        case SessionState::ACCEPTING_IN:
            qWarning().noquote() << "AppController::apiIncomingCallAction(): call" << callId << "is accepting, ignore";
            return;
        case SessionState::LOADING:
            qWarning().noquote() << "AppController::apiIncomingCallAction(): call" << callId << "is loading, ignore";
            return;
        case SessionState::CONNECTED:
            qWarning().noquote() << "AppController::apiIncomingCallAction(): call" << callId << "is already started, ignore";
            return;
        default:
            qCritical() << "AppController::apiIncomingCallAction(): unexpected call session state"
                        << static_cast<int>(state->sessionState);
            return;
        }

    default:
        return;
    }
}

void AppController::apiHoldCall(const QString& reqId, const QString& callId)
{
    Q_UNUSED(reqId);
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId);
    if (!state) {
        qCritical().noquote() << "AppController::apiHoldCall(): can't find a call session state by call id" << callId;
        return;
    }
    switch (state->sessionState) {
    case SessionState::CONNECTED:
    case SessionState::ON_HOLD:
        // A repeated hold goes to the SDK as well: it knows whether the call is really held.
        if (!m_callsSDK) {
            CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
            return;
        }
        m_callsSDK->holdCall(state->ticket);
        return;
    default:
        if (isSessionState(state->sessionState)) {
            qCritical() << "AppController::apiHoldCall(): unsupported call session state"
                        << static_cast<int>(state->sessionState);
        }
        return;
    }
}

void AppController::apiResumeCall(const QString& reqId, const QString& callId)
{
    Q_UNUSED(reqId);
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId);
    if (!state) {
        qCritical().noquote() << "AppController::apiResumeCall(): can't find a call session state by call id" << callId;
        return;
    }
    switch (state->sessionState) {
    case SessionState::ON_HOLD:
        if (!m_callsSDK) {
            CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
            return;
        }
        m_callsSDK->resumeCall(state->ticket);
        return;
    case SessionState::CONNECTED:
        qWarning().noquote() << "AppController::apiResumeCall(): already connected, call ID" << callId;
        return;
    default:
        if (isSessionState(state->sessionState)) {
            qCritical() << "AppController::apiResumeCall(): unsupported call session state"
                        << static_cast<int>(state->sessionState);
        }
        return;
    }
}

void AppController::apiChangeCallWindow(const QString& reqId, const SDK::ApiCallKey& key, SDK::WindowAction action, bool isCasual)
{
    Q_UNUSED(reqId);
    // An empty key names no call.
    bool matched = false;
    if (!key.key.isEmpty()) {
        matched = key.isCallId ? m_callsSDK && m_callsSDK->hasCallModel(key.key) : isCurrentSession(key.key);
    }
    qInfo().noquote().nospace() << "AppController::apiChangeCallWindow(): action = " << static_cast<int>(action)
                                << ", key = " << key.key << (matched ? ", matched" : ", NOT matched");
    if (!hasCallManager()) {
        return;
    }

    if (action == SDK::WindowAction::HIDE) {
        if (!m_currentCallSessionId) {
            m_callManager->onHideWindows(std::nullopt);
            return;
        }
        const Zired::CallState* current = m_callManager->getCallStateByReqId(*m_currentCallSessionId);
        const bool starting = current &&
            (current->sessionState == SessionState::CONNECTING_OUT || current->sessionState == SessionState::ACCEPTING_IN ||
             current->sessionState == SessionState::STARTING || current->sessionState == SessionState::LOADING);
        if (matched || starting) {
            m_callManager->onHideWindows(*m_currentCallSessionId);
        }
        return;
    }

    bool allowed = false;
    if (Settings::LocalSettings* settings = m_localSettingsWeak.get()) {
        allowed = settings->getGroupRef<Settings::RurudDemoFeaturesSettings>().rpcAllowShowForAnyCallId;
    }
    if (!allowed) {
        allowed = matched;
    }
    if (!allowed && !key.key.isEmpty()) {
        // A call the other side put on hold may be brought forward whichever call owns the window.
        const Zired::CallState* state =
            key.isCallId ? m_callManager->getCallStateByCallId(key.key) : m_callManager->getCallStateByReqId(key.key);
        allowed = state && state->sessionState == SessionState::ON_HOLD && !state->holdByMe;
    }
    if (!allowed) {
        return;
    }
    if (!m_windowManager) {
        CONTROLLER_CHECK_MSG(false, "m_windowManager", "WindowManager must be alive");
        return;
    }
    switch (action) {
    case SDK::WindowAction::SHOW:
        m_windowManager->showCallWindow(isCasual);
        m_callManager->onShowCallWindow();
        return;
    case SDK::WindowAction::MINIMIZE:
        m_windowManager->minimizeCallWindow();
        return;
    case SDK::WindowAction::FULLSCREENIZE:
        m_windowManager->fullscreenizeCallWindow();
        return;
    default:
        return;
    }
}

} // namespace Controllers
