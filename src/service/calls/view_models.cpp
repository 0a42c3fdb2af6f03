#include "calls/view_models.h"

#include <QDebug>
#include <QQmlEngine>

#include <mutex>

#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"
#include "calls/model_provider.h"

namespace Zired::ViewModel {

void registerQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qInfo() << "Register view model QML types";
        qRegisterMetaType<Zired::SessionId>("Zired::SessionId");
        qmlRegisterType<CallViewModel>("ZiredCalls", 1, 0, "CallViewModel");
        qmlRegisterType<CallPostmortemViewModel>("ZiredCalls", 1, 0, "CallPostmortemViewModel");
    });
}

namespace {

template <class Model, class Value, class Read>
Value read(const std::weak_ptr<Model>& model, Value fallback, Read read)
{
    const auto locked = model.lock();
    return locked ? read(*locked) : fallback;
}

} // namespace

CallViewModel::CallViewModel(QObject* parent)
    : QObject(parent)
{
}
CallViewModel::~CallViewModel() = default;

void CallViewModel::setCallId(const QString& callId)
{
    if (callId == m_callId) {
        return;
    }
    if (const auto previous = m_model.lock()) {
        previous->disconnect(this);
    }
    m_callId = callId;
    const auto model = callId.isEmpty() ? nullptr : ModelProviderHolder::instance().getCallModel(callId);
    m_model = model;
    if (model) {
        connect(model.get(), &Model::CallModel::gotCallStartTs, this, &CallViewModel::changed);
        connect(model.get(), &Model::CallModel::gotCallAcceptedByPeerFlag, this, &CallViewModel::changed);
        connect(model.get(), &Model::CallModel::gotCallExternalLink, this, &CallViewModel::changed);
        connect(model.get(), &Model::CallModel::gotCallDescription, this, &CallViewModel::changed);
        connect(model.get(), &Model::CallModel::gotChatCallFlag, this, &CallViewModel::changed);
        connect(model.get(), &Model::CallModel::gotDeinitialized, this, &CallViewModel::changed);
    }
    Q_EMIT callIdChanged();
    Q_EMIT changed();
}

bool CallViewModel::hasCall() const { return !m_model.expired(); }
bool CallViewModel::isActive() const
{
    return read(m_model, false, [](const auto& m) { return m.isActive(); });
}

QString CallViewModel::callDescription() const
{
    return read(m_model, QString(), [](const auto& m) { return m.callDescription(); });
}

QString CallViewModel::externalLink() const
{
    return read(m_model, QString(), [](const auto& m) { return m.callExternalLink(); });
}

bool CallViewModel::isAcceptedByPeer() const
{
    return read(m_model, false, [](const auto& m) { return m.isCallAcceptedByPeer(); });
}

qint64 CallViewModel::callStartTs() const
{
    return read(m_model, qint64{0}, [](const auto& m) { return m.callStartTs(); });
}

bool CallViewModel::isChatCall() const
{
    return read(m_model, false, [](const auto& m) { return m.isChatCall(); });
}

CallPostmortemViewModel::CallPostmortemViewModel(QObject* parent)
    : QObject(parent)
{
}
CallPostmortemViewModel::~CallPostmortemViewModel() = default;

void CallPostmortemViewModel::setSessionId(const SessionId& sessionId)
{
    if (sessionId == m_sessionId) {
        return;
    }
    if (const auto previous = m_model.lock()) {
        previous->disconnect(this);
    }
    m_sessionId = sessionId;
    const auto model = sessionId.isValid() ? ModelProviderHolder::instance().getCallPostmortemModel(sessionId) : nullptr;
    m_model = model;
    if (model) {
        connect(model.get(), &Model::CallPostmortemModel::gotTargetIdChanged, this, &CallPostmortemViewModel::changed);
        connect(model.get(), &Model::CallPostmortemModel::gotTargetDescriptionChanged, this, &CallPostmortemViewModel::changed);
        connect(model.get(), &Model::CallPostmortemModel::gotCallError, this, &CallPostmortemViewModel::changed);
        connect(model.get(), &Model::CallPostmortemModel::gotGroupCallChanged, this, &CallPostmortemViewModel::changed);
        connect(model.get(), &Model::CallPostmortemModel::gotWaitingHallChanged, this, &CallPostmortemViewModel::changed);
    }
    Q_EMIT sessionIdChanged();
    Q_EMIT changed();
}

int CallPostmortemViewModel::callErrorCase() const
{
    return read(m_model, -1, [](const auto& m) { return m.callError(); });
}

QString CallPostmortemViewModel::targetId() const
{
    return read(m_model, QString(), [](const auto& m) { return m.targetId(); });
}

QString CallPostmortemViewModel::targetDescription() const
{
    return read(m_model, QString(), [](const auto& m) { return m.targetDescription(); });
}

bool CallPostmortemViewModel::isVideoCall() const
{
    return read(m_model, false, [](const auto& m) { return m.isVideoCall(); });
}

bool CallPostmortemViewModel::isGroupCall() const
{
    return read(m_model, false, [](const auto& m) { return m.isGroupCall(); });
}

bool CallPostmortemViewModel::isChatCall() const
{
    return read(m_model, false, [](const auto& m) { return m.isChatCall(); });
}

bool CallPostmortemViewModel::isWaitingHall() const
{
    return read(m_model, false, [](const auto& m) { return m.isWaitingHall(); });
}

void CallPostmortemViewModel::setCallPostmortemString(const QString& text)
{
    if (text == m_callPostmortemString) {
        return;
    }
    m_callPostmortemString = text;
    Q_EMIT callPostmortemStringChanged();
}

void CallPostmortemViewModel::closePostmortem() { close(std::nullopt); }
void CallPostmortemViewModel::closePostmortemWithOpenChat() { close(PostCallAction::OPEN_CHAT); }
void CallPostmortemViewModel::closePostmortemWithRedial() { close(PostCallAction::REDIAL); }

void CallPostmortemViewModel::close(std::optional<PostCallAction> action)
{
    const auto model = m_model.lock();
    if (!model) {
        qWarning() << "CallPostmortemViewModel::close(): no post-call model for session" << m_sessionId.value();
        return;
    }
    model->close(action, m_callPostmortemString);
}

} // namespace Zired::ViewModel
