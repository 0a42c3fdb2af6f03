#include "link/state_switcher.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/check_exception.h"
#include "link/service_events.h"
#include "log.h"

namespace Calls::Native {
namespace {

using Application::States::EventId;
using Application::States::StateId;
namespace S = ServiceStateId;
namespace E = ServiceEvent;

constexpr const char* kSource = "components/calls/native/src/rpc/state_switcher";
constexpr const char* kCategory = "StateSwitcher";

struct Transition {
    StateId from;
    EventId event;
    StateId to;
};

// The whole machine, in the order the transitions are added.
constexpr std::array<Transition, 19> kTransitions{{
    {S::NotRunning, E::RunService, S::RunRpcServer},
    {S::RunRpcServer, E::RunService, S::RunRpcClient},
    {S::RunRpcClient, E::RunService, S::Running},
    {S::Restarting, E::RunService, S::NotRunning},
    {S::StopRpcServer, E::RunService, S::RunRpcServer},
    {S::StopRpcClient, E::RunService, S::RunRpcClient},
    {S::Running, E::StopService, S::StopRpcClient},
    {S::StopRpcClient, E::StopService, S::StopRpcServer},
    {S::StopRpcServer, E::StopService, S::NotRunning},
    {S::Restarting, E::StopService, S::NotRunning},
    {S::Running, E::RestartRpcClient, S::StopRpcClient},
    {S::RunRpcServer, E::RestartRpcServer, S::StopRpcServer},
    {S::StopRpcClient, E::RestartRpcServer, S::StopRpcServer},
    {S::Running, E::RestartRpcServer, S::StopRpcClient},
    {S::Running, E::RestartService, S::StopRpcClient},
    {S::RunRpcServer, E::RestartService, S::StopRpcServer},
    {S::StopRpcClient, E::RestartService, S::StopRpcServer},
    {S::StopRpcServer, E::RestartService, S::Restarting},
    {S::NotRunning, E::RestartService, S::Restarting},
}};

} // namespace

class StateSwitcher::Steps final : public Application::States::IStateObserver {
public:
    Steps(std::shared_ptr<Application::States::IStateController> controller,
          std::shared_ptr<ICallsStatisticSender> statisticSender, std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime)
        : m_stateController(std::move(controller))
        , m_statisticSender(std::move(statisticSender))
        , m_steadyTime(std::move(steadyTime))
    {
    }

    void start()
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_startPending = true;
        post(E::RunService);
    }

    enum class Stop {
        // Asked for already.
        Repeated,
        // StopService is posted.
        FromRunning,
        // The walk under way is led down at its next state.
        OnTheWay,
    };

    Stop stop()
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return Stop::Repeated;
        }
        m_stopping = true;
        // Only Running waits for a stop: anywhere else a StopService would be dropped, or taken
        // besides the one that the walk posts and then dropped at its end.
        if (m_position == S::Running) {
            post(E::StopService);
            return Stop::FromRunning;
        }
        return Stop::OnTheWay;
    }

    bool waitStopped(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (m_queueThread == std::this_thread::get_id()) {
            // The machine cannot move while its own queue waits.
            return m_position == S::NotRunning && !m_startPending;
        }
        return m_changed.wait_for(lock, timeout, [&] { return m_position == S::NotRunning && !m_startPending; });
    }

    void onEnterState(StateId state, EventId event) override
    {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "onEnterState", "onEnterState: state = {}, event = {}",
                  stateName(state), eventName(event));
        report(state);
        {
            std::lock_guard lock(m_mutex);
            m_position = state;
            m_queueThread = std::this_thread::get_id();
            if (event != E::InitEvent) {
                m_startPending = false;
            }
            if (const auto next = m_stopping ? downward(state) : followUp(state, event)) {
                post(*next);
            }
        }
        m_changed.notify_all();
    }

    void onLeaveState(StateId) override {}

