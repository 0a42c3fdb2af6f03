#include "sdk/builders/call_connector.h"

#include <QDebug>

#include <typeinfo>

#include "sdk/adaptor/http_error.h"
#include "sdk/models/models_registry.h"

namespace Builders {

namespace {

SDK::Error makeError(SDK::ErrorType type, std::optional<QString> text = std::nullopt)
{
    SDK::Error error;
    error.type = type;
    error.message = std::move(text);
    return error;
}

bool detailContains(const std::variant<int, QString>& detail, const char* marker)
{
    const QString* text = std::get_if<QString>(&detail);
    return text && text->contains(QLatin1String(marker), Qt::CaseSensitive);
}

} // namespace

CallConnector::~CallConnector() = default;

CallConnectorImpl::CallConnectorImpl(std_utils::WeakPtr<account::Toggles> toggles,
                                     std::shared_ptr<SDK::ContractsFactory> contractsFactory)
    : m_contractsFactory(std::move(contractsFactory))
    , m_ticket(SDK::CallConnectionTicket::next())
    , m_toggles(std::move(toggles))
{
    setObjectName(QStringLiteral("CallConnectorBase"));

    Models::ModelsRegistry& registry = getModelsRegistryRef();
    qcalls::CallsAdaptorParams params{m_toggles, registry.getSDKConfig()};
    // The adaptor reads the codec settings when it needs them, through its own copy of the callbacks.
    qcalls::CallsAdaptorCallbacks callbacks{[sdkCallbacks = registry.getSDKCallbacksRef()] {
        return sdkCallbacks.loadVideoCodecs ? sdkCallbacks.loadVideoCodecs() : SDK::VideoCodecs{};
    }};
    m_adaptor = registry.getApiAdapterRef().createCallsAdaptor(std::move(params), std::move(callbacks));
    if (!m_adaptor) {
        return;
    }

    qcalls::CallsAdaptor* source = m_adaptor.get();
    connect(source, &qcalls::CallsAdaptor::gotSdkInitialized, this, &CallConnectorImpl::startCallChain);
    connect(source, &qcalls::CallsAdaptor::gotCallTokenRejectedError, this, [this](const QString& message) {
        emitError(makeError(SDK::ErrorType::CALL_TOKEN, QStringLiteral("Token rejected: %1").arg(message)));
    });
    connect(source, &qcalls::CallsAdaptor::gotCallTokenEmptyError, this,
            [this] { emitError(makeError(SDK::ErrorType::CALL_TOKEN, QStringLiteral("Auth token is empty"))); });
    connect(source, &qcalls::CallsAdaptor::gotCallTokenGenericError, this, [this](const QString& msg) {
        emitError(makeError(SDK::ErrorType::CALL_TOKEN, QStringLiteral("Token generic error: %1").arg(msg)));
    });
    connect(source, &qcalls::CallsAdaptor::gotCallInitFailure, this, &CallConnectorImpl::onCallInitFailure);
    connect(source, &qcalls::CallsAdaptor::gotConcurrentCall, this,
            [this](const QString& callId, const QString& params) { Q_EMIT gotConcurrentCall(m_ticket, callId, params); });
}

CallConnectorImpl::~CallConnectorImpl() = default;

std::optional<SDK::CallId> CallConnectorImpl::getCallId() const
{
    if (!m_callModel) {
        return std::nullopt;
    }
    return m_callModel->getCallId();
}

void CallConnectorImpl::start()
{
    qInfo() << "CallConnectorImpl::start():" << m_ticket;
    m_state = Started;
    prepare();
}

void CallConnectorImpl::prepare()
{
    qInfo() << "CallConnectorImpl::prepare():" << m_ticket;
    init();
}

void CallConnectorImpl::init()
{
    qInfo() << "CallConnectorImpl::init():" << m_ticket;
    if (m_state != Started) {
        qCritical().nospace() << "CallConnectorImpl::init(): " << m_ticket << ", bad state " << m_state;
        return;
    }
    // Deinitialised: the adaptor is gone and nothing may be built on it.
    if (!m_adaptor) {
        return;
    }
    m_state = Initialized;
    m_callModel = createCallModel();
    m_callModel->attachCallsAdaptor(m_adaptor);
    connect(m_callModel.data(), &Models::CallModel::gotCallEnded, this, &CallConnectorImpl::onCallEnded);
    m_callAuthProvider = m_contractsFactory ? m_contractsFactory->createCallAuthProvider() : nullptr;
    if (m_callAuthProvider) {
        m_adaptor->init(m_callAuthProvider);
    }
}

void CallConnectorImpl::startCallChain()
{
    qInfo() << "CallConnectorImpl: SDK has been initialized for ticket" << m_ticket;
    if (m_state != Initialized) {
        qCritical().nospace() << "CallConnectorImpl: failed to start a call chain for ticket" << m_ticket << ", bad state "
                              << m_state;
        return;
    }
    m_state = ChainRunning;
    if (m_adaptor) {
        m_adaptor->runCallChain(getCallFlow(), getCommonCallInfo());
    }
}

void CallConnectorImpl::setReady()
{
    qInfo() << "CallConnectorImpl::setReady():" << m_ticket;
    if (m_state != ChainRunning) {
        qCritical().nospace() << "CallConnectorImpl::setReady(): " << m_ticket << ", bad state " << m_state;
        return;
    }
    bool isHangupScheduled = false;
    if (m_scheduledHangupReason && m_callModel) {
        qInfo() << "CallConnectorImpl::setReady():" << m_ticket
                << "becomes ready, found a hangup reason --> end call via signaling";
        m_callModel->setForceFinishFlag(true);
        m_callModel->hangup(*m_scheduledHangupReason, 1);
        isHangupScheduled = true;
    }
    m_state = Ready;
    m_scheduledHangupReason.reset();
    // Handlers may drop this connector; its deletion waits for the event loop.
    Q_EMIT gotReady(m_ticket, isHangupScheduled);
}

void CallConnectorImpl::run()
{
    qInfo() << "CallConnectorImpl::run():" << m_ticket;
    finish();
}

void CallConnectorImpl::finish()
{
    qInfo() << "CallConnectorImpl::finish():" << m_ticket;
    if (m_state != Ready) {
        qCritical().nospace() << "CallConnectorImpl::finish(): " << m_ticket << ", bad state " << m_state;
        return;
    }
    m_state = Succeeded;
    Q_EMIT gotSuccess(m_ticket);
}

void CallConnectorImpl::cancel()
{
    qInfo() << "CallConnectorImpl::cancel():" << m_ticket;
    m_state = Cancelled;
    emitError(makeError(SDK::ErrorType::CANCELED));
}

bool CallConnectorImpl::scheduleCancel(HangupReason reason)
{
    qInfo() << "CallConnectorImpl::scheduleCancel():" << m_ticket << "in state" << m_state;
    switch (m_state) {
    case Initialized:
    case ChainRunning:
        m_scheduledHangupReason = reason;
        return true;
    case Ready:
    case Succeeded:
        if (!m_callModel) {
            return false;
        }
        m_callModel->setForceFinishFlag(true);
        m_callModel->hangup(reason, 1);
        return true;
    default:
        return false;
    }
}

void CallConnectorImpl::emitError(SDK::Error error)
{
    qInfo().nospace() << "CallConnectorImpl::emitError(): " << m_ticket << ", " << SDK::errorTypeName(error.type);
    m_state = Failed;
    Q_EMIT gotError(m_ticket, std::move(error));
}

void CallConnectorImpl::onCallEnded(const SDK::CallId&, const QString&, const QString&, bool,
                                    const calls::events::EndOfCall& event)
{
    qInfo() << "CallConnectorImpl::onCallEnded():" << m_ticket;
    switch (event.reason) {
    case HangupReason::REJECTED:
    case HangupReason::BUSY:
        if (!event.hangupSent) {
            qWarning() << "CallConnectorImpl::onCallEnded(): hangup was not sent via signaling with the BUSY/REJECTED reason";
            Q_EMIT gotHangupFailed(m_ticket, event.reason);
        }
        emitError(makeError(SDK::ErrorType::CANCELED));
        break;
    case HangupReason::HUNGUP:
        emitError(makeError(SDK::ErrorType::HUNGUP));
        break;
    case HangupReason::KILLED_WITHOUT_DELETE:
        emitError(makeError(SDK::ErrorType::CALL_ALREADY_ENDED));
        break;
    case HangupReason::OBSOLETE_CLIENT:
        emitError(makeError(SDK::ErrorType::OBSOLETE_CLIENT));
        break;
    default:
        emitError(makeError(SDK::ErrorType::CALL_ENDED));
        break;
    }
}

void CallConnectorImpl::onCallInitFailure(const QString& text)
{
    SDK::ErrorType type = SDK::ErrorType::CALL_INIT_FAILURE;
    if (const auto parsed = rurud_calls_sdk::impl::utils::parseHttpError(text)) {
        const int* number = std::get_if<int>(&parsed->detail);
        if (parsed->status == 1104 && number && *number == 948) {
            type = SDK::ErrorType::CALL_ALREADY_STARTED;
            if (m_callModel) {
                m_callModel->setHangupSent(true);
            }
        } else if (parsed->status == 1114 && detailContains(parsed->detail, "not.chat.participant")) {
            type = SDK::ErrorType::CALL_NOT_CHAT_PARTICIPANT;
        } else if (parsed->status == 1114 && detailContains(parsed->detail, "wait.for.admin")) {
            type = SDK::ErrorType::CALL_WAIT_FOR_ADMIN;
        } else if (parsed->status == 4 && detailContains(parsed->detail, "participants.limit.exceeded")) {
            type = SDK::ErrorType::CALL_PARTICIPANTS_LIMIT_EXCEEDED;
        }
    }
    emitError(makeError(type, text));
}

void CallConnectorImpl::deinit()
{
    qInfo() << "CallConnectorImpl::deinit()";
    m_adaptor.reset();
    if (m_callModel) {
        m_callModel->deinit();
        m_callModel.reset();
    }
}

void CallConnectorImpl::swapTicket(CallConnector& other)
{
    auto& impl = dynamic_cast<CallConnectorImpl&>(other);
    std::swap(m_ticket, impl.m_ticket);
}

} // namespace Builders
