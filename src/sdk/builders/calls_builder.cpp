#include "sdk/builders/calls_builder.h"

#include <QDebug>
#include <QMetaObject>

#include "foundation/assert.h"
#include "sdk/models/models_registry.h"

namespace Builders {

namespace {

SDK::Error errorOfType(SDK::ErrorType type)
{
    SDK::Error error;
    error.type = type;
    return error;
}

} // namespace

CallsBuilder::CallsBuilder(std::function<bool(QString)> callActivityChecker, std::unique_ptr<CallConnectorFactory> factory)
    : m_callActivityChecker(std::move(callActivityChecker))
    , m_factory(factory ? std::move(factory) : std::make_unique<CallConnectorFactoryImpl>())
{
    setObjectName(QStringLiteral("CallsBuilder"));
}

CallsBuilder::~CallsBuilder() = default;

bool CallsBuilder::isInFlight(const SDK::CallConnectionTicket& ticket) const
{
    return m_bakeHelper && m_bakeHelper->first == ticket;
}

SDK::CallConnectionTicket CallsBuilder::create(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                               std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                               SDK::CreateCallConnectionInfo info, SDK::CallSelectedArgs args)
{
    std::shared_ptr<CallConnector> connector =
        m_factory->createCallCreator(key, toggles, contractsFactory, std::move(info), args);
    ConcurrentCallHandler handler = [this, key, toggles, contractsFactory, args](QString callId, QString params) {
        // The call below clears or replaces the in-flight entry that owns this handler: take copies
        // first and touch nothing of the handler afterwards.
        CallsBuilder* builder = this;
        account::AccountKey keyCopy = key;
        std_utils::WeakPtr<account::Toggles> togglesCopy = toggles;
        std::shared_ptr<SDK::ContractsFactory> factoryCopy = contractsFactory;
        const SDK::CallSelectedArgs argsCopy = args;
        builder->handleConcurrentIncoming(std::move(keyCopy), std::move(togglesCopy), std::move(factoryCopy),
                                          SDK::ConcurrentIncomingConnectionInfo{std::move(callId), std::move(params)}, argsCopy);
    };
    return insertHelper(HelperContext{std::move(connector), std::move(handler)});
}

SDK::CallConnectionTicket CallsBuilder::joinCall(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                 std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                 SDK::JoinConnectionInfo info, SDK::CallSelectedArgs args)
{
    return insertHelper(HelperContext{
        m_factory->createCallJoiner(std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args),
        std::nullopt});
}

SDK::CallConnectionTicket CallsBuilder::handleIncoming(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                       std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                       SDK::IncomingConnectionInfo info, SDK::CallSelectedArgs args)
{
    const SDK::CallId& callId = info.callId;
    bool refuse = false;
    for (const auto& [ticket, helper] : m_warmHelpers) {
        if (helper.connector->getCallId() == callId) {
            refuse = true;
            break;
        }
    }
    if (!refuse && m_bakeHelper && m_bakeHelper->second.connector->getCallId() == callId) {
        refuse = true;
    }
    if (!refuse && m_callActivityChecker && m_callActivityChecker(callId)) {
        refuse = true;
    }
    if (refuse) {
        qInfo() << "CallsBuilder: the incoming call is either active or warmed up or being baked";
        const SDK::CallConnectionTicket ticket = SDK::CallConnectionTicket::next();
        // The caller keeps the ticket before its error reaches it.
        QMetaObject::invokeMethod(
            this, [this, ticket] { Q_EMIT gotError(ticket, errorOfType(SDK::ErrorType::CONCURRENT_CALL)); },
            Qt::QueuedConnection);
        return ticket;
    }
    return insertHelper(HelperContext{
        m_factory->createIncomingHandler(std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args),
        std::nullopt});
}

SDK::CallConnectionTicket CallsBuilder::insertHelper(HelperContext context)
{
    connectHelper(Helper{context.connector});
    const SDK::CallConnectionTicket ticket = context.connector->getTicket();
    const bool res = m_coldHelpers.emplace(ticket, std::move(context)).second;
    CALLS_ASSERT(res);
    scheduleNext();
    return ticket;
}

void CallsBuilder::connectHelper(const Helper& helper)
{
    CallConnector* connector = helper.connector.get();
    connect(connector, &CallConnector::gotReady, this, &CallsBuilder::onReady);
    connect(connector, &CallConnector::gotSuccess, this, &CallsBuilder::onSuccess);
    connect(connector, &CallConnector::gotError, this, &CallsBuilder::onError);
    connect(connector, &CallConnector::gotHangupFailed, this, &CallsBuilder::onHangupFailed);
    connect(connector, &CallConnector::gotConcurrentCall, this, &CallsBuilder::onConcurrentCall);
}

void CallsBuilder::scheduleNext()
{
    if (m_bakeHelper) {
        qInfo() << "CallsBuilder::scheduleNext(): postpone a next connection, bake helper is busy";
        return;
    }
    if (m_coldHelpers.empty()) {
        return;
    }
    auto first = m_coldHelpers.begin();
    m_bakeHelper.emplace(first->first, first->second);
    m_coldHelpers.erase(first);
    // Keeps the connector alive across a start that may end the connection at once.
    std::shared_ptr<CallConnector> connector = m_bakeHelper->second.connector;
    connector->start();
}

void CallsBuilder::run(SDK::CallConnectionTicket ticket)
{
    auto found = m_warmHelpers.find(ticket);
    if (found == m_warmHelpers.end()) {
        return;
    }
    std::shared_ptr<CallConnector> connector = found->second.connector;
    connector->run();
}

QSharedPointer<Models::CallModel> CallsBuilder::extractCallModel(SDK::CallConnectionTicket ticket)
{
    auto found = m_warmHelpers.find(ticket);
    if (found == m_warmHelpers.end()) {
        return {};
    }
    QSharedPointer<Models::CallModel> model = found->second.connector->getCallModel();
    m_warmHelpers.erase(found);
    return model;
}

void CallsBuilder::scheduleCancel(SDK::CallConnectionTicket ticket, HangupReason reason)
{
    if (m_termHelpers.count(ticket) > 0) {
        qInfo().nospace() << "CallsBuilder::scheduleCancel(): ticket #" << ticket
                          << " is already in the terminating state, waiting for a graceful completion";
        return;
    }
    if (auto warm = m_warmHelpers.find(ticket); warm != m_warmHelpers.end()) {
        qInfo().nospace() << "CallsBuilder::scheduleCancel(): warmed up connection #" << ticket
                          << ", try to hangup via signaling";
        const Helper helper = warm->second;
        m_warmHelpers.erase(warm);
        m_termHelpers.emplace(ticket, helper);
        if (QSharedPointer<Models::CallModel> model = helper.connector->getCallModel()) {
            model->setForceFinishFlag(true);
            model->hangup(reason, 1);
        }
        backupHangupMechanism(helper, reason);
        return;
    }
    if (isInFlight(ticket)) {
        qInfo().nospace() << "CallsBuilder::scheduleCancel(): in-flight connection #" << ticket
                          << ", try to hangup via signaling";
        const Helper helper{m_bakeHelper->second.connector};
        const bool scheduled = helper.connector->scheduleCancel(reason);
        if (!scheduled) {
            qInfo().nospace() << "CallsBuilder::scheduleCancel(): in-flight connection #" << ticket << " doesn't have signaling";
        }
        backupHangupMechanism(helper, reason);
        m_bakeHelper.reset();
        if (scheduled) {
            m_termHelpers.emplace(ticket, helper);
        } else {
            Q_EMIT gotError(ticket, errorOfType(SDK::ErrorType::CANCELED));
        }
        scheduleNext();
        return;
    }
    if (auto cold = m_coldHelpers.find(ticket); cold != m_coldHelpers.end()) {
        qInfo().nospace() << "CallsBuilder::scheduleCancel(): connection #" << ticket
                          << " found in a cold list, try to hangup via backup mechanism";
        const Helper helper{cold->second.connector};
        // An incoming call is declined although it was never started.
        if (helper.connector && helper.connector->isIncoming()) {
            backupHangupMechanism(helper, reason);
        }
        m_coldHelpers.erase(ticket);
        Q_EMIT gotError(ticket, errorOfType(SDK::ErrorType::CANCELED));
    }
}

void CallsBuilder::backupHangupMechanism(const Helper& helper, HangupReason reason)
{
    qInfo() << "CallsBuilder::backupHangupMechanism()";
    if (!helper.connector) {
        qCritical() << "CallsBuilder::backupHangupMechanism(): null helper";
        CALLS_ASSERT(helper.connector);
        return;
    }
    const std::optional<SDK::CallId> id = helper.connector->getCallId();
    if (!id || id->isEmpty()) {
        qWarning() << "CallsBuilder::backupHangupMechanism(): empty call ID";
        return;
    }
    std::shared_ptr<SDK::ContractsFactory> factory = helper.connector->getContractsFactory();
    if (!factory) {
        qCritical() << "CallsBuilder::backupHangupMechanism(): contracts factory is unavailable";
        CALLS_ASSERT(factory);
        return;
    }
    if (std::unique_ptr<SDK::FastCallHanguper> hanguper = factory->createFastCallHanguper()) {
        qInfo() << "CallsBuilder::backupHangupMechanism(): try to hangup via partner";
        hanguper->rip(*id, reason);
        return;
    }
    qInfo() << "CallsBuilder::backupHangupMechanism(): try to hangup via REST API";
    getModelsRegistryRef().getApiAdapterRef().hangupIncomingCall(std::move(factory), *id, calls::toHangupIncomingReason(reason));
}

void CallsBuilder::onReady(SDK::CallConnectionTicket ticket, bool isHangupScheduled)
{
    if (isHangupScheduled) {
        qInfo().nospace() << "CallsBuilder: got a readiness for connection #" << ticket << ", but hangup is already scheduled";
    } else {
        qInfo().nospace() << "CallsBuilder: got a readiness for connection #" << ticket;
    }
    if (!isInFlight(ticket)) {
        CALLS_ASSERT_MSG(m_bakeHelper && m_bakeHelper->first == ticket, "CallsBuilder: unexpected gotReady() signal");
        return;
    }
    const Helper helper{m_bakeHelper->second.connector};
    m_bakeHelper.reset();
    if (isHangupScheduled) {
        m_termHelpers.emplace(ticket, helper);
    } else {
        const bool res = m_warmHelpers.emplace(ticket, helper).second;
        CALLS_ASSERT(res);
        Q_EMIT gotReady(ticket);
    }
    scheduleNext();
}

void CallsBuilder::onSuccess(SDK::CallConnectionTicket ticket)
{
    if (m_warmHelpers.count(ticket) > 0) {
        qInfo().nospace() << "CallsBuilder: got a success for connection #" << ticket;
        Q_EMIT gotSuccess(ticket);
        return;
    }
    qWarning().nospace() << "CallsBuilder: got a success for connection #" << ticket << ", but it seems like already canceled";
    if (m_termHelpers.count(ticket) == 0) {
        CALLS_ASSERT(m_termHelpers.count(ticket) > 0);
    }
}

void CallsBuilder::onError(SDK::CallConnectionTicket ticket, const SDK::Error& error)
{
    qInfo().nospace() << "CallsBuilder: got an error for connection #" << ticket;
    // The entry's removal may release the connector; its deletion waits for the event loop.
    if (m_warmHelpers.erase(ticket) > 0 || m_coldHelpers.erase(ticket) > 0 || m_termHelpers.erase(ticket) > 0) {
        Q_EMIT gotError(ticket, error);
        return;
    }
    if (isInFlight(ticket)) {
        m_bakeHelper.reset();
        Q_EMIT gotError(ticket, error);
        scheduleNext();
    }
}

void CallsBuilder::onHangupFailed(SDK::CallConnectionTicket ticket, HangupReason)
{
    qWarning().nospace() << "CallsBuilder: hangup via signaling failed for connection #" << ticket;
}

void CallsBuilder::onConcurrentCall(SDK::CallConnectionTicket ticketId, const QString& callId, const QString& conversationParams)
{
    if (!isInFlight(ticketId)) {
        CALLS_ASSERT_MSG(m_bakeHelper && m_bakeHelper->first == ticketId, "CallsBuilder: unexpected gotConcurrentCall() signal");
        return;
    }
    if (m_bakeHelper->second.concurrentCallHandler) {
        // The handler may replace the entry that holds it.
        ConcurrentCallHandler handler = *m_bakeHelper->second.concurrentCallHandler;
        handler(callId, conversationParams);
    }
}

void CallsBuilder::handleConcurrentIncoming(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                            std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                            SDK::ConcurrentIncomingConnectionInfo info, SDK::CallSelectedArgs args)
{
    qInfo() << "CallsBuilder::handleConcurrentIncoming()";
    if (!m_bakeHelper) {
        CALLS_ASSERT_MSG(m_bakeHelper, "no helper being baked");
        return;
    }
    const std::shared_ptr<CallConnector> creator = m_bakeHelper->second.connector;
    const SDK::CallId& callId = info.callId;

    for (auto warm = m_warmHelpers.begin(); warm != m_warmHelpers.end(); ++warm) {
        if (warm->second.connector->getCallId() != callId) {
            continue;
        }
        qInfo() << "CallsBuilder::handleConcurrentIncoming(): found target in a warm list";
        const Helper target = warm->second;
        const SDK::CallConnectionTicket oldTicket = warm->first;
        target.connector->swapTicket(*creator);
        const SDK::CallConnectionTicket creatorTicket = target.connector->getTicket();
        m_warmHelpers.erase(warm);
        m_warmHelpers.emplace(creatorTicket, target);
        m_bakeHelper.reset();
        Q_EMIT gotError(oldTicket, errorOfType(SDK::ErrorType::CONCURRENT_CALL));
        Q_EMIT gotReady(creatorTicket);
        scheduleNext();
        return;
    }

    if (m_callActivityChecker && m_callActivityChecker(callId)) {
        qInfo() << "CallsBuilder::handleConcurrentIncoming(): call activity checker fires";
        const SDK::CallConnectionTicket creatorTicket = m_bakeHelper->first;
        m_bakeHelper.reset();
        Q_EMIT gotError(creatorTicket, errorOfType(SDK::ErrorType::CONCURRENT_CALL));
        scheduleNext();
        return;
    }

    for (auto cold = m_coldHelpers.begin(); cold != m_coldHelpers.end(); ++cold) {
        if (cold->second.connector->getCallId() != callId) {
            continue;
        }
        qInfo() << "CallsBuilder::handleConcurrentIncoming(): found target in a cold list";
        const SDK::CallConnectionTicket coldTicket = cold->first;
        m_coldHelpers.erase(cold);
        Q_EMIT gotError(coldTicket, errorOfType(SDK::ErrorType::CONCURRENT_CALL));
        break;
    }

    std::shared_ptr<CallConnector> newConnector = m_factory->createConcurrentIncomingHandler(
        std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args);
    connectHelper(Helper{newConnector});
    newConnector->swapTicket(*creator);
    const SDK::CallConnectionTicket ticket = newConnector->getTicket();
    m_bakeHelper.emplace(ticket, HelperContext{newConnector, std::nullopt});
    newConnector->start();
}

void CallsBuilder::deinit()
{
    qInfo() << "CallsBuilder::deinit()";
    auto warm = std::move(m_warmHelpers);
    m_warmHelpers.clear();
    for (auto& [ticket, helper] : warm) {
        helper.connector->deinit();
    }
    auto term = std::move(m_termHelpers);
    m_termHelpers.clear();
    for (auto& [ticket, helper] : term) {
        helper.connector->deinit();
    }
    if (m_bakeHelper) {
        std::shared_ptr<CallConnector> connector = m_bakeHelper->second.connector;
        m_bakeHelper.reset();
        connector->deinit();
    }
}

} // namespace Builders
