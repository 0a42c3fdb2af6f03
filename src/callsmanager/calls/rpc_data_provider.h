#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "callsmanager/contact_id.h"
#include "callsmanager/host.h"
#include "callsmanager/types.h"
#include "calls_thread_producer.h"
#include "constants_provider.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/not_nullable_ptr.h"
#include "foundation/timers.h"
#include "foundation/keyed_observer_storage.h"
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
class IRpcDataProvider : public IDataChannel {
public:
    virtual ~IRpcDataProvider() = default;
    virtual void addProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider) = 0;
    virtual void removeProvider(OvTypes::ContactId user) = 0;
    virtual void attachCallNotificationsObserver(OvTypes::ContactId user, std::weak_ptr<ICallNotificationsObserver> observer,
                                                 ObserverId id) = 0;
    virtual void detachCallNotificationsObserver(ObserverId id) = 0;
};

// Answers the service's data requests. They arrive over the data channel, a stream that is open
// exactly while some provider is registered and the service runs; a failed stream is opened again
// after 300 ms, and ten failures in a row restart the service's RPC server. Requests are handled
// on the RPC library's thread; those about a running call move to the calls thread, where the
// call's user is known. Every callback it hands out holds it only weakly.
class RpcDataProvider final : public IRpcDataProvider,
                              public IServiceStateObserver,
                              public Utilities::GuardedSharedFromThis<RpcDataProvider>,
                              public CallsThreadProducerMixin<RpcDataProvider> {
public:
    static constexpr std::uint64_t kFailedNotificationLimit = 10;

    static std::shared_ptr<RpcDataProvider> create(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                   std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                                                   std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                   std::weak_ptr<Application::States::IStateController> stateController,
                                                   std::shared_ptr<CallNotificationsStorage> notificationsStorage,
                                                   std::shared_ptr<IUserIdProvider> userIdProvider,
                                                   std::shared_ptr<Utilities::Timers::ITimer> timer);

    RpcDataProvider(std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                    std::shared_ptr<calls::sdk::GrpcClientApi> client,
                    std::weak_ptr<Application::States::IStateController> stateController,
                    std::shared_ptr<CallNotificationsStorage> notificationsStorage,
                    std::shared_ptr<IUserIdProvider> userIdProvider, std::shared_ptr<Utilities::Timers::ITimer> timer,
                    std::uint64_t failedNotificationLimit, CreateGuard);
    ~RpcDataProvider() override;

    void addProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider) override;
    void removeProvider(OvTypes::ContactId user) override;
    void attachCallNotificationsObserver(OvTypes::ContactId user, std::weak_ptr<ICallNotificationsObserver> observer,
                                         ObserverId id) override;
    void detachCallNotificationsObserver(ObserverId id) override;
    void stopProvider() override;
    void onServerStateChanged(ServiceState state) override;

    // The provider of the user; for no user (or one of 0 or less) any registered provider. Throws
    // Utilities::CheckException when there is none.
    std::shared_ptr<ICallsDataProvider> getProvider(std::optional<OvTypes::ContactId> userId) const;

private:
    // Under the exclusive lock.
    bool isReadyForRun() const;
    void tryRunDataChannel();
    void runDataChannel();
    void stopDataChannel();

    void restartDataChannel();
    void restartRpcServer();
    void onDataNotification(const calls::sdk::DataNotification& notification);
    void onFailedNotification(std::int32_t error);
    void startRetryTimer();
    template <class T>
    void provideDataToSdk(const T& data);

    // ---- The service's requests ----
    void processNeedCallTokenRequest(const calls::sdk::NeedCallToken& request);
    void processNeedUsersInfoRequest(const calls::sdk::NeedUsersInfo& request);
    void processNeedCandidatesInfoRequest(const calls::sdk::NeedContactList& request);
    void processStoreSessionRequest(const calls::sdk::StoreSession& request);
    void processCreateCallLink(const calls::sdk::CreateCallLink& request);
    void processAddPartiesToCall(const calls::sdk::AddPartiesToCall& request);
    void notifyNetworkQualityChanged(const calls::sdk::NetworkQualityInfo& request);
    void processNeedOpenDialogWithContact(const std::string& contact);
    // The user of the call, asked on the calls thread; logs `notFoundText` when there is none.
    std::optional<OvTypes::ContactId> callUser(const std::string& callId, const char* notFoundText) const;

    Utilities::NotNullablePtr<std::shared_ptr<StaticConfig::IConstantsProvider>> m_constantsProvider;
    std::shared_ptr<calls::sdk::GrpcClientApi> m_grpcClient;
    std::weak_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<CallNotificationsStorage> m_callNotificationsStorage;
    Utilities::NotNullablePtr<std::shared_ptr<IUserIdProvider>> m_userIdProvider;
    std::shared_ptr<Utilities::Timers::ITimer> m_timer;
    // Consecutive failed notifications; notifications of the stream and of provisions may come on
    // different threads, so it has its own lock.
    std::mutex m_failureMutex;
    std::uint64_t m_failedNotificationCount = 0;
    const std::uint64_t m_failedNotificationLimit;
    std::unordered_map<OvTypes::ContactId, std::shared_ptr<ICallsDataProvider>> m_providers;
    ServiceState m_serviceState = ServiceState::Stopped;
    std::optional<std::uint64_t> m_dataChannelOperation;
    mutable std::shared_mutex m_mutex;
};

} // namespace Calls::Native
