#include <QDebug>

#include <cstdint>

#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"
#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "controller/join_link.h"

namespace Controllers {

namespace {

using Zired::SessionState;

// Numbers the network-quality reports of the process; touched on the main thread only.
std::uint64_t networkQualityReportCounter = 0;

const char* boolText(bool value) { return value ? "true" : "false"; }

// The session of the call; a missing one is reported as the handler's failure.
const Zired::CallState* sessionByCallId(const Zired::ICallManager& callManager, const SDK::CallId& callId, const char* handler)
{
    const Zired::CallState* state = callManager.getCallStateByCallId(callId);
    if (!state) {
        qCritical().noquote()
            << QStringLiteral("AppController::%1(): can't find a call session state by call ID").arg(QLatin1String(handler));
    }
    return state;
}

} // namespace

void AppController::onCallOnHold(const SDK::CallId& callId, bool holdByMe)
{
    const std::int64_t nowMs = m_components->wallClockNowMs();
    qInfo().noquote().nospace() << "AppController::onCallOnHold(): " << callId << ", hold by me = " << boolText(holdByMe)
                                << ", time = " << nowMs << " ms";
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId, "onCallOnHold");
    if (!state) {
        return;
    }
    const QString reqId = state->reqId;

    // A hold of our own hands the call window back; a hold by the other side shows the call when
    // nothing else is shown.
    bool loadCallUi = false;
    if (holdByMe) {
        if (isCurrentSession(reqId)) {
            m_currentCallSessionId.reset();
        }
    } else if (!m_currentCallSessionId) {
        m_currentCallSessionId = reqId;
        loadCallUi = true;
    }

    m_callManager->modifyCallStateByReqId(reqId, [this, &callId, holdByMe, nowMs](Zired::CallState& s) {
        const SessionState previous = s.sessionState;
        changeSession(s, SessionState::ON_HOLD);
        s.holdByMe = holdByMe;
        // A repeated hold keeps the time the call was first put on hold.
        if (previous != SessionState::ON_HOLD) {
            if (s.callModel) {
                s.callModel->setHoldStartTs(nowMs);
            } else {
                qCritical().noquote() << "AppController::onCallOnHold(): no call model for callId =" << callId;
            }
        }
    });
    Q_EMIT m_ipcServerAdapter->notifyCallOnHold(callId, holdByMe);

    if (loadCallUi) {
        m_callManager->onLoadCallUi(callId);
    }
}

void AppController::onCallResumed(const SDK::CallId& callId)
{
    qInfo().noquote().nospace() << "AppController::onCallResumed(): " << callId;
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId, "onCallResumed");
    if (!state) {
        return;
    }
    const QString reqId = state->reqId;

    // A resumed call always owns the call window; another call that had it is ended first.
    bool forceReload = false;
    if (!m_currentCallSessionId) {
        m_currentCallSessionId = reqId;
    } else if (*m_currentCallSessionId != reqId) {
        dropCurrentSessionIfExists();
        m_currentCallSessionId = reqId;
        forceReload = true;
    }

    m_callManager->modifyCallStateByReqId(reqId, [this, &callId](Zired::CallState& s) {
        changeSession(s, SessionState::CONNECTED);
        s.holdByMe = false;
        if (s.callModel) {
            s.callModel->setHoldStartTs(-1);
        } else {
            qCritical().noquote() << "AppController::onCallResumed(): no call model for callId =" << callId;
        }
    });
    Q_EMIT m_ipcServerAdapter->notifyCallResumed(callId);
    m_callManager->onCallResumed(callId, forceReload);
}

void AppController::onCallAcceptedByPeer(const SDK::CallId& callId, bool supportAddParticipant)
{
    qInfo().noquote().nospace() << "AppController::onCallAcceptedByPeer(): " << callId
                                << ", support ADD_PARTICIPANT = " << boolText(supportAddParticipant);
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId, "onCallAcceptedByPeer");
    if (!state) {
        return;
    }
    // Only an outgoing one-to-one call has a peer that accepts it.
    if (state->isGroupCall || state->isIncomingCall) {
        qWarning() << "AppController::onCallAcceptedByPeer(): unexpected call session type, ignore";
        return;
    }
    provideCallStartTsIfNeeded(state);
    m_callManager->onCallAcceptedByPeer(callId);
    if (supportAddParticipant) {
        if (!m_callsSDK) {
            CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
            return;
        }
        m_callsSDK->setAddParticipantAllowed(callId);
    }
}

