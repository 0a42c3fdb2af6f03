// What the call and mini windows show, and the models the view models find.
#include <QDebug>
#include <QQuickView>
#include <QWindow>

#include "calls/call_manager_impl.h"
#include "calls/call_model.h"
#include "calls/windows/window_manager_impl.h"

namespace Zired {

namespace {

QQuickView* asView(QWindow* window) { return qobject_cast<QQuickView*>(window); }

// Unloads the view's page, then loads `url` with the initial properties.
void load(QQuickView& view, const QUrl& url, const QVariantMap& properties)
{
    view.setSource(QUrl());
    view.setInitialProperties(properties);
    view.setSource(url);
}

const char* callViewStateText(CallManager::CallViewState state)
{
    return state == CallManager::CallViewState::CALL_VIEW ? " and call view state (CALL_VIEW)"
                                                          : " and call view state (CALL_POSTMORTEM_VIEW)";
}

} // namespace

const QUrl& CallManager::callPageUrl()
{
    static const QUrl url(QStringLiteral("qrc:/zorimcalls/qml/ZiredPage.qml"));
    return url;
}

const QUrl& CallManager::miniPageUrl()
{
    static const QUrl url(QStringLiteral("qrc:/zorimcalls/qml/ZiredMiniPage.qml"));
    return url;
}

const QUrl& CallManager::postmortemPageUrl()
{
    static const QUrl url(QStringLiteral("qrc:/zorimcalls/qml/ZiredPostMortemPage.qml"));
    return url;
}

void CallManager::setCallViewState(CallViewState state)
{
    m_callViewState = state;
    qInfo() << "Zired::CallManager::setCallViewState():" << static_cast<int>(state);
}

void CallManager::onLoadCallUi(const SDK::CallId& callId)
{
    qInfo().noquote().nospace() << "Zired::CallManager::onLoadCallUi(" << callId << ")";
    loadCallWindowContent(callId, callPageUrl());
    loadMiniWindowContent(callId, miniPageUrl());
    // The same page serves one-to-one and group calls.
    setCallViewState(CallViewState::CALL_VIEW);
}

void CallManager::loadCallWindowContent(const SDK::CallId& callId, const QUrl& url) const
{
    qInfo() << "Zired::CallManager::loadCallWindowContent()";
    const auto manager = m_windowManager.lock();
    QQuickView* view = manager ? asView(manager->getCallWindowPtr()) : nullptr;
    if (!view) {
        qWarning().noquote() << "Zired::CallManager::loadCallWindowContent(): no window manager to load QML, callId =" << callId;
        return;
    }
    load(*view, url, {{QStringLiteral("callId"), callId}});
    view->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

void CallManager::loadMiniWindowContent(const SDK::CallId& callId, const QUrl& url) const
{
    qInfo() << "Zired::CallManager::loadMiniWindowContent()";
    const auto manager = m_windowManager.lock();
    QQuickView* view = manager ? asView(manager->getMiniWindowPtr()) : nullptr;
    if (!view) {
        qWarning().noquote() << "Zired::CallManager::loadWindowContent(): no window manager to load QML, callId =" << callId;
        return;
    }
    load(*view, url, {{QStringLiteral("callId"), callId}});
}

void CallManager::loadCallPostmortemContent(const SessionId& id)
{
    qInfo() << "Zired::CallManager::loadCallPostmortemContent()";
    const auto manager = m_windowManager.lock();
    QQuickView* view = manager ? asView(manager->getCallWindowPtr()) : nullptr;
    if (!view) {
        qWarning() << "Zired::CallManager::loadCallPostmortemContent(): no window manager to load QML, sessionId =" << id.value();
        return;
    }
    load(*view, postmortemPageUrl(),
         {{QStringLiteral("sessionId"), QVariant::fromValue(id)}, {QStringLiteral("useSimpleAccessibility"), false}});
    manager->setPostmortemTraitsForCallWindow();
    setCallViewState(CallViewState::CALL_POSTMORTEM_VIEW);
}

void CallManager::resetWindowContent() const
{
    const auto manager = m_windowManager.lock();
    if (!manager) {
        return;
    }
    for (QWindow* window : {manager->getCallWindowPtr(), manager->getMiniWindowPtr()}) {
        if (QQuickView* view = asView(window)) {
            view->setInitialProperties({});
            view->setSource(QUrl());
        }
    }
}

void CallManager::onCallConnected(const SDK::CallId& callId)
{
    qInfo().noquote().nospace() << "Zired::CallManager::onCallConnected(" << callId << ")";
    if (Model::MediaAvailabilityModel* availability = getMediaAvailabilityModel(callId)) {
        connect(availability, &Model::MediaAvailabilityModel::gotAvailabilityChanged, this,
                [this, callId](MediaDeviceType type) { onMediaAvailabilityChanged(callId, type); });
    }
    onLoadCallUi(callId);
    emitMediaAvailabilityChanged(callId);
}

void CallManager::onCallResumed(const SDK::CallId& callId, bool currentSessionSwitched)
{
    qInfo().noquote().nospace() << "Zired::CallManager::onCallResumed(" << callId << ", "
                                << (currentSessionSwitched ? "true" : "false") << ")";
    if (currentSessionSwitched || m_callViewState != CallViewState::CALL_VIEW) {
        onLoadCallUi(callId);
    }
}

void CallManager::onShowCallWindow()
{
    qInfo() << "Zired::CallManager::onShowCallWindow()";
    if (m_callViewState != CallViewState::CALL_POSTMORTEM_VIEW) {
        return;
    }
    if (const auto manager = m_windowManager.lock()) {
        manager->setPostmortemTraitsForCallWindow();
    } else {
        qCritical() << "Zired::CallManager::onShowCallWindow(): window manager is unavailable";
    }
}

void CallManager::onHideWindows(const std::optional<SDK::ApiReqId>& reqId)
{
    qInfo().noquote() << "Zired::CallManager::onHideWindows():" << reqId.value_or(QStringLiteral("N/A"));
    const CallViewState shown = m_callViewState;
    if (const auto manager = m_windowManager.lock()) {
        manager->hideAllWindows();
        setCallViewState(CallViewState::NONE);
    }
    if (shown == CallViewState::NONE) {
        return;
    }
    if (!reqId) {
        qWarning() << "Zired::CallManager::onHideWindows(): current session's ID is unavailable";
        return;
    }
    const CallState* state = m_store.findByReqId(*reqId);
    if (!state) {
        qCritical() << "Zired::CallManager::onHideWindows(): current session's state is unavailable";
        return;
    }
    // The new, hidden windows get the current session's page back, ready for the next show.
    const SessionState session = state->sessionState;
    const bool reload = shown == CallViewState::CALL_VIEW
        ? session == SessionState::CONNECTED || session == SessionState::ON_HOLD
        : session == SessionState::POSTMORTEM_EARLY || session == SessionState::POSTMORTEM_LATE;
    if (!reload) {
        qWarning().nospace() << "Zired::CallManager::onHideWindows():"
                             << " call session state " << static_cast<int>(session) << callViewStateText(shown)
                             << " mismatch, skip QML content reloading";
        return;
    }
    if (shown == CallViewState::CALL_VIEW) {
        onLoadCallUi(state->callId);
    } else {
        loadCallPostmortemContent(state->id);
    }
}

void CallManager::onCallWindowClosed(QWindow* window)
{
    qInfo() << "Zired::CallManager::onCallWindowClosed():" << window;
    if (m_callViewState == CallViewState::CALL_POSTMORTEM_VIEW) {
        // Every completion may make its receiver look the records up: each goes after its signal.
        for (const SDK::ApiReqId& reqId : m_store.requestIds()) {
            Q_EMIT gotCallPostmortemCompleted(reqId, std::nullopt);
            eraseCallStateByReqId(reqId);
        }
    } else {
        // Ending a call may come back here through the calls SDK and end its record: the models
        // are collected first.
        std::vector<CallModelPtr> models;
        m_store.forEach([this, &models](const CallState& state) {
            if (m_callViewState == CallViewState::CALL_VIEW && state.callModel) {
                models.push_back(state.callModel);
            } else {
                qWarning() << "Zired::CallManager::onCallWindowClosed(): unexpected state =" << static_cast<int>(m_callViewState);
            }
        });
        for (const CallModelPtr& model : models) {
            model->endCall();
        }
    }
    resetWindowContent();
    setCallViewState(CallViewState::NONE);
}

Model::MediaAvailabilityModel* CallManager::getMediaAvailabilityModel(const Model::CallModel* callModel) const
{
    Model::MediaAvailabilityModel* availability = callModel ? callModel->getMediaAvailabilityModel() : nullptr;
    if (!availability) {
        qWarning() << "Zired::CallManager::getMediaAvailabilityModel(): failed";
    }
    return availability;
}

Model::MediaAvailabilityModel* CallManager::getMediaAvailabilityModel(const SDK::CallId& callId) const
{
    return getMediaAvailabilityModel(getCallModel(callId).get());
}

void CallManager::emitMediaAvailabilityChanged(const SDK::CallId& callId, MediaDeviceType type) const
{
    if (const Model::MediaAvailabilityModel* availability = getMediaAvailabilityModel(callId)) {
        Q_EMIT gotMediaAvailabilityChanged(callId, type, availability->getAvailability(type));
    }
}

void CallManager::emitMediaAvailabilityChanged(const SDK::CallId& callId) const
{
    const Model::MediaAvailabilityModel* availability = getMediaAvailabilityModel(callId);
    if (!availability) {
        return;
    }
    for (const MediaDeviceType type : {MediaDeviceType::CAMERA, MediaDeviceType::MICROPHONE, MediaDeviceType::SCREENCAST}) {
        Q_EMIT gotMediaAvailabilityChanged(callId, type, availability->getAvailability(type));
    }
}

void CallManager::onMediaAvailabilityChanged(const SDK::CallId& callId, MediaDeviceType type) const
{
    emitMediaAvailabilityChanged(callId, type);
}

} // namespace Zired
