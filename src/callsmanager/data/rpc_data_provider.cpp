#include "data/rpc_data_provider.h"

#include <utility>

#include "foundation/check_exception.h"

namespace Calls::Native {

std::shared_ptr<RpcDataProvider> RpcDataProvider::create(
    std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<StaticConfig::IConstantsProvider> constants,
    std::shared_ptr<calls::sdk::GrpcClientApi> client, std::weak_ptr<Application::States::IStateController> stateController,
    std::shared_ptr<CallNotificationsStorage> notificationsStorage, std::shared_ptr<IUserIdProvider> userIdProvider,
    std::shared_ptr<Utilities::Timers::ITimer> timer)
{
    return createShared(std::move(scheduler), std::move(constants), std::move(client), std::move(stateController),
                        std::move(notificationsStorage), std::move(userIdProvider), std::move(timer));
}

RpcDataProvider::RpcDataProvider(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                 std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                                 std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                 std::weak_ptr<Application::States::IStateController> stateController,
                                 std::shared_ptr<CallNotificationsStorage> notificationsStorage,
                                 std::shared_ptr<IUserIdProvider> userIdProvider,
                                 std::shared_ptr<Utilities::Timers::ITimer> timer, CreateGuard)
    : CallsThreadProducerMixin(std::move(scheduler))
    , m_constantsProvider(std::move(constants))
    , m_client(std::move(client))
    , m_stateController(std::move(stateController))
    , m_notificationsStorage(std::move(notificationsStorage))
    , m_userIdProvider(std::move(userIdProvider))
    , m_timer(std::move(timer))
{
    if (!m_client) {
        throw Utilities::CheckException("RpcDataProvider: grpcClient is empty!");
    }
    if (m_stateController.expired()) {
        throw Utilities::CheckException("RpcDataProvider: stateController is empty!");
    }
    if (!m_notificationsStorage) {
        throw Utilities::CheckException("RpcDataProvider: callNotificationsStorage is empty!");
    }
    if (!m_timer) {
        throw Utilities::CheckException("RpcDataProvider: timer is empty!");
    }
}

void RpcDataProvider::addProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider)
{
    std::unique_lock lock(m_mutex);
    m_providers.insert_or_assign(user, std::move(provider));
}

void RpcDataProvider::removeProvider(OvTypes::ContactId user)
{
    std::unique_lock lock(m_mutex);
    m_providers.erase(user);
}

std::shared_ptr<ICallsDataProvider> RpcDataProvider::getProvider(OvTypes::ContactId user) const
{
    std::shared_lock lock(m_mutex);
    const auto found = m_providers.find(user);
    return found == m_providers.end() ? nullptr : found->second;
}

void RpcDataProvider::attachCallNotificationsObserver(OvTypes::ContactId user,
                                                      std::weak_ptr<ICallNotificationsObserver> observer, ObserverId id)
{
    m_notificationsStorage->attachObserver(user, std::move(observer), id);
}

void RpcDataProvider::detachCallNotificationsObserver(ObserverId id) { m_notificationsStorage->detachObserver(id); }

void RpcDataProvider::stopProvider()
{
    // No data channel is opened yet, so there is none to stop.
}

void RpcDataProvider::onServerStateChanged(ServiceState) {}

} // namespace Calls::Native