void AppController::onJoinLinkChanged(const SDK::CallId& callId, const QString& link)
{
    qInfo().noquote() << "AppController::onJoinLinkChanged():" << callId;
    Q_EMIT m_ipcServerAdapter->notifyCallJoinLink(callId, link);
    if (!hasCallManager()) {
        return;
    }
    // The call window shows and shares the public form of the link.
    m_callManager->onJoinLinkChanged(callId, joinLinkPrefix() + link);
}

void AppController::onCallFeatureSetChanged(const SDK::CallId& callId, bool addParticipant, bool record)
{
    qInfo().noquote().nospace() << "AppController::onCallFeatureSetChanged(" << callId
                                << "): ADD_PARTICIPANT = " << boolText(addParticipant) << ", RECORD = " << boolText(record);
    if (!hasCallManager()) {
        return;
    }
    m_callManager->onFeatureSetChanged(callId, addParticipant, record);
}

void AppController::onRoomParticipantsCountUpdated(const SDK::CallId& callId, std::int64_t roomId, std::size_t count)
{
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = sessionByCallId(*m_callManager, callId, "onRoomParticipantsCountUpdated");
    if (!state) {
        return;
    }
    // Only the main room tells when a call that has not started yet gets going.
    if (!state->callStartTsPending || roomId != 0 || count <= 1) {
        return;
    }
    if (state->isGroupCall) {
        provideCallStartTsIfNeeded(state);
        return;
    }
    // An outgoing one-to-one call whose peer is in the room was accepted, even when the acceptance
    // event itself did not come.
    if (count == 2 && !state->isIncomingCall && isPeerAlreadyInCall(callId)) {
        provideCallStartTsIfNeeded(state);
        m_callManager->onCallAcceptedByPeer(callId);
    }
}

void AppController::onSelfStateUpdated(const SDK::CallId& callId)
{
    if (!hasCallManager()) {
        return;
    }
    const Zired::CallState* state = m_callManager->getCallStateByCallId(callId);
    if (!state) {
        qCritical().noquote().nospace() << "AppController::onSelfStateUpdated(): "
                                        << "can't find a call session state by call ID " << callId;
        return;
    }
    if (!m_callsSDK) {
        CONTROLLER_CHECK_MSG(false, "m_callsSDK", "CallsSDK must be alive");
        return;
    }
    if (!m_callsSDK->hasCallModel(callId)) {
        return;
    }
    const SelfParticipantState self = m_callsSDK->getSelfParticipantState(callId);
    const QString reqId = state->reqId;

    SDK::ApiNetworkQualityReport report;
    const auto quality = self.networkQuality == 1 ? SDK::NetworkQuality::GOOD : SDK::NetworkQuality::BAD;
    if (state->networkQuality != static_cast<std::int32_t>(quality)) {
        qDebug().noquote().nospace() << "AppController::onSelfStateUpdated(): " << callId << ", network quality changed to "
                                     << static_cast<int>(quality);
        m_callManager->modifyCallStateByReqId(
            reqId, [quality](Zired::CallState& s) { s.networkQuality = static_cast<std::int32_t>(quality); });
        report.quality = quality;
    }
    const auto linkStatus = self.linkUp ? SDK::LinkStatus::UP : SDK::LinkStatus::DOWN;
    if (state->linkStatus != static_cast<std::int32_t>(linkStatus)) {
        qDebug().noquote().nospace() << "AppController::onSelfStateUpdated(): " << callId << ", link status changed to "
                                     << static_cast<int>(linkStatus);
        m_callManager->modifyCallStateByReqId(
            reqId, [linkStatus](Zired::CallState& s) { s.linkStatus = static_cast<std::int32_t>(linkStatus); });
        report.linkStatus = linkStatus;
    }
    if (report.quality || report.linkStatus) {
        const QString reportId = QStringLiteral("omnq_%1").arg(networkQualityReportCounter++);
        Q_EMIT m_ipcServerAdapter->notifyNetworkQualityReport(reportId, callId, report);
    }

    if (self.inWaitingHall != state->inWaitingHall) {
        const bool inWaitingHall = self.inWaitingHall;
        qDebug().noquote().nospace() << "AppController::onSelfStateUpdated(): " << callId
                                     << (inWaitingHall ? ", user entered WH" : ", user left WH");
        m_callManager->modifyCallStateByReqId(reqId, [inWaitingHall](Zired::CallState& s) {
            s.inWaitingHall = inWaitingHall;
            if (s.postmortemModel) {
                s.postmortemModel->setWaitingHall(inWaitingHall);
            }
        });
        Q_EMIT m_ipcServerAdapter->notifyCallSessionState(
            std::nullopt, callId, inWaitingHall ? SDK::CallState::WAITING_HALL : SDK::CallState::MAIN_CALL);
    }
}

} // namespace Controllers
