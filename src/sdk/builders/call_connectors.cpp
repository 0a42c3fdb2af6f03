#include "sdk/builders/call_connectors.h"

#include <QPointer>

#include "foundation/assert.h"

namespace Builders {

namespace {

qcalls::CommonCallInfo toCommonCallInfo(const SDK::CallSelectedArgs& args) { return {args.microphoneOn, args.cameraOn}; }

QSharedPointer<Models::CallModel> makeCallModel(const account::AccountKey& key,
                                                const std::shared_ptr<SDK::ContractsFactory>& contractsFactory, bool chatCall)
{
    QSharedPointer<Models::CallModel> model(new Models::CallModel(key, contractsFactory));
    model->getConversationModelRef().setChatCall(chatCall);
    return model;
}

template <class T>
std::shared_ptr<T> wrapQObject(T* object)
{
    return std::shared_ptr<T>(object, [](T* connector) { connector->deleteLater(); });
}

} // namespace

CallCreator::CallCreator(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                         std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::CreateCallConnectionInfo info,
                         SDK::CallSelectedArgs args)
    : CallConnectorImpl(std::move(toggles), std::move(contractsFactory))
    , m_accountKey(std::move(key))
    , m_connectionInfo(std::move(info))
    , m_selectedArgs(args)
{
    setObjectName(QStringLiteral("CallCreator"));
    if (const auto& source = adaptor()) {
        connect(source.get(), &qcalls::CallsAdaptor::gotCallInitSuccess, this, &CallCreator::setReady);
        connect(source.get(), &qcalls::CallsAdaptor::gotCallParamsSuccess, this, &CallCreator::setReady);
    }
}

std::size_t CallCreator::participantCount() const
{
    return std::visit([](const auto& info) { return info.participants.size(); }, m_connectionInfo);
}

std::optional<SDK::CallId> CallCreator::getCallId() const
{
    if (const auto* fast = std::get_if<SDK::CreateCallFastConnectionInfo>(&m_connectionInfo);
        fast && !fast->conversationId.isEmpty()) {
        return fast->conversationId;
    }
    return CallConnectorImpl::getCallId();
}

QSharedPointer<Models::CallModel> CallCreator::createCallModel()
{
    const std::size_t count = participantCount();
    QSharedPointer<Models::CallModel> model(new Models::CallModel(m_accountKey, getContractsFactory()));
    Models::ConversationModel& conversation = model->getConversationModelRef();
    std::visit([&](const auto& info) { conversation.setConversationBuildOptions(info.options); }, m_connectionInfo);
    conversation.setChatCall(count != 1);
    if (count == 1) {
        model->setRingSoundOnShow(true);
    } else {
        std::visit([&](auto& info) { model->setCallParticipants(std::move(info.participants)); }, m_connectionInfo);
    }
    return model;
}

QString CallCreator::createPayload(bool cameraOn, bool groupCall, const QString& creationPayload)
{
    QString text = QStringLiteral("\"is_video\":%1,\"with_join_link\":%2,\"join_by_link\":true")
                       .arg(cameraOn ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(groupCall ? QStringLiteral("true") : QStringLiteral("false"));
    if (!creationPayload.isEmpty()) {
        text += QLatin1Char(',') + creationPayload;
    }
    return QLatin1Char('{') + text + QLatin1Char('}');
}

qcalls::CallFlow CallCreator::getCallFlow()
{
    if (const auto* fast = std::get_if<SDK::CreateCallFastConnectionInfo>(&m_connectionInfo)) {
        return qcalls::StartFastCallFlow{fast->conversationId, fast->joinLink, fast->internalCallerParams};
    }
    const auto& regular = std::get<SDK::CreateCallRegularConnectionInfo>(m_connectionInfo);
    const bool groupCall = regular.participants.size() != 1;
    QList<QString> callees;
    if (!groupCall) {
        callees.push_back(QString::fromStdString(regular.participants.begin()->toString()));
    }
    return qcalls::StartCallFlow{groupCall, createPayload(m_selectedArgs.cameraOn, groupCall, regular.payload), callees};
}

qcalls::CommonCallInfo CallCreator::getCommonCallInfo() { return toCommonCallInfo(m_selectedArgs); }

CallJoiner::CallJoiner(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                       std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::JoinConnectionInfo info,
                       SDK::CallSelectedArgs args)
    : CallConnectorImpl(std::move(toggles), std::move(contractsFactory))
    , m_accountKey(std::move(key))
    , m_connectionInfo(std::move(info))
    , m_selectedArgs(args)
{
    setObjectName(QStringLiteral("CallJoiner"));
    if (const auto& source = adaptor()) {
        connect(source.get(), &qcalls::CallsAdaptor::gotCallInitSuccess, this, &CallJoiner::setReady);
        connect(source.get(), &qcalls::CallsAdaptor::gotCallParamsSuccess, this, &CallJoiner::setReady);
    }
    // The resolver may answer at any time, also after this joiner is gone.
    QPointer<CallJoiner> self(this);
    auto resolved = [self](SDK::ResolvedJoinConnectionInfo resolvedInfo) {
        if (self) {
            self->onJoinInfoResolved(std::move(resolvedInfo));
        }
    };
    auto failed = [self](SDK::Error error) {
        if (self) {
            self->onJoinInfoError(std::move(error));
        }
    };
    if (const auto& factory = getContractsFactory()) {
        m_joinResolver = factory->createJoinConnectionInfoResolver(std::move(resolved), std::move(failed));
    }
}

std::optional<SDK::CallId> CallJoiner::getCallId() const
{
    if (const auto* fast = std::get_if<SDK::JoinCallFastConnectionInfo>(&m_connectionInfo);
        fast && !fast->conversationId.isEmpty()) {
        return fast->conversationId;
    }
    return CallConnectorImpl::getCallId();
}

void CallJoiner::prepare()
{
    if (!m_joinResolver) {
        SDK::Error error;
        error.type = SDK::ErrorType::OBJECT_DESTROYED;
        error.message = QStringLiteral("Create createJoinConnectionInfoResolver error");
        emitError(std::move(error));
        return;
    }
    // Keeps the resolver alive even when an answer during the call drops this joiner.
    std::shared_ptr<SDK::JoinConnectionInfoResolver> resolver = m_joinResolver;
    resolver->resolve(m_connectionInfo);
}

void CallJoiner::onJoinInfoResolved(SDK::ResolvedJoinConnectionInfo info)
{
    if (auto* link = std::get_if<SDK::JoinCallLinkConnectionInfo>(&info)) {
        m_internalJoinLink = link->link;
    } else {
        auto& fast = std::get<SDK::JoinCallFastConnectionInfo>(info);
        m_fastConversationId = fast.conversationId;
        m_fastCallerParams = fast.internalCallerParams;
        m_internalJoinLink = fast.joinLink;
    }
    init();
}

void CallJoiner::onJoinInfoError(SDK::Error error) { emitError(std::move(error)); }

QSharedPointer<Models::CallModel> CallJoiner::createCallModel()
{
    return makeCallModel(m_accountKey, getContractsFactory(), true);
}

qcalls::CallFlow CallJoiner::getCallFlow()
{
    if (!m_internalJoinLink) {
        CALLS_ASSERT(m_internalJoinLink);
    }
    const QString link = m_internalJoinLink.value_or(QStringLiteral("unknown"));
    if (m_fastConversationId && m_fastCallerParams) {
        return qcalls::JoinFastCallFlow{*m_fastConversationId, *m_fastCallerParams, link};
    }
    return qcalls::JoinCallFlow{link};
}

qcalls::CommonCallInfo CallJoiner::getCommonCallInfo() { return toCommonCallInfo(m_selectedArgs); }

IncomingHandler::IncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                 std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::IncomingConnectionInfo info,
                                 SDK::CallSelectedArgs args)
    : CallConnectorImpl(std::move(toggles), std::move(contractsFactory))
    , m_accountKey(std::move(key))
    , m_connectionInfo(std::move(info))
    , m_selectedArgs(args)
{
    setObjectName(QStringLiteral("IncomingHandler"));
    if (const auto& source = adaptor()) {
        connect(source.get(), &qcalls::CallsAdaptor::gotCallConnected, this, &IncomingHandler::setReady);
        connect(source.get(), &qcalls::CallsAdaptor::gotIncomingAccepted, this, &IncomingHandler::finish);
        connect(source.get(), &qcalls::CallsAdaptor::gotAcceptedByOther, this, [this] {
            SDK::Error error;
            error.type = SDK::ErrorType::CALL_ACCEPTED_BY_OTHER;
            emitError(std::move(error));
        });
    }
}

void IncomingHandler::run()
{
    if (const auto& source = adaptor()) {
        source->onAcceptCall(toCommonCallInfo(m_selectedArgs));
    }
}

std::optional<SDK::CallId> IncomingHandler::getCallId() const { return m_connectionInfo.callId; }

QSharedPointer<Models::CallModel> IncomingHandler::createCallModel()
{
    return makeCallModel(m_accountKey, getContractsFactory(), false);
}

qcalls::CallFlow IncomingHandler::getCallFlow()
{
    return qcalls::HandleIncomingCallFlow{m_connectionInfo.callId, m_connectionInfo.conversationParams};
}

qcalls::CommonCallInfo IncomingHandler::getCommonCallInfo() { return toCommonCallInfo(m_selectedArgs); }

ConcurrentIncomingHandler::ConcurrentIncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                     std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                     SDK::ConcurrentIncomingConnectionInfo info, SDK::CallSelectedArgs args)
    : IncomingHandler(std::move(key), std::move(toggles), std::move(contractsFactory), SDK::IncomingConnectionInfo{}, args)
    , m_concurrentInfo(std::move(info))
{
}

