#include "link/state_switcher.h"

#include <algorithm>
#include <array>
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

std::shared_ptr<StateSwitcher> StateSwitcher::create(
    const std::shared_ptr<Application::States::IStateController>& controller, ServiceStates states,
    std::shared_ptr<IRpcClientConnector> connector, std::shared_ptr<ICallsStatisticSender> statisticSender,
    std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime)
{
    auto switcher = std::make_shared<StateSwitcher>(controller, std::move(states), std::move(connector),
                                                    std::move(statisticSender), std::move(steadyTime));
    controller->addObserver(switcher);
    return switcher;
}

StateSwitcher::StateSwitcher(std::shared_ptr<Application::States::IStateController> controller, ServiceStates states,
                             std::shared_ptr<IRpcClientConnector> connector,
                             std::shared_ptr<ICallsStatisticSender> statisticSender,
                             std::shared_ptr<Utilities::Timers::ISteadyTime> steadyTime)
    : m_stateController(std::move(controller))
    , m_states(std::move(states))
    , m_connector(std::move(connector))
    , m_statisticSender(std::move(statisticSender))
    , m_steadyTime(std::move(steadyTime))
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
    if (!m_statisticSender) {
        throw Utilities::CheckException("StateSwitcher: statisticSender is empty!");
    }
    if (!m_steadyTime) {
        throw Utilities::CheckException("StateSwitcher: steadyTime is empty!");
    }
    initStates();
}

StateSwitcher::~StateSwitcher()
{
    try {
        // A connection attempt in progress ends with the stopped result.
        m_connector->disconnect();
        stopSwitcher();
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
    post(E::RunService);
}

void StateSwitcher::stopSwitcher() { post(E::StopService); }

void StateSwitcher::post(EventId event) { m_stateController->processEvent(event); }

void StateSwitcher::onEnterState(StateId state, EventId event)
{
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "onEnterState", "onEnterState: state = {}, event = {}",
              stateName(state), eventName(event));
    switch (state) {
    case S::NotRunning:
        m_startReported = false;
        break;
    case S::RunRpcServer:
        m_startTime = m_steadyTime->get();
        post(event);
        break;
    case S::StopRpcServer:
        post(event == E::RestartRpcServer ? E::RunService : event);
        break;
    case S::RunRpcClient:
        post(event);
        break;
    case S::StopRpcClient:
        post(event == E::RestartRpcClient ? E::RunService : event);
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
        if (event == E::RestartService) {
            post(E::StopService);
        }
        break;
    default:
        post(event);
        break;
    }
}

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
    }
    return true;
}

void RpcService::addObserver(std::weak_ptr<IServiceStateObserver> observer) { m_observerComposer->attach(std::move(observer)); }

void RpcService::removeObserver(std::weak_ptr<IServiceStateObserver> observer)
{
    m_observerComposer->detach(std::move(observer));
}

} // namespace Calls::Native
