#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "calls/call_state.h"

namespace Zired::Model {

// What the post-call page of one session shows, and how the user left it.
class CallPostmortemModel : public QObject {
    Q_OBJECT

public:
    struct Parameters {
        QString targetId;
        QString targetDescription;
        bool videoCall = false;
        bool groupCall = false;
        bool chatCall = false;
        bool waitingHall = false;
    };

    CallPostmortemModel(SessionId sessionId, Parameters parameters);

    const SessionId& sessionId() const { return m_sessionId; }
    const QString& targetId() const { return m_parameters.targetId; }
    const QString& targetDescription() const { return m_parameters.targetDescription; }
    bool isVideoCall() const { return m_parameters.videoCall; }
    bool isGroupCall() const { return m_parameters.groupCall; }
    bool isChatCall() const { return m_parameters.chatCall; }
    bool isWaitingHall() const { return m_parameters.waitingHall; }
    // -1 while there is no reason to show.
    PostmortemCase callError() const { return m_callError; }

    void setTargetId(const QString& targetId);
    void setTargetDescription(const QString& targetDescription);
    void setCallError(PostmortemCase callError);
    void setGroupCall(bool groupCall);
    void setWaitingHall(bool waitingHall);

    // The user closed the page, with the action chosen there if any; `reason` says how, for the log.
    void close(std::optional<PostCallAction> action, const QString& reason);

Q_SIGNALS:
    void gotTargetIdChanged();
    void gotTargetDescriptionChanged();
    void gotCallError();
    void gotGroupCallChanged();
    void gotWaitingHallChanged();
    void gotCallPostmortem(const Zired::SessionId& sessionId, std::optional<Zired::PostCallAction> action);

private:
    SessionId m_sessionId;
    Parameters m_parameters;
    PostmortemCase m_callError = -1;
};

} // namespace Zired::Model
