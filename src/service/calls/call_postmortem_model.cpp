#include "calls/call_postmortem_model.h"

#include <QDebug>

namespace Zired::Model {

CallPostmortemModel::CallPostmortemModel(SessionId sessionId, Parameters parameters)
    : m_sessionId(sessionId)
    , m_parameters(std::move(parameters))
{
}

void CallPostmortemModel::setTargetId(const QString& targetId)
{
    if (m_parameters.targetId == targetId) {
        return;
    }
    m_parameters.targetId = targetId;
    Q_EMIT gotTargetIdChanged();
}

void CallPostmortemModel::setTargetDescription(const QString& targetDescription)
{
    if (m_parameters.targetDescription == targetDescription) {
        return;
    }
    m_parameters.targetDescription = targetDescription;
    Q_EMIT gotTargetDescriptionChanged();
}

void CallPostmortemModel::setCallError(PostmortemCase callError)
{
    if (m_callError == callError) {
        return;
    }
    m_callError = callError;
    Q_EMIT gotCallError();
}

void CallPostmortemModel::setGroupCall(bool groupCall)
{
    if (m_parameters.groupCall == groupCall) {
        return;
    }
    m_parameters.groupCall = groupCall;
    Q_EMIT gotGroupCallChanged();
}

void CallPostmortemModel::setWaitingHall(bool waitingHall)
{
    if (m_parameters.waitingHall == waitingHall) {
        return;
    }
    m_parameters.waitingHall = waitingHall;
    Q_EMIT gotWaitingHallChanged();
}

void CallPostmortemModel::close(std::optional<PostCallAction> action, const QString& reason)
{
    qInfo().noquote().nospace() << "CallPostmortemModel::close(): session " << m_sessionId.value() << ", " << reason;
    Q_EMIT gotCallPostmortem(m_sessionId, action);
}

} // namespace Zired::Model
