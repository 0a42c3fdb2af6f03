#pragma once

#include <memory>
#include <mutex>

#include "callsmanager/calls_manager.h"
#include "calls_thread_producer.h"
#include "calls/call_initiator.h"
#include "calls/rpc_data_provider.h"
#include "link/service_state.h"
#include "sdk_params_provider.h"

namespace Calls::Native {

// What the messenger holds for the life of its calls feature: the top of the object graph.
class CallsManager final : public ICallsManager, public CallsThreadProducerMixin<CallsManager> {
public:
    CallsManager(std::unique_ptr<IService> service, std::shared_ptr<IRpcDataProvider> dataProvider,
                 std::shared_ptr<IAuthorizer> authorizer, std::shared_ptr<ICallInitiator> callInitiator,
                 std::shared_ptr<ICallController> callController, std::shared_ptr<CallStateStorage> callStateStorage,
                 std::weak_ptr<IProcess> serviceProcess, std::shared_ptr<ISdkParamsProvider> sdkParamsProvider,
                 std::shared_ptr<IConfiguration> configuration, std::shared_ptr<ICallsThreadScheduler> scheduler,
                 std::unique_ptr<ICallsExecutableNameProvider> nameProvider);

    void stop() override;

    std::shared_ptr<ICallInitiator> getCallInitiator() const override { return m_callInitiator; }
    std::shared_ptr<ICallController> getCallController() const override { return m_callController; }
    std::shared_ptr<IAuthorizer> getCallsAuthorizer() const override { return m_authorizer; }
    std::shared_ptr<IConfiguration> getCallsConfiguration() const override { return m_configuration; }
    std::shared_ptr<ICallsThreadScheduler> getScheduler() const override { return scheduler(); }

    ObserverId attachIncomingCallObserver(OvTypes::ContactId user, std::weak_ptr<IIncomingCallObserver> observer) override;
    ObserverId attachCallStateObserver(OvTypes::ContactId user, std::weak_ptr<ICallStateObserver> observer) override;
    ObserverId attachCallNotificationsObserver(OvTypes::ContactId user,
                                               std::weak_ptr<ICallNotificationsObserver> observer) override;
    void attachSdkParamsObserver(std::weak_ptr<ISdkParamsObserver> observer) override;
    void detachIncomingCallObserver(ObserverId id) override {}
    void detachCallStateObserver(ObserverId id) override;
    void detachCallNotificationsObserver(ObserverId id) override;
    void detachSdkParamsObserver(std::weak_ptr<ISdkParamsObserver> observer) override;

    void addDataProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider) override;
    void removeDataProvider(OvTypes::ContactId user) override;

    static constexpr std::chrono::milliseconds kEndCallsTimeout{30000};

private:
    ObserverId nextId();

    std::shared_ptr<IService> m_service;
    std::shared_ptr<IRpcDataProvider> m_dataProvider;
    std::shared_ptr<IAuthorizer> m_authorizer;
    std::shared_ptr<ICallInitiator> m_callInitiator;
    std::shared_ptr<ICallController> m_callController;
    std::shared_ptr<CallStateStorage> m_callStateStorage;
    std::weak_ptr<IProcess> m_serviceProcess;
    std::shared_ptr<ISdkParamsProvider> m_sdkParamsProvider;
    std::mutex m_idMutex;
    ObserverId m_lastId = 0;
    std::shared_ptr<IConfiguration> m_configuration;
    std::unique_ptr<ICallsExecutableNameProvider> m_nameProvider;
};

} // namespace Calls::Native
