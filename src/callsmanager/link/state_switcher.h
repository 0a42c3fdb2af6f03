#pragma once

#include <chrono>
#include <memory>
#include <unordered_map>

#include "callsmanager/host.h"
#include "link/rpc_client_connector.h"
#include "link/service_events.h"
#include "link/service_state.h"
#include "states/state_controller.h"

namespace Utilities::Timers {

// The steady clock behind an interface, so that durations can be measured against a test clock.
class ISteadyTime {
public:
    virtual ~ISteadyTime() = default;
    virtual std::chrono::steady_clock::time_point get() const = 0;
};

class SteadyTime final : public ISteadyTime {
public:
    std::chrono::steady_clock::time_point get() const override { return std::chrono::steady_clock::now(); }
};

} // namespace Utilities::Timers

namespace Calls::Native {

class IStateSwitcher {
public:
    virtual ~IStateSwitcher() = default;
    virtual void startSwitcher() = 0;
    virtual void stopSwitcher() = 0;
};

// Links the steps of the service state machine: on every state entered it posts the next event, so
// that one RunService walks the machine up to Running and one StopService walks it down. It also
// reports how long the service took to come up, or that it failed to.
class StateSwitcher final : public IStateSwitcher, public Application::States::IStateObserver {
public:
    static std::shared_ptr<StateSwitcher> create(const std::shared_ptr<Application::States::IStateController>& controller,
                                                 ServiceStates states, std::shared_ptr<IRpcClientConnector> connector,
                                                 std::shared_ptr<ICallsStatisticSender> statisticSender,
                                                 std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime);

    StateSwitcher(std::shared_ptr<Application::States::IStateController> controller, ServiceStates states,
                  std::shared_ptr<IRpcClientConnector> connector, std::shared_ptr<ICallsStatisticSender> statisticSender,
                  std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime);
    ~StateSwitcher() override;

    void startSwitcher() override;
    void stopSwitcher() override;
    void onEnterState(Application::States::StateId state, Application::States::EventId event) override;
    void onLeaveState(Application::States::StateId state) override {}

private:
    void initStates();
    void post(Application::States::EventId event);

    std::shared_ptr<Application::States::IStateController> m_stateController;
    ServiceStates m_states;
    std::shared_ptr<IRpcClientConnector> m_connector;
    std::shared_ptr<ICallsStatisticSender> m_statisticSender;
    std::shared_ptr<Utilities::Timers::ISteadyTime> m_steadyTime;
    bool m_startReported = false;
    bool m_failureReported = false;
    std::chrono::steady_clock::time_point m_startTime{};
};

// The whole service state machine as one service: start and stop post RunService and StopService.
class RpcService final : public IService {
public:
    RpcService(std::shared_ptr<ServiceStateObserverComposer> observerComposer,
               std::shared_ptr<IStateSwitcher> stateSwitcher);
    ~RpcService() override;

    bool start() override;
    bool stop() override;
    void addObserver(std::weak_ptr<IServiceStateObserver> observer) override;
    void removeObserver(std::weak_ptr<IServiceStateObserver> observer) override;

private:
    std::shared_ptr<ServiceStateObserverComposer> m_observerComposer;
    std::shared_ptr<IStateSwitcher> m_stateSwitcher;
    bool m_started = false;
};

} // namespace Calls::Native
