#pragma once

// The entry and exit actions of the service state machine. A state that finds the service unusable
// posts a restart event itself and then aborts the event being processed by throwing, so that the
// machine stays where it was and the restart is processed next.

#include <atomic>
#include <chrono>
#include <memory>

#include "link/connection_config.h"
#include "foundation/timers.h"
#include "link/rpc_client_connector.h"
#include "link/service_events.h"
#include "link/service_state.h"
#include "rpc/client.h"
#include "states/base_state.h"

namespace Calls::Native {

// Raised while the machine itself has the service process stopped, shared by the states that start
// and stop it: the end of the process that such a stop causes is no failure to recover from.
using ProcessStopFlag = std::shared_ptr<std::atomic<bool>>;

// Starts the service process; asks for a server restart whenever the process stops unless the
// machine stopped it.
class RunRpcServerState final : public Application::States::BaseState,
                                public IServiceStateObserver,
                                public std::enable_shared_from_this<RunRpcServerState> {
public:
    static std::shared_ptr<RunRpcServerState>
    create(const std::shared_ptr<IService>& service, std::weak_ptr<Application::States::IStateController> controller,
           ProcessStopFlag stoppedByMachine = std::make_shared<std::atomic<bool>>(false));

    RunRpcServerState(std::shared_ptr<IService> service, std::weak_ptr<Application::States::IStateController> controller,
                      ProcessStopFlag stoppedByMachine = std::make_shared<std::atomic<bool>>(false));

    void onEnter() override;
    void onServerStateChanged(ServiceState state) override;

private:
    void restartRpcServer();
    void goToRestartingState();

    std::shared_ptr<IService> m_service;
    std::weak_ptr<Application::States::IStateController> m_stateController;
    ProcessStopFlag m_stoppedByMachine;
};

class StopRpcServerState final : public Application::States::BaseState {
public:
    explicit StopRpcServerState(std::shared_ptr<IService> service,
                                ProcessStopFlag stoppedByMachine = std::make_shared<std::atomic<bool>>(false));

    void onEnter() override;

private:
    std::shared_ptr<IService> m_service;
    ProcessStopFlag m_stoppedByMachine;
};

// Starts the RPC client, connects it and subscribes to the service status.
class RunRpcClientState final : public Application::States::BaseState {
public:
    static constexpr int kConnectAttempts = 5;
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};

    RunRpcClientState(std::shared_ptr<calls::sdk::GrpcClientControl> client,
                      std::weak_ptr<Application::States::IStateController> controller,
                      std::shared_ptr<IRpcClientConnector> connector, std::chrono::milliseconds subscribeTimeout);
    ~RunRpcClientState() override;

    void onEnter() override;

private:
    enum class Outcome { Done, Restart };
    Outcome connect();
    void restartRpcService();
    [[noreturn]] void abortEventProcessingAndStopClient();

    std::shared_ptr<calls::sdk::GrpcClientControl> m_client;
    std::weak_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<IRpcClientConnector> m_connector;
    std::chrono::milliseconds m_subscribeTimeout;
};

class StopRpcClientState final : public Application::States::BaseState {
public:
    StopRpcClientState(std::shared_ptr<calls::sdk::GrpcClientControl> client, std::shared_ptr<IRpcClientConnector> connector,
                       std::shared_ptr<IDataChannel> dataProvider);

    void onEnter() override;

private:
    std::shared_ptr<calls::sdk::GrpcClientControl> m_client;
    std::shared_ptr<IRpcClientConnector> m_connector;
    std::shared_ptr<IDataChannel> m_dataProvider;
};

// Tells the service state observers that the service is usable, and when it no longer is.
class RunningState final : public Application::States::BaseState {
public:
    explicit RunningState(std::shared_ptr<ServiceStateObserverComposer> composer);

    void onEnter() override;
    void onExit() override;

private:
    std::shared_ptr<ServiceStateObserverComposer> m_composer;
};

// Moves to the next port and starts the service again after the restart timer.
class RestartingState final : public Application::States::BaseState {
public:
    RestartingState(std::shared_ptr<Application::States::IStateController> controller,
                    std::shared_ptr<Utilities::Timers::ITimer> timer, std::shared_ptr<IConfig> config);

    void onEnter() override;

private:
    std::shared_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<Utilities::Timers::ITimer> m_timer;
    std::shared_ptr<IConfig> m_config;
};

// The seven states of the service state machine, built in the order the machine is assembled.
ServiceStates
makeServiceStates(const std::shared_ptr<Application::States::IStateController>& controller,
                  const std::shared_ptr<IService>& process, const std::shared_ptr<calls::sdk::GrpcClientControl>& client,
                  const std::shared_ptr<IRpcClientConnector>& connector, const std::shared_ptr<IDataChannel>& dataProvider,
                  const std::shared_ptr<ServiceStateObserverComposer>& composer,
                  const std::shared_ptr<Utilities::Timers::ITimer>& restartTimer, const std::shared_ptr<IConfig>& config);

} // namespace Calls::Native
