#include <QDebug>

#include <string>
#include <utility>

#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "controller/join_link.h"
#include "controller/session_moves.h"
#include "utils/messenger_web.h"

namespace Controllers {

namespace {

using Zired::SessionState;

// Rebinding a repeated one-to-one request is refused once the session has been in flight this
// long: it is then more likely stuck than starting.
constexpr std::int64_t kRebindingWindowMs = 35000;

// The messenger's code for a call the service cannot make.
constexpr SDK::ApiErrorCode kServiceUnavailable = 503;

bool isOneOf(SessionState state, std::initializer_list<SessionState> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

} // namespace

const QString& joinLinkPrefix()
{
    static const QString prefix = QStringLiteral("https://") +
        QString::fromUtf8(Utils::kMessengerWebHost.data(), static_cast<qsizetype>(Utils::kMessengerWebHost.size())) +
        QStringLiteral("/joincall/");
    return prefix;
}

void AppController::changeSession(Zired::CallState& s, Zired::SessionState newState)
{
    qInfo().nospace() << "AppController::changeSession(): current state = " << static_cast<int>(s.sessionState)
                      << ", new state = " << static_cast<int>(newState);
    if (const char* expected = rejectedSessionMove(s.sessionState, newState)) {
        CONTROLLER_CHECK(false, expected);
    }
    s.sessionState = newState;
}

void AppController::changeSession(const QString& reqId, Zired::SessionState newState)
{
    m_callManager->modifyCallStateByReqId(reqId, [this, newState](Zired::CallState& s) { changeSession(s, newState); });
}

bool AppController::isCurrentSession(const QString& reqId) const
{
    return m_currentCallSessionId && *m_currentCallSessionId == reqId;
}

void AppController::apiNewCall(QString reqId, QString callerId, bool microOn, bool cameraOn, bool chatCall,
                               std::optional<QString> link, std::optional<QString> peerId,
                               std::optional<std::string> preferredMicro, std::optional<std::string> preferredSpeaker,
                               std::optional<std::string> preferredCamera, std::optional<QString> callDescription,
                               std::optional<QString> externalLink, std::optional<QString> createCallPayload,
                               std::optional<SDK::ApiFastCallSetupInfo> fastCallSetupInfo,
                               std::optional<SDK::ApiFastCallErrorInfo> fastCallErrorInfo, bool selectDeviceById)
{
    qInfo() << "AppController::apiNewCall()";
    if (!hasCallManager()) {
        Q_EMIT m_ipcServerAdapter->notifyCallFailed(reqId, kServiceUnavailable);
        return;
    }
    ensureUserIsActive(callerId);

    Zired::CallState state;
    state.reqId = reqId;
    state.callerId = callerId;
    state.isVideoCall = cameraOn;

    if (fastCallErrorInfo) {
        // The messenger already knows that this call failed: straight to the post-call screen.
        dropCurrentSessionIfExists();
        state.targetId = fastCallErrorInfo->targetId;
        state.targetDescription = fastCallErrorInfo->targetDescription;
        changeSession(state, SessionState::POSTMORTEM_EARLY);
        m_callManager->onNewCall(std::move(state));
        const SDK::ApiErrorCode code = fastCallErrorInfo->errorCode;
        const Zired::PostmortemCase postmortemCase = code >= 1 && code <= 12 ? static_cast<Zired::PostmortemCase>(code) : -1;
        m_callManager->onCallError(reqId, postmortemCase, Zired::ICallManager::PostmortemAction::SHOW_POSTMORTEM);
        Q_EMIT m_ipcServerAdapter->notifyCallFailedWithPostmortem(reqId, code);
        m_currentCallSessionId = reqId;
        return;
    }

    state.isGroupCall = !peerId.has_value();
    state.targetId = peerId ? *peerId : externalLink ? *externalLink : createCallPayload ? *createCallPayload : QString();
    if (callDescription) {
        state.targetDescription = *callDescription;
    } else if (peerId) {
        state.targetDescription = QStringLiteral("P2P call");
    } else if (createCallPayload) {
        state.targetDescription = QStringLiteral("create a chat group call");
    } else if (chatCall) {
        state.targetDescription = QStringLiteral("join a chat group call");
    } else {
        state.targetDescription = QStringLiteral("join an ad-hoc group call");
    }
    state.preferredMicro = preferredMicro;
    state.preferredSpeaker = preferredSpeaker;
    state.preferredCamera = preferredCamera;
    state.callDescription = callDescription;
    state.externalLink = externalLink;
    state.isChatCall = chatCall;
    state.selectDeviceById = selectDeviceById;

    if (tryRebindingToCurrentSession(state, microOn, cameraOn)) {
        return;
    }

    dropCurrentSessionIfExists();
    changeSession(state, SessionState::CONNECTING_OUT);
    m_callManager->onNewCall(std::move(state));

    const std::optional<AccountKey> account = m_accountManager ? m_accountManager->getActiveAccountKey() : std::nullopt;
    if (!canConnectSession(reqId, account)) {
        return;
    }
    const SelectedMedia media{microOn, cameraOn};

    if (link) {
        JoinConnectionInfo info;
        if (fastCallSetupInfo) {
            info =
                JoinFast{fastCallSetupInfo->conversationId, fastCallSetupInfo->internalCallerParams, fastCallSetupInfo->joinLink};
        } else {
            const QString& prefix = joinLinkPrefix();
            info = JoinByLink{link->startsWith(prefix, Qt::CaseSensitive) ? link->mid(prefix.size()) : *link};
        }
        m_callManager->putConnectionTicket(reqId, m_callsSDK->joinCall(*account, info, media));
    } else {
        std::vector<UserEntityId> participants;
        if (peerId) {
            const UserEntityId peer = UserEntityId::fromString(*peerId);
            if (!peer.isUsable()) {
                m_callManager->onCallError(reqId, 0, Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_AND_VIEW);
                Q_EMIT m_ipcServerAdapter->notifyCallFailed(reqId, 436);
                return;
            }
            participants.push_back(peer);
        }
        CreateConnectionInfo info;
        if (fastCallSetupInfo) {
            info = CreateFast{std::move(participants), fastCallSetupInfo->conversationId, fastCallSetupInfo->joinLink,
                              fastCallSetupInfo->internalCallerParams};
        } else {
            info = CreateRegular{std::move(participants), createCallPayload ? *createCallPayload : QString()};
        }
        m_callManager->putConnectionTicket(reqId, m_callsSDK->createCall(*account, info, media));
    }

    m_currentCallSessionId = reqId;
    m_currentCallSessionStartMs = m_components->steadyNowMs();
}

bool AppController::canConnectSession(const QString& reqId, const std::optional<AccountKey>& account)
{
    if (m_callsSDK && account) {
        return true;
    }
    // Without the calls SDK or an account no call can start: the messenger hears so at once
    // instead of waiting for a call that never comes.
    CONTROLLER_CHECK_MSG(m_callsSDK, "m_callsSDK", "CallsSDK must be alive");
    CONTROLLER_CHECK_MSG(account, "activeAccount", "An active account must exist");
    m_callManager->onCallError(reqId, 0, Zired::ICallManager::PostmortemAction::CLEANUP_SESSION_AND_VIEW);
    Q_EMIT m_ipcServerAdapter->notifyCallFailed(reqId, kServiceUnavailable);
    return false;
}

bool AppController::tryRebindingToCurrentSession(Zired::CallState& newState, bool microOn, bool cameraOn)
{
    if (!m_currentCallSessionId) {
        return false;
    }
    const QString currentReqId = *m_currentCallSessionId;
    const Zired::CallState* current = m_callManager->getCallStateByReqId(currentReqId);
    if (!current) {
        return false;
    }
    if (!isOneOf(current->sessionState,
                 {SessionState::CONNECTING_OUT, SessionState::ACCEPTING_IN, SessionState::STARTING, SessionState::LOADING})) {
        return false;
    }
    if (current->isGroupCall != newState.isGroupCall || current->isChatCall != newState.isChatCall || current->isGroupCall ||
        current->isChatCall) {
        return false;
    }
    if (current->callerId.isEmpty() || current->callerId != newState.callerId) {
        return false;
    }
    if (current->targetId.isEmpty() || current->targetId != newState.targetId) {
        return false;
    }
    if (m_currentCallSessionStartMs) {
        const std::int64_t elapsed = m_components->steadyNowMs() - *m_currentCallSessionStartMs;
        if (elapsed > kRebindingWindowMs) {
            qInfo() << "AppController::tryRebindingToCurrentSession(): in-flight session" << currentReqId
                    << "has been processing for" << elapsed << "ms, avoid re-binding";
            return false;
        }
    }

    qInfo() << "AppController::tryRebindingToCurrentSession():" << currentReqId << "-->" << newState.reqId;
    if (current->sessionState == SessionState::LOADING) {
        Q_EMIT m_ipcServerAdapter->notifyCallEnded(currentReqId, current->callId, SDK::CallTerminationSide::CLIENT);
    } else {
        Q_EMIT m_ipcServerAdapter->notifyCallFailed(currentReqId, 409);
    }
    m_callManager->modifyCallStateByReqId(currentReqId, [&newState, microOn, cameraOn](Zired::CallState& s) {
        s.reqId = newState.reqId;
        s.preferredMicro = newState.preferredMicro;
        s.preferredSpeaker = newState.preferredSpeaker;
        s.preferredCamera = newState.preferredCamera;
        s.selectDeviceById = newState.selectDeviceById;
        s.microOn = microOn;
        s.cameraOn = cameraOn;
        s.callDescription = newState.callDescription;
        s.externalLink = newState.externalLink;
        s.targetDescription = newState.targetDescription;
        s.isVideoCall = newState.isVideoCall;
    });
    m_currentCallSessionId = newState.reqId;
    return true;
}

void AppController::apiEndCall(const QString& reqId, const SDK::ApiCallKey& key)
{
    Q_UNUSED(reqId);
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state =
        key.isCallId ? m_callManager->getCallStateByCallId(key.key) : m_callManager->getCallStateByReqId(key.key);
    if (!state) {
        qCritical() << "AppController::apiEndCall(): can't find a call session state by call key" << key.key;
        return;
    }

    std::optional<HangupReason> reason;
    switch (state->sessionState) {
    case SessionState::CONNECTING_OUT:
    case SessionState::STARTING:
        reason = HangupReason::CANCELED;
        break;
    case SessionState::ACCEPTING_IN:
    case SessionState::CONNECTING_IN:
    case SessionState::PREPARED:
    case SessionState::LOADING:
        reason = HangupReason::REJECTED;
        break;
    case SessionState::CONNECTED:
    case SessionState::ON_HOLD:
        reason = HangupReason::HUNGUP;
        break;
    case SessionState::POSTMORTEM_EARLY:
    case SessionState::POSTMORTEM_LATE:
        m_callManager->onCallPostmortemForcedCompletion(state->reqId);
        return;
    default:
        qCritical() << "AppController::apiEndCall(): unsupported call session state" << static_cast<int>(state->sessionState);
        return;
    }
    if (!m_callsSDK) {
        CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
        return;
    }
    // The same force-finish flag and local reason as the call window's own end-call action.
    m_callsSDK->hangup(state->ticket, true, *reason, 1);
}

void AppController::dropCurrentSessionIfExists()
{
    if (!m_currentCallSessionId) {
        return;
    }
    const QString reqId = *m_currentCallSessionId;
    qInfo() << "AppController::dropCurrentSessionIfExists():" << reqId;
    apiEndCall(QString(), SDK::ApiCallKey{reqId, false});
    m_currentCallSessionId.reset();
}

bool AppController::isLoggedIn(const QString& userId) const
{
    if (!m_accountManager) {
        return false;
    }
    const std::optional<AccountKey> key = m_accountManager->getActiveAccountKey();
    if (!key) {
        return false;
    }
    const std::optional<QString> activeUser = m_accountManager->getAccountUserId(*key);
    return activeUser && *activeUser == userId;
}

void AppController::ensureUserIsActive(const QString& userId)
{
    if (!m_accountManager) {
        CONTROLLER_CHECK_MSG(false, "m_accountManager", "AccountManager must be alive");
        return;
    }
    if (isLoggedIn(userId)) {
        return;
    }
    for (const AccountKey& key : m_accountManager->getAccountKeys()) {
        const std::optional<QString> user = m_accountManager->getAccountUserId(key);
        if (user && *user == userId) {
            m_accountManager->activateAccount(key);
            return;
        }
    }
    // The messenger vouches for its user; the calls SDK obtains real call tokens through it later.
    m_accountManager->loginNewAccountFromExternalAgent(userId, QStringLiteral("stub_grant"));
}

bool AppController::isPeerAlreadyInCall(const QString& callId) const
{
    const std::optional<std::int32_t> status = m_callsSDK->otherParticipantStatusInRoom(callId, 0);
    if (status && *status == 2) {
        qInfo() << "AppController::isPeerAlreadyInCall(): yes";
        return true;
    }
    qInfo() << "AppController::isPeerAlreadyInCall(): no";
    return false;
}

} // namespace Controllers