private:
    // The next event of a walk that nobody asked to stop.
    static std::optional<EventId> followUp(StateId state, EventId event)
    {
        switch (state) {
        case S::NotRunning:
        case S::Running:
            return std::nullopt;
        case S::RunRpcServer:
        case S::RunRpcClient:
            return event;
        case S::StopRpcServer:
            return event == E::RestartRpcServer ? E::RunService : event;
        case S::StopRpcClient:
            return event == E::RestartRpcClient ? E::RunService : event;
        case S::Restarting:
            return event == E::RestartService ? std::optional(E::StopService) : std::nullopt;
        default:
            return event;
        }
    }

    // After a stop whatever the machine was doing ends in NotRunning, without passing Restarting,
    // whose timer would start the service again.
    static std::optional<EventId> downward(StateId state)
    {
        switch (state) {
        case S::NotRunning:
            return std::nullopt;
        case S::RunRpcServer:
            // The shortest way to StopRpcServer.
            return E::RestartRpcServer;
        case S::RunRpcClient:
            // Its only way on; Running then leads down.
            return E::RunService;
        default:
            return E::StopService;
        }
    }

    // The start statistic; only the queue's thread gets here.
    void report(StateId state)
    {
        switch (state) {
        case S::NotRunning:
            m_startReported = false;
            break;
        case S::RunRpcServer:
            m_startTime = m_steadyTime->get();
            break;
        case S::Running:
            if (!m_startReported) {
                const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_steadyTime->get() - m_startTime);
                m_statisticSender->sendServiceStartStatistic(elapsed.count(), false);
                m_startReported = true;
                m_failureReported = false;
            }
            break;
        case S::Restarting:
            if (m_startReported) {
                m_startReported = false;
            } else if (!m_failureReported) {
                m_statisticSender->sendServiceStartStatistic(0, true);
                m_failureReported = true;
            }
            break;
        default:
            break;
        }
    }

    void post(EventId event) { m_stateController->processEvent(event); }

    std::shared_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<ICallsStatisticSender> m_statisticSender;
    std::shared_ptr<Utilities::Timers::ISteadyTime> m_steadyTime;
    bool m_startReported = false;
    bool m_failureReported = false;
    std::chrono::steady_clock::time_point m_startTime{};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The state entered last; the controller starts in NotRunning.
    StateId m_position = S::NotRunning;
    // Asked to stop and not started again since.
    bool m_stopping = false;
    // The RunService of a start has not led anywhere yet.
    bool m_startPending = false;
    std::thread::id m_queueThread;
};

std::shared_ptr<StateSwitcher> StateSwitcher::create(const std::shared_ptr<Application::States::IStateController>& controller,
                                                     ServiceStates states, std::shared_ptr<IRpcClientConnector> connector,
                                                     std::shared_ptr<ICallsStatisticSender> statisticSender,
                                                     std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime)
{
    auto switcher = std::make_shared<StateSwitcher>(controller, std::move(states), std::move(connector),
                                                    std::move(statisticSender), std::move(steadyTime));
    controller->addObserver(switcher->m_steps);
    return switcher;
}

StateSwitcher::StateSwitcher(std::shared_ptr<Application::States::IStateController> controller, ServiceStates states,
                             std::shared_ptr<IRpcClientConnector> connector,
                             std::shared_ptr<ICallsStatisticSender> statisticSender,
                             std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime)
    : m_stateController(std::move(controller))
    , m_states(std::move(states))
    , m_connector(std::move(connector))
{
    if (!m_stateController) {
        throw Utilities::CheckException("StateSwitcher: stateController is empty!");
    }
    if (m_states.empty()) {
        throw Utilities::CheckException("StateSwitcher: states is empty!");
    }
    if (!m_connector) {
        throw Utilities::CheckException("StateSwitcher: rpcClientConnector is empty!");
    }
    if (!statisticSender) {
        throw Utilities::CheckException("StateSwitcher: statisticSender is empty!");
    }
    if (!steadyTime) {
        throw Utilities::CheckException("StateSwitcher: steadyTime is empty!");
    }
    m_steps = std::make_shared<Steps>(m_stateController, std::move(statisticSender), std::move(steadyTime));
    initStates();
}

