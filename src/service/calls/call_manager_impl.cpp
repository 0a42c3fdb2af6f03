// The call manager's store and the life of a call request.
#include "calls/call_manager_impl.h"

#include <QDebug>

#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"
#include "calls/view_models.h"
#include "calls/windows/window_manager_impl.h"
#include "controller/calls_sdk_port.h"
#include "foundation/assert.h"
#include "foundation/main_thread.h"

namespace Zired {

namespace {

QDebug info() { return qInfo().noquote(); }
QDebug warning() { return qWarning().noquote(); }

} // namespace

CallManager::CallManager(Controllers::ICallsSdk* callsSdk, std::weak_ptr<Gui::WindowManager> windowManager)
    : m_callsSdk(callsSdk)
    , m_windowManager(std::move(windowManager))
{
    ViewModel::registerQmlTypes();
    if (const auto manager = m_windowManager.lock()) {
        connect(manager.get(), &Gui::WindowManager::gotCallWindowClosed, this, &CallManager::onCallWindowClosed);
    }
}

CallManager::~CallManager() = default;

void CallManager::onNewCall(CallState state)
{
    info() << "Zired::CallManager::onNewCall(): reqId =" << state.reqId;
    CALLS_QT_ASSERT(!state.reqId.isEmpty());
    state.postmortemModel = createCallPostmortemModel(&state);
    // A record whose id or request id is already stored goes, with its post-call model.
    m_store.insert(std::move(state));
}

void CallManager::putConnectionTicket(const SDK::ApiReqId& reqId, const SDK::CallConnectionTicket& ticket)
{
    m_store.modifyByReqId(reqId, [&ticket](CallState& state) { state.ticket = ticket; });
}

CallManager::CallPostmortemModelPtr CallManager::createCallPostmortemModel(const CallState* state)
{
    if (!state) {
        qCritical() << "Zired::CallManager::createCallPostmortemModel(): empty state";
        return nullptr;
    }
    auto model = std::make_shared<Model::CallPostmortemModel>(
        state->id,
        Model::CallPostmortemModel::Parameters{state->targetId, state->targetDescription, state->isVideoCall, state->isGroupCall,
                                               state->isChatCall, state->inWaitingHall});
    connect(model.get(), &Model::CallPostmortemModel::gotCallPostmortem, this, &CallManager::onCallPostmortem);
    qDebug() << "Zired::CallManager::createCallPostmortemModel()";
    return model;
}

void CallManager::onCallPostmortem(const SessionId& id, std::optional<PostCallAction> action)
{
    const CallState* state = m_store.findById(id);
    if (!state) {
        qWarning() << "Zired::CallManager::onCallPostmortem(): unexpected session ID";
        return;
    }
    const SDK::ApiReqId reqId = state->reqId;
    if (m_callViewState != CallViewState::CALL_POSTMORTEM_VIEW) {
        warning().nospace() << "Zired::CallManager::onCallPostmortem(): unexpected state = " << static_cast<int>(m_callViewState)
                            << ", reqId = " << reqId;
        return;
    }
    Q_EMIT gotCallPostmortemCompleted(reqId, action);
    setCallViewState(CallViewState::NONE);
    // The post-call model that emitted this signal goes with the record: not inside its own signal.
    ui_utils::postToObjectThread(this, [self = QPointer<CallManager>(this), reqId] {
        if (self) {
            self->eraseCallStateByReqId(reqId);
        }
    });
}

void CallManager::onCallAboutToStart(const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId, const CallConfig& config)
{
    const bool found = m_store.modifyByTicket(ticket, [&](CallState& state) {
        state.callId = callId;
        state.callModel = createCallModel(callId, ticket, config);
    });
    if (!found) {
        warning().nospace() << "Zired::CallManager::onCallAboutToStart(): no call state for ticket #" << ticket.value()
                            << ", call ID = " << callId;
    }
}

CallManager::CallModelPtr CallManager::createCallModel(const SDK::CallId& callId, const SDK::CallConnectionTicket& ticket,
                                                       const CallConfig& config) const
{
    auto model = std::make_shared<Model::CallModel>(m_callsSdk.data(), callId, ticket, config);
    qDebug().noquote() << "Zired::CallManager::createCallModel(): callId =" << callId;
    return model;
}

void CallManager::onCallStarted(const SDK::CallId& callId, qint64 startTs)
{
    info().nospace() << "Zired::CallManager::onCallStarted(" << callId << ", " << startTs << ")";
    if (const CallModelPtr model = getCallModel(callId)) {
        model->setCallStartTs(startTs);
        return;
    }
    warning() << "Zired::CallManager::onCallStarted(): no call model for callId =" << callId;
}

void CallManager::onCallAcceptedByPeer(const SDK::CallId& callId)
{
    if (const CallModelPtr model = getCallModel(callId)) {
        model->setCallAcceptedByPeerFlag(true);
        return;
    }
    warning() << "Zired::CallManager::onCallAcceptedByPeer(): no call model for callId =" << callId;
}

void CallManager::onFeatureSetChanged(const SDK::CallId& callId, bool addParticipant, bool record)
{
    if (const CallModelPtr model = getCallModel(callId)) {
        model->setFeatureSet(addParticipant, record);
        return;
    }
    warning() << "Zired::CallManager::onCallFeatureSetChanged(): no call model for callId =" << callId;
}

void CallManager::onJoinLinkChanged(const SDK::CallId& callId, QString link)
{
    if (const CallState* state = m_store.findByCallId(callId)) {
        const SDK::ApiReqId reqId = state->reqId;
        modifyCallStateByReqId(reqId, [&link](CallState& record) {
            if (record.postmortemModel) {
                record.postmortemModel->setGroupCall(!link.isEmpty());
            }
            record.externalLink = link;
        });
    } else {
        warning() << "Zired::CallManager::onJoinLinkChanged(): failed for callId =" << callId;
    }
    if (const CallModelPtr model = getCallModel(callId)) {
        model->setCallExternalLink(link);
        return;
    }
    warning() << "Zired::CallManager::onJoinLinkChanged(): no call model for callId =" << callId;
}

void CallManager::onCallMetadataUpdated(const SDK::CallId& callId, std::optional<long> unreadMsgCount,
                                        std::optional<QString> callDescription, std::optional<QString> targetId,
                                        std::optional<QString> targetDescription)
{
    Q_UNUSED(unreadMsgCount);
    const CallState* state = m_store.findByCallId(callId);
    if (!state) {
        warning() << "Zired::CallManager::onCallMetadataUpdated(): failed for callId =" << callId;
        return;
    }
    const SDK::ApiReqId reqId = state->reqId;
    modifyCallStateByReqId(reqId, [&](CallState& record) {
        if (targetId) {
            record.targetId = *targetId;
            if (record.postmortemModel) {
                record.postmortemModel->setTargetId(*targetId);
            }
        }
        if (targetDescription) {
            record.targetDescription = *targetDescription;
            if (record.postmortemModel) {
                record.postmortemModel->setTargetDescription(*targetDescription);
            }
        }
        if (callDescription) {
            record.callDescription = *callDescription;
            if (record.callModel) {
                record.callModel->setCallDescription(*callDescription);
            }
        }
    });
}

void CallManager::onCallConfig(const CallConfig& config)
{
    m_store.forEach([&config](const CallState& state) {
        if (state.callModel) {
            state.callModel->setCallConfig(config);
        }
    });
}

void CallManager::onCallError(const SDK::ApiReqId& reqId, PostmortemCase postmortemCase, PostmortemAction action)
{
    info().nospace() << "Zired::CallManager::onCallError(" << reqId << "): " << postmortemCase
                     << ", action: " << toString(action);
    if (action != PostmortemAction::SHOW_POSTMORTEM) {
        eraseCallStateByReqId(reqId);
        return;
    }
    const CallState* state = m_store.findByReqId(reqId);
    if (!state) {
        warning() << "Zired::CallManager::onCallError(ApiReqId): no call state for reqId =" << reqId;
        return;
    }
    if (state->postmortemModel) {
        state->postmortemModel->setCallError(postmortemCase);
        loadCallPostmortemContent(state->id);
        return;
    }
    warning() << "Zired::CallManager::onCallError(ApiReqId): null postmortem model, reqId =" << reqId;
    Q_EMIT gotCallPostmortemCompleted(reqId, std::nullopt);
    eraseCallStateByReqId(reqId);
}

void CallManager::onCallEnded(const SDK::CallId& callId, PostmortemCase postmortemCase, PostmortemAction action)
{
    info().nospace() << "Zired::CallManager::onCallEnded(" << callId << "): " << postmortemCase
                     << ", action: " << toString(action);
    if (action != PostmortemAction::SHOW_POSTMORTEM) {
        if (action == PostmortemAction::CLEANUP_SESSION_AND_VIEW) {
            resetViewIfShown();
        }
        eraseCallState(callId);
        return;
    }
    const CallState* state = m_store.findByCallId(callId);
    if (!state) {
        warning() << "Zired::CallManager::onCallEnded(): no call state for callId =" << callId;
        return;
    }
    if (state->postmortemModel) {
        // The record stays while the post-call page is shown.
        state->postmortemModel->setCallError(postmortemCase);
        loadCallPostmortemContent(state->id);
        if (state->callModel) {
            state->callModel->deinit();
        }
        return;
    }
    warning() << "Zired::CallManager::onCallEnded(): null postmortem model, callId =" << callId;
    const SDK::ApiReqId reqId = state->reqId;
    Q_EMIT gotCallPostmortemCompleted(reqId, std::nullopt);
    resetViewIfShown();
    eraseCallState(callId);
}

void CallManager::onCallPostmortemForcedCompletion(const SDK::ApiReqId& reqId)
{
    info() << "Zired::CallManager::onCallPostmortemForcedCompletion(): reqId =" << reqId;
    if (m_callViewState != CallViewState::CALL_POSTMORTEM_VIEW) {
        qWarning() << "Zired::CallManager::onCallPostmortemForcedCompletion(): unexpected state ="
                   << static_cast<int>(m_callViewState);
        return;
    }
    Q_EMIT gotCallPostmortemCompleted(reqId, std::nullopt);
    resetWindowContent();
    setCallViewState(CallViewState::NONE);
    eraseCallStateByReqId(reqId);
}

void CallManager::resetViewIfShown()
{
    if (m_callViewState != CallViewState::NONE) {
        resetWindowContent();
        setCallViewState(CallViewState::NONE);
    }
}

const CallState* CallManager::getCallStateByReqId(const SDK::ApiReqId& reqId) const
{
    CALLS_QT_ASSERT(!reqId.isEmpty());
    const CallState* state = m_store.findByReqId(reqId);
    if (!state) {
        warning() << "Zired::CallManager::getCallStateByReqId(): failed for reqId =" << reqId;
    }
    return state;
}

const CallState* CallManager::getCallStateByCallId(const SDK::CallId& callId) const
{
    const CallState* state = m_store.findByCallId(callId);
    if (!state) {
        warning() << "Zired::CallManager::getCallStateByCallId(): failed for callId =" << callId;
    }
    return state;
}

const CallState* CallManager::getCallStateByTicket(const SDK::CallConnectionTicket& ticket) const
{
    const CallState* state = m_store.findByTicket(ticket);
    if (!state) {
        qWarning() << "Zired::CallManager::getCallStateByTicket(): failed for ticket =" << ticket.value();
    }
    return state;
}

void CallManager::modifyCallStateByReqId(const SDK::ApiReqId& reqId, CallStateModifier modifier)
{
    CALLS_QT_ASSERT(!reqId.isEmpty());
    if (!m_store.modifyByReqId(reqId, modifier)) {
        warning() << "Zired::CallManager::modifyCallStateByReqId(): call state is not found, reqId =" << reqId;
    }
}

void CallManager::eraseCallStateByReqId(const SDK::ApiReqId& reqId)
{
    if (!m_store.eraseByReqId(reqId)) {
        warning() << "Zired::CallManager::eraseCallStateByReqId(): failed for reqId =" << reqId;
    }
}

void CallManager::eraseCallState(const SDK::CallId& callId)
{
    if (!m_store.eraseByCallId(callId)) {
        warning() << "Zired::CallManager::eraseCallState(): failed for callId =" << callId;
    }
}

bool CallManager::hasCallModel(const SDK::CallId& callId) const { return m_store.findByCallId(callId) != nullptr; }

CallManager::CallModelPtr CallManager::getCallModel(const SDK::CallId& callId) const
{
    CALLS_QT_ASSERT(!callId.isEmpty());
    const CallState* state = m_store.findByCallId(callId);
    if (!state) {
        warning() << "Zired::CallManager::getCallModel(): failed for callId =" << callId;
        return nullptr;
    }
    return state->callModel;
}

CallManager::CallPostmortemModelPtr CallManager::getCallPostmortemModel(const SessionId& id) const
{
    CALLS_QT_ASSERT(id.isValid());
    const CallState* state = m_store.findById(id);
    if (!state) {
        qWarning() << "Zired::CallManager::getCallPostmortemModel(): failed for id =" << id.value();
        return nullptr;
    }
    return state->postmortemModel;
}

} // namespace Zired