std::optional<SDK::CallId> ConcurrentIncomingHandler::getCallId() const
{
    if (!m_concurrentInfo.callId.isEmpty()) {
        return m_concurrentInfo.callId;
    }
    return CallConnectorImpl::getCallId();
}

qcalls::CallFlow ConcurrentIncomingHandler::getCallFlow()
{
    return qcalls::HandleConcurrentIncomingCallFlow{m_concurrentInfo.callId, m_concurrentInfo.conversationParams};
}

CallConnectorFactory::~CallConnectorFactory() = default;

std::shared_ptr<CallConnector>
CallConnectorFactoryImpl::createCallCreator(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                            std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                            SDK::CreateCallConnectionInfo info, SDK::CallSelectedArgs args)
{
    return wrapQObject(new CallCreator(std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args));
}

std::shared_ptr<CallConnector> CallConnectorFactoryImpl::createCallJoiner(account::AccountKey key,
                                                                          std_utils::WeakPtr<account::Toggles> toggles,
                                                                          std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                                          SDK::JoinConnectionInfo info,
                                                                          SDK::CallSelectedArgs args)
{
    return wrapQObject(new CallJoiner(std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args));
}

std::shared_ptr<CallConnector>
CallConnectorFactoryImpl::createIncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                SDK::IncomingConnectionInfo info, SDK::CallSelectedArgs args)
{
    return wrapQObject(
        new IncomingHandler(std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args));
}

std::shared_ptr<CallConnector>
CallConnectorFactoryImpl::createConcurrentIncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                          std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                          SDK::ConcurrentIncomingConnectionInfo info, SDK::CallSelectedArgs args)
{
    return wrapQObject(
        new ConcurrentIncomingHandler(std::move(key), std::move(toggles), std::move(contractsFactory), std::move(info), args));
}

} // namespace Builders
