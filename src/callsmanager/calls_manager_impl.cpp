#include "calls_manager_impl.h"

#include <limits>
#include <utility>

#include "calls_path.h"
#include "foundation/check_exception.h"

namespace Calls::Native {

CallsManager::CallsManager(std::unique_ptr<IService> service, std::shared_ptr<IRpcDataProvider> dataProvider,
                           std::shared_ptr<IAuthorizer> authorizer, std::shared_ptr<ICallInitiator> callInitiator,
                           std::shared_ptr<ICallController> callController, std::shared_ptr<CallStateStorage> callStateStorage,
                           std::weak_ptr<IProcess> serviceProcess, std::shared_ptr<ISdkParamsProvider> sdkParamsProvider,
                           std::shared_ptr<IConfiguration> configuration, std::shared_ptr<ICallsThreadScheduler> scheduler,
                           std::unique_ptr<ICallsExecutableNameProvider> nameProvider)
    : CallsThreadProducerMixin(std::move(scheduler))
    , m_service(std::move(service))
    , m_dataProvider(std::move(dataProvider))
    , m_authorizer(std::move(authorizer))
    , m_callInitiator(std::move(callInitiator))
    , m_callController(std::move(callController))
    , m_callStateStorage(std::move(callStateStorage))
    , m_serviceProcess(std::move(serviceProcess))
    , m_sdkParamsProvider(std::move(sdkParamsProvider))
    , m_configuration(std::move(configuration))
    , m_nameProvider(std::move(nameProvider))
{
    const auto require = [](bool present, const char* message) {
        if (!present) {
            throw Utilities::CheckException(message);
        }
    };
    require(m_service != nullptr, "CallsManager: rpcService is empty!");
    require(m_dataProvider != nullptr, "CallsManager: rpcDataProvider is empty!");
    require(m_authorizer != nullptr, "CallsManager: authorizer is empty!");
    require(m_callInitiator != nullptr, "CallsManager: callInitiator is empty!");
    require(m_callController != nullptr, "CallsManager: callController is empty!");
    require(m_callStateStorage != nullptr, "CallsManager: callStateStorage is empty!");
    require(!m_serviceProcess.expired(), "CallsManager: rpcServerProcess is empty!");
    require(m_sdkParamsProvider != nullptr, "CallsManager: sdkParamsProvider is empty!");
    require(m_configuration != nullptr, "CallsManager: configuration is empty!");
    require(m_nameProvider != nullptr, "CallsManager: binary name provider is empty!");
    m_service->start();
}

ObserverId CallsManager::nextId()
{
    std::lock_guard lock(m_idMutex);
    m_lastId = m_lastId == std::numeric_limits<ObserverId>::max() ? 0 : m_lastId + 1;
    return m_lastId;
}

ObserverId CallsManager::attachIncomingCallObserver(OvTypes::ContactId, std::weak_ptr<IIncomingCallObserver>)
{
    // Nothing in the library produces incoming-call events for these observers.
    return 0;
}

ObserverId CallsManager::attachCallStateObserver(OvTypes::ContactId user, std::weak_ptr<ICallStateObserver> observer)
{
    const auto id = nextId();
    m_callStateStorage->attachObserver(user, std::move(observer), id);
    return id;
}

void CallsManager::detachCallStateObserver(ObserverId id) { m_callStateStorage->detachObserver(id); }

ObserverId CallsManager::attachCallNotificationsObserver(OvTypes::ContactId user,
                                                         std::weak_ptr<ICallNotificationsObserver> observer)
{
    const auto id = nextId();
    m_dataProvider->attachCallNotificationsObserver(user, std::move(observer), id);
    return id;
}

void CallsManager::detachCallNotificationsObserver(ObserverId id) { m_dataProvider->detachCallNotificationsObserver(id); }

void CallsManager::attachSdkParamsObserver(std::weak_ptr<ISdkParamsObserver> observer)
{
    m_sdkParamsProvider->attachObserver(std::move(observer));
}

void CallsManager::detachSdkParamsObserver(std::weak_ptr<ISdkParamsObserver> observer)
{
    m_sdkParamsProvider->detachObserver(std::move(observer));
}

void CallsManager::addDataProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider)
{
    m_dataProvider->addProvider(user, std::move(provider));
}

void CallsManager::removeDataProvider(OvTypes::ContactId user) { m_dataProvider->removeProvider(user); }

void CallsManager::stop()
{
    const auto callInitiator = m_callInitiator;
    const auto calls = scheduler();
    calls->dispatchToCallsThread([callInitiator] { callInitiator->endAllCalls(OvTypes::ContactId{0}, [](OperationResult) {}); });
    callInitiator->waitEndAllCalls(OvTypes::ContactId{0}, kEndCallsTimeout);
    m_service->stop();
    calls->stop();
    if (const auto process = m_serviceProcess.lock()) {
        process->killProcess(callsBinaryPath(m_nameProvider->getExecutableName()));
    }
}

} // namespace Calls::Native
