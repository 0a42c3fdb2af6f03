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
    // Waits until the machine rests in NotRunning; false when it did not within `timeout`.
    virtual bool waitStopped(std::chrono::milliseconds timeout) = 0;
};

// The longest a stop waits for the machine to come down; stopping the process alone may take 10 s.
inline constexpr std::chrono::milliseconds kServiceStopTimeout{20000};

// Links the steps of the service state machine: on every state entered it posts the next event, so
// that one RunService walks the machine up to Running and one StopService walks it down. It also
// reports how long the service took to come up, or that it failed to.
//
// It owns the states, so it lets them go only once the machine has come down: its destructor stops
// the machine and waits for NotRunning (bounded) before the states are released.
class StateSwitcher final : public IStateSwitcher {
public:
    static std::shared_ptr<StateSwitcher> create(const std::shared_ptr<Application::States::IStateController>& controller,
                                                 ServiceStates states, std::shared_ptr<IRpcClientConnector> connector,
                                                 std::shared_ptr<ICallsStatisticSender> statisticSender,
                                                 std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime);

    StateSwitcher(std::shared_ptr<Application::States::IStateController> controller, ServiceStates states,
                  std::shared_ptr<IRpcClientConnector> connector, std::shared_ptr<ICallsStatisticSender> statisticSender,
                  std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime);
    ~StateSwitcher() override;

    StateSwitcher(const StateSwitcher&) = delete;
    StateSwitcher& operator=(const StateSwitcher&) = delete;

    void startSwitcher() override;
    // Once a stop is asked for, the machine is led down to NotRunning and kept there until the
    // next start; asking again meanwhile changes nothing.
    void stopSwitcher() override;
    bool waitStopped(std::chrono::milliseconds timeout) override;

private:
    class Steps;

    void initStates();

    std::shared_ptr<Application::States::IStateController> m_stateController;
    ServiceStates m_states;
    std::shared_ptr<IRpcClientConnector> m_connector;
    // The observer of the controller that posts the follow-up events; apart from the switcher, so
    // that it still leads the machine while the switcher's destructor waits for it.
    std::shared_ptr<Steps> m_steps;
};

// The whole service state machine as one service: start posts RunService; stop posts StopService
// and returns once the machine has come down (or after kServiceStopTimeout).
class RpcService final : public IService {
public:
    RpcService(std::shared_ptr<ServiceStateObserverComposer> observerComposer, std::shared_ptr<IStateSwitcher> stateSwitcher);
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