StateSwitcher::~StateSwitcher()
{
    try {
        // A connection attempt in progress ends with the stopped result.
        m_connector->disconnect();
        m_steps->stop();
        // The states go with the switcher: the events of the stop must have been taken first.
        if (!m_steps->waitStopped(kServiceStopTimeout)) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "~StateSwitcher",
                      "the service state machine did not come to rest before it was released");
        }
        m_stateController->removeObserver(m_steps);
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "StateSwitcher::~StateSwitcher", kSource, "~StateSwitcher", "{}",
                  Utilities::GetCurrentExceptionInfo());
    }
}

void StateSwitcher::initStates()
{
    std::vector<StateId> ids;
    for (const auto& [id, state] : m_states) {
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    const std::vector<StateId> expected{S::NotRunning,    S::RunRpcServer, S::StopRpcServer, S::RunRpcClient,
                                        S::StopRpcClient, S::Running,      S::Restarting};
    if (ids != expected) {
        throw Utilities::CheckException("StateSwitcher: not all states declared or wrong order");
    }
    for (const auto& [id, state] : m_states) {
        if (!state) {
            throw Utilities::CheckException("StateSwitcher: state is empty!");
        }
    }
    for (const auto& transition : kTransitions) {
        m_states.at(transition.from)->addTransition(transition.event, m_states.at(transition.to));
    }
    m_stateController->setInitialState(m_states.at(S::NotRunning));
    m_stateController->start();
}

void StateSwitcher::startSwitcher()
{
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "startSwitcher", "startSwitcher");
    m_steps->start();
}

void StateSwitcher::stopSwitcher()
{
    if (m_steps->stop() == Steps::Stop::OnTheWay) {
        // A connection attempt in progress would hold the way down for up to half a minute.
        m_connector->disconnect();
    }
}

bool StateSwitcher::waitStopped(std::chrono::milliseconds timeout) { return m_steps->waitStopped(timeout); }

RpcService::RpcService(std::shared_ptr<ServiceStateObserverComposer> observerComposer,
                       std::shared_ptr<IStateSwitcher> stateSwitcher)
    : m_observerComposer(std::move(observerComposer))
    , m_stateSwitcher(std::move(stateSwitcher))
{
    if (!m_observerComposer) {
        throw Utilities::CheckException("RpcService: observerComposer is empty!");
    }
    if (!m_stateSwitcher) {
        throw Utilities::CheckException("RpcService: stateSwitcher is empty!");
    }
}

RpcService::~RpcService()
{
    try {
        stop();
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "RpcService::~RpcService", "components/calls/native/src/rpc/rpc_service",
                  "~RpcService", "{}", Utilities::GetCurrentExceptionInfo());
    }
}

bool RpcService::start()
{
    if (!m_started) {
        m_stateSwitcher->startSwitcher();
        m_started = true;
    }
    return true;
}

bool RpcService::stop()
{
    if (m_started) {
        m_stateSwitcher->stopSwitcher();
        m_started = false;
        // What the caller does next (killing the program by path, releasing the machine) must not
        // race the stop: the end of a process the machine did not stop itself asks for a restart.
        if (!m_stateSwitcher->waitStopped(kServiceStopTimeout)) {
            CALLS_LOG(Logger::Severity::Error, "RpcService", "components/calls/native/src/rpc/rpc_service", "stop",
                      "the service did not stop in time");
        }
    }
    return true;
}

void RpcService::addObserver(std::weak_ptr<IServiceStateObserver> observer) { m_observerComposer->attach(std::move(observer)); }

void RpcService::removeObserver(std::weak_ptr<IServiceStateObserver> observer)
{
    m_observerComposer->detach(std::move(observer));
}

} // namespace Calls::Native
