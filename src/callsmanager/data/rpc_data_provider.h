#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <shared_mutex>
#include <unordered_map>

#include "callsmanager/contact_id.h"
#include "callsmanager/host.h"
#include "callsmanager/types.h"
#include "calls_thread_producer.h"
#include "constants_provider.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/timers.h"
#include "keyed_observer_storage.h"
#include "link/service_state.h"
#include "rpc/client.h"
#include "states/state_controller.h"

namespace Calls {

// Finds the messenger user a call of the service belongs to.
class IUserIdProvider {
public:
    virtual ~IUserIdProvider() = default;
    // Calls thread only.
    virtual std::optional<OvTypes::ContactId> getUserIdByCallId(std::string_view callId) const = 0;
};

} // namespace Calls

namespace Calls::Native {

using CallNotificationsStorage = Utilities::ObserverStorage<OvTypes::ContactId, ObserverId, ICallNotificationsObserver>;

// The registry of the messenger's per-user data providers, which answer the service's data
// requests, and of the call-notification observers.
class IRpcDataProvider {
public:
    virtual ~IRpcDataProvider() = default;
    virtual void addProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider) = 0;
    virtual void removeProvider(OvTypes::ContactId user) = 0;
    virtual void attachCallNotificationsObserver(OvTypes::ContactId user, std::weak_ptr<ICallNotificationsObserver> observer,
                                                 ObserverId id) = 0;
    virtual void detachCallNotificationsObserver(ObserverId id) = 0;
    // Stops the data channel to the service.
    virtual void stopProvider() = 0;
};

// The registry part of the data provider. The data channel that carries the service's data
// requests, and their answers, come with the data requests themselves; until then no channel is
// opened and stopProvider has nothing to stop.
class RpcDataProvider final : public IRpcDataProvider,
                              public IServiceStateObserver,
                              public Utilities::GuardedSharedFromThis<RpcDataProvider>,
                              public CallsThreadProducerMixin<RpcDataProvider> {
public:
    static std::shared_ptr<RpcDataProvider> create(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                   std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                                                   std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                   std::weak_ptr<Application::States::IStateController> stateController,
                                                   std::shared_ptr<CallNotificationsStorage> notificationsStorage,
                                                   std::shared_ptr<IUserIdProvider> userIdProvider,
                                                   std::shared_ptr<Utilities::Timers::ITimer> timer);

    RpcDataProvider(std::shared_ptr<ICallsThreadScheduler> scheduler,
                    std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                    std::shared_ptr<calls::sdk::GrpcClientApi> client,
                    std::weak_ptr<Application::States::IStateController> stateController,
                    std::shared_ptr<CallNotificationsStorage> notificationsStorage,
                    std::shared_ptr<IUserIdProvider> userIdProvider, std::shared_ptr<Utilities::Timers::ITimer> timer,
                    CreateGuard);

    void addProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider) override;
    void removeProvider(OvTypes::ContactId user) override;
    void attachCallNotificationsObserver(OvTypes::ContactId user, std::weak_ptr<ICallNotificationsObserver> observer,
                                         ObserverId id) override;
    void detachCallNotificationsObserver(ObserverId id) override;
    void stopProvider() override;
    void onServerStateChanged(ServiceState state) override;

    std::shared_ptr<ICallsDataProvider> getProvider(OvTypes::ContactId user) const;

private:
    Utilities::NotNullablePtr<std::shared_ptr<StaticConfig::IConstantsProvider>> m_constantsProvider;
    std::shared_ptr<calls::sdk::GrpcClientApi> m_client;
    std::weak_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<CallNotificationsStorage> m_notificationsStorage;
    Utilities::NotNullablePtr<std::shared_ptr<IUserIdProvider>> m_userIdProvider;
    std::shared_ptr<Utilities::Timers::ITimer> m_timer;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<OvTypes::ContactId, std::shared_ptr<ICallsDataProvider>> m_providers;
};

} // namespace Calls::Native
