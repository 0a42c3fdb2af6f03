#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "calls/call_state.h"

namespace Zired::Model {
class CallModel;
class CallPostmortemModel;
} // namespace Zired::Model

// What the service's pages bind to, registered in the QML module "ZiredCalls" 1.0.
namespace Zired::ViewModel {

// Registers the view models and the session id type; once per process.
void registerQmlTypes();

// One call as its page shows it; found by the call id the page was loaded with.
class CallViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callIdChanged)
    Q_PROPERTY(bool hasCall READ hasCall NOTIFY changed)
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    Q_PROPERTY(QString callDescription READ callDescription NOTIFY changed)
    Q_PROPERTY(QString externalLink READ externalLink NOTIFY changed)
    Q_PROPERTY(bool acceptedByPeer READ isAcceptedByPeer NOTIFY changed)
    Q_PROPERTY(qint64 callStartTs READ callStartTs NOTIFY changed)
    Q_PROPERTY(bool chatCall READ isChatCall NOTIFY changed)

public:
    explicit CallViewModel(QObject* parent = nullptr);
    ~CallViewModel() override;

    const QString& callId() const { return m_callId; }
    void setCallId(const QString& callId);

    bool hasCall() const;
    bool isActive() const;
    QString callDescription() const;
    QString externalLink() const;
    bool isAcceptedByPeer() const;
    qint64 callStartTs() const;
    bool isChatCall() const;

Q_SIGNALS:
    void callIdChanged();
    void changed();

private:
    QString m_callId;
    std::weak_ptr<Model::CallModel> m_model;
};

// The post-call page of one session; found by its session id. Closing it ends the post-call phase.
class CallPostmortemViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Zired::SessionId sessionId READ sessionId WRITE setSessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(int callErrorCase READ callErrorCase NOTIFY changed)
    Q_PROPERTY(QString targetId READ targetId NOTIFY changed)
    Q_PROPERTY(QString targetDescription READ targetDescription NOTIFY changed)
    Q_PROPERTY(bool videocall READ isVideoCall NOTIFY changed)
    Q_PROPERTY(bool groupcall READ isGroupCall NOTIFY changed)
    Q_PROPERTY(bool chatcall READ isChatCall NOTIFY changed)
    Q_PROPERTY(bool waitingHall READ isWaitingHall NOTIFY changed)
    Q_PROPERTY(
        QString callPostmortemString READ callPostmortemString WRITE setCallPostmortemString NOTIFY callPostmortemStringChanged)

public:
    explicit CallPostmortemViewModel(QObject* parent = nullptr);
    ~CallPostmortemViewModel() override;

    const SessionId& sessionId() const { return m_sessionId; }
    void setSessionId(const SessionId& sessionId);

    int callErrorCase() const;
    QString targetId() const;
    QString targetDescription() const;
    bool isVideoCall() const;
    bool isGroupCall() const;
    bool isChatCall() const;
    bool isWaitingHall() const;
    const QString& callPostmortemString() const { return m_callPostmortemString; }
    void setCallPostmortemString(const QString& text);

    Q_INVOKABLE void closePostmortem();
    Q_INVOKABLE void closePostmortemWithOpenChat();
    Q_INVOKABLE void closePostmortemWithRedial();

Q_SIGNALS:
    void sessionIdChanged();
    void changed();
    void callPostmortemStringChanged();

private:
    void close(std::optional<PostCallAction> action);

    SessionId m_sessionId;
    std::weak_ptr<Model::CallPostmortemModel> m_model;
    QString m_callPostmortemString;
};

} // namespace Zired::ViewModel
