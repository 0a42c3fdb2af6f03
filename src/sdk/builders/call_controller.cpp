#include "sdk/builders/call_controller.h"

#include <QDebug>

#include "foundation/assert.h"
#include "sdk/account/data_models_registry.h"
#include "sdk/models/models_registry.h"

namespace Controllers {

CallController::CallController(std::unique_ptr<Builders::CallConnectorFactory> factory)
    : m_builder(
          [this](const QString& callId) {
              const Models::ModelsRegistry& registry = m_registry.getModelsRegistry();
              return registry.hasCallStorage() && registry.getCallStorageRef().hasCallModel(callId);
          },
          factory ? std::move(factory) : std::make_unique<Builders::CallConnectorFactoryImpl>())
{
    setObjectName(QStringLiteral("CallController"));
    connect(&m_builder, &Builders::CallsBuilder::gotReady, this, &CallController::gotConnectionReady);
    connect(&m_builder, &Builders::CallsBuilder::gotSuccess, this, &CallController::extractCallModel);
    connect(&m_builder, &Builders::CallsBuilder::gotError, this, &CallController::gotConnectionError);
}

CallController::~CallController() = default;

std::optional<std_utils::WeakPtr<account::Toggles>> CallController::togglesOf(const account::AccountKey& key) const
{
    account::AccountManager* manager = m_registry.getModelsRegistry().getAccountManager();
    account::DataModelsRegistry* dataModelsRegistry = manager ? manager->getDataModelsRegistryByKey(key) : nullptr;
    if (!dataModelsRegistry) {
        CALLS_ASSERT_MSG(dataModelsRegistry, "Call creation with a dead account");
        return std::nullopt;
    }
    return dataModelsRegistry->getToggles();
}

SDK::CallConnectionTicket CallController::create(account::AccountKey key, std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                 SDK::CreateCallConnectionInfo info, SDK::CallSelectedArgs args)
{
    // Throws on a valueless info before anything else happens.
    std::visit([](const auto&) {}, info);
    auto toggles = togglesOf(key);
    if (!toggles) {
        return {};
    }
    return m_builder.create(key, std::move(*toggles), std::move(contractsFactory), std::move(info), args);
}

SDK::CallConnectionTicket CallController::joinCall(account::AccountKey key,
                                                   std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                   SDK::JoinConnectionInfo info, SDK::CallSelectedArgs args)
{
    auto toggles = togglesOf(key);
    if (!toggles) {
        return {};
    }
    return m_builder.joinCall(key, std::move(*toggles), std::move(contractsFactory), std::move(info), args);
}

SDK::CallConnectionTicket CallController::handleIncoming(account::AccountKey key,
                                                         std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                         SDK::IncomingConnectionInfo info, SDK::CallSelectedArgs args)
{
    auto toggles = togglesOf(key);
    if (!toggles) {
        return {};
    }
    return m_builder.handleIncoming(key, std::move(*toggles), std::move(contractsFactory), std::move(info), args);
}

void CallController::runConnection(SDK::CallConnectionTicket ticket) { m_builder.run(ticket); }

void CallController::scheduleCancel(const SDK::CallConnectionTicket& ticket, Builders::HangupReason reason)
{
    m_builder.scheduleCancel(ticket, reason);
}

void CallController::deinit()
{
    m_builder.deinit();
    Models::ModelsRegistry& registry = m_registry.getModelsRegistry();
    if (registry.hasCallStorage()) {
        registry.getCallStorageRef().deinit();
    }
}

void CallController::extractCallModel(SDK::CallConnectionTicket ticket)
{
    QSharedPointer<Models::CallModel> model = m_builder.extractCallModel(ticket);
    if (!model) {
        CALLS_ASSERT_MSG(false, "CallModel doesn't exist for the requested ticket");
        return;
    }
    const SDK::CallId callId = model->getCallId();
    Models::ModelsRegistry& registry = m_registry.getModelsRegistry();
    registry.getCallStorageRef().addCallModel(callId, model, ticket);
    registry.getInternalSDKState().callId = callId;
    registry.getCommonStateModelRef().setActiveCall(callId);
    Q_EMIT gotConnectionSuccess(ticket, callId);
    model->onConnected();
    model->switchRoom(std::nullopt);
}

ControllersRegistry::ControllersRegistry() { setControllersRegistry(this); }

ControllersRegistry::~ControllersRegistry()
{
    m_callController.reset();
    withdrawControllersRegistry(this);
}

void ControllersRegistry::init(std::unique_ptr<Builders::CallConnectorFactory> factory)
{
    auto controller = std::make_unique<CallController>(std::move(factory));
    m_callController = std::move(controller);
}

ControllersRegistry& ControllersRegistry::instance() { return SDKRegistry().getControllersRegistry(); }

} // namespace Controllers
