#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "callsmanager/call_initiator.h"
#include "callsmanager/host.h"
#include "calls_thread_producer.h"
#include "constants_provider.h"
#include "data/rpc_data_provider.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/timers.h"
#include "keyed_observer_storage.h"
#include "link/service_state.h"
#include "rpc/client.h"
#include "states/state_controller.h"

namespace Calls::Native {

using CallStateStorage = Utilities::ObserverStorage<OvTypes::ContactId, ObserverId, ICallStateObserver>;

// The frame of the call side: the calls of each user that are followed, which ending all calls and
// waiting for them rely on. Starting and answering calls fill it.
class CallInitiator final : public ICallInitiator,
                            public IUserIdProvider,
                            public IServiceStateObserver,
                            public Utilities::GuardedSharedFromThis<CallInitiator>,
                            public CallsThreadProducerMixin<CallInitiator> {
public:
    static std::shared_ptr<CallInitiator> create(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                 std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                 std::shared_ptr<CallStateStorage> callStateStorage,
                                                 std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                                                 std::shared_ptr<Application::States::IStateController> stateController,
                                                 std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory,
                                                 StaticConfig::ServiceType serviceType);

    CallInitiator(std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<calls::sdk::GrpcClientApi> client,
                  std::shared_ptr<CallStateStorage> callStateStorage,
                  std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                  std::shared_ptr<Application::States::IStateController> stateController,
                  std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory, StaticConfig::ServiceType serviceType,
                  CreateGuard);

    OperationResult endAllCalls(OvTypes::ContactId userId, std::function<void(OperationResult)> callback) override;
    void waitEndAllCalls(OvTypes::ContactId userId, std::chrono::milliseconds timeout) override;
    std::optional<OvTypes::ContactId> getUserIdByCallId(std::string_view callId) const override;
    void onServerStateChanged(ServiceState state) override {}

private:
    void checkCallsThread() const;
    bool hasCalls(OvTypes::ContactId userId) const;

    std::shared_ptr<calls::sdk::GrpcClientApi> m_client;
    std::shared_ptr<CallStateStorage> m_callStateStorage;
    std::shared_ptr<CallNotificationsStorage> m_callNotificationsStorage;
    std::weak_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<Utilities::Timers::ITimerFactory> m_timerFactory;
    StaticConfig::ServiceType m_serviceType;
    // Followed calls per user; a waiter of waitEndAllCalls wakes on every change.
    mutable std::mutex m_streamCountMutex;
    std::condition_variable m_streamCountChanged;
    std::map<OvTypes::ContactId, std::size_t> m_streamCountByUser;
};

} // namespace Calls::Native
