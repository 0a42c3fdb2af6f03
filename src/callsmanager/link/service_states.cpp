#include "link/service_states.h"

#include <utility>

#include "foundation/check_exception.h"
#include "link/service_events.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kServerSource = "components/calls/native/src/rpc/rpc_server_states";
constexpr const char* kClientSource = "components/calls/native/src/rpc/rpc_client_states";

void post(const std::weak_ptr<Application::States::IStateController>& weak, Application::States::EventId event)
{
    if (const auto controller = weak.lock()) {
        controller->processEvent(event);
    }
}

// Neither enters nor leaves anything: the machine rests here.
class NotRunningState final : public Application::States::BaseState {
public:
    NotRunningState()
        : BaseState(ServiceStateId::NotRunning, "NotRunning")
    {
    }
};

} // namespace

std::shared_ptr<RunRpcServerState> RunRpcServerState::create(const std::shared_ptr<IService>& service,
                                                             std::weak_ptr<Application::States::IStateController> controller,
                                                             ProcessStopFlag stoppedByMachine)
{
    auto state = std::make_shared<RunRpcServerState>(service, std::move(controller), std::move(stoppedByMachine));
    service->addObserver(state);
    return state;
}

RunRpcServerState::RunRpcServerState(std::shared_ptr<IService> service,
                                     std::weak_ptr<Application::States::IStateController> controller,
                                     ProcessStopFlag stoppedByMachine)
    : BaseState(ServiceStateId::RunRpcServer, "RunRpcServer")
    , m_service(std::move(service))
    , m_stateController(std::move(controller))
    , m_stoppedByMachine(std::move(stoppedByMachine))
{
    if (!m_service) {
        throw Utilities::CheckException("RunRpcServerState: rpcServer is empty");
    }
    if (m_stateController.expired()) {
        throw Utilities::CheckException("RunRpcServerState: stateController is empty");
    }
}

void RunRpcServerState::onEnter()
{
    m_stoppedByMachine->store(false);
    bool started = false;
    try {
        started = m_service->start();
    } catch (...) {
        // A start that throws failed like one that returned false: left alone, nothing would try again.
        CALLS_LOG(Logger::Severity::Error, "RunRpcServerState", kServerSource, "onEnter", "RpcServer start failed: {}",
                  Utilities::GetCurrentExceptionInfo());
    }
    if (started) {
        return;
    }
    m_stoppedByMachine->store(true);
    m_service->stop();
    CALLS_LOG(Logger::Severity::Error, "RunRpcServerState", kServerSource, "onEnter",
              "Rpc Server not running! restarting RpcService!");
    goToRestartingState();
    throw Utilities::CheckException("abort processing of current event! RpcServer failed to start!");
}

void RunRpcServerState::onServerStateChanged(ServiceState state)
{
    if (state == ServiceState::Stopped && !m_stoppedByMachine->load()) {
        restartRpcServer();
    }
}

void RunRpcServerState::restartRpcServer() { post(m_stateController, ServiceEvent::RestartRpcServer); }

void RunRpcServerState::goToRestartingState() { post(m_stateController, ServiceEvent::RestartService); }

StopRpcServerState::StopRpcServerState(std::shared_ptr<IService> service, ProcessStopFlag stoppedByMachine)
    : BaseState(ServiceStateId::StopRpcServer, "StopRpcServer")
    , m_service(std::move(service))
    , m_stoppedByMachine(std::move(stoppedByMachine))
{
    if (!m_service) {
        throw Utilities::CheckException("StopRpcServerState: rpcServer is empty");
    }
}

void StopRpcServerState::onEnter()
{
    // Raised first: the process reports its end before stop() returns.
    m_stoppedByMachine->store(true);
    m_service->stop();
}

RunRpcClientState::RunRpcClientState(std::shared_ptr<calls::sdk::GrpcClientControl> client,
                                     std::weak_ptr<Application::States::IStateController> controller,
                                     std::shared_ptr<IRpcClientConnector> connector, std::chrono::milliseconds subscribeTimeout)
    : BaseState(ServiceStateId::RunRpcClient, "RunRpcClientState")
    , m_client(std::move(client))
    , m_stateController(std::move(controller))
    , m_connector(std::move(connector))
    , m_subscribeTimeout(subscribeTimeout)
{
    if (!m_client) {
        throw Utilities::CheckException("RunRpcClientState: grpcClientControl is empty!");
    }
    if (m_stateController.expired()) {
        throw Utilities::CheckException("RunRpcClientState: stateController is empty!");
    }
    if (!m_connector) {
        throw Utilities::CheckException("RunRpcClientState: rpcClientConnector is empty!");
    }
}

RunRpcClientState::~RunRpcClientState()
{
    try {
        m_client->stop();
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "RunRpcClientState", kClientSource, "~RunRpcClientState", "{}",
                  Utilities::GetCurrentExceptionInfo());
    }
}

void RunRpcClientState::onEnter()
{
    Outcome outcome = Outcome::Restart;
    try {
        outcome = connect();
    } catch (...) {
        // Whatever stops the client from coming up ends like a failed connection.
        CALLS_LOG(Logger::Severity::Error, "RunRpcClientState", kClientSource, "onEnter", "RPC client failed: {}",
                  Utilities::GetCurrentExceptionInfo());
    }
    if (outcome == Outcome::Done) {
        return;
    }
    restartRpcService();
    abortEventProcessingAndStopClient();
}

RunRpcClientState::Outcome RunRpcClientState::connect()
{
    m_client->start();
    for (int attempt = 1;; ++attempt) {
        const auto result = m_connector->connectToServer(kConnectTimeout);
        if (result == ConnectionResult::Success) {
            break;
        }
        if (result == ConnectionResult::Stopped) {
            CALLS_LOG(Logger::Severity::Info, "RunRpcClientState", kClientSource, "onEnter", "RpcClientConnector stopped!");
            return Outcome::Done;
        }
        if (result != ConnectionResult::Failure) {
            throw Utilities::CheckException("RpcClientConnector: unsupported state!");
        }
        m_client->stop();
        m_client->start();
        if (attempt == kConnectAttempts) {
            return Outcome::Restart;
        }
    }
    // A service that answers but gives no usable status is started anew: restarting the client alone
    // would find no transition from the state the machine stays in.
    return m_connector->subscribeToStatus(m_subscribeTimeout) == ConnectionResult::Success ? Outcome::Done : Outcome::Restart;
}

void RunRpcClientState::restartRpcService() { post(m_stateController, ServiceEvent::RestartService); }

void RunRpcClientState::abortEventProcessingAndStopClient()
{
    m_client->stop();
    throw Utilities::CheckException("abort processing of current event!");
}

StopRpcClientState::StopRpcClientState(std::shared_ptr<calls::sdk::GrpcClientControl> client,
                                       std::shared_ptr<IRpcClientConnector> connector, std::shared_ptr<IDataChannel> dataProvider)
    : BaseState(ServiceStateId::StopRpcClient, "StopRpcClientState")
    , m_client(std::move(client))
    , m_connector(std::move(connector))
    , m_dataProvider(std::move(dataProvider))
{
    if (!m_client) {
        throw Utilities::CheckException("StopRpcClientState: rpcClient is empty!");
    }
    if (!m_connector) {
        throw Utilities::CheckException("StopRpcClientState: rpcClientConnector is empty!");
    }
    if (!m_dataProvider) {
        throw Utilities::CheckException("StopRpcClientState: rpcDataProvider is empty!");
    }
}

void StopRpcClientState::onEnter()
{
    m_connector->disconnect();
    m_dataProvider->stopProvider();
    m_client->stop();
}

RunningState::RunningState(std::shared_ptr<ServiceStateObserverComposer> composer)
    : BaseState(ServiceStateId::Running, "Running")
    , m_composer(std::move(composer))
{
    if (!m_composer) {
        throw Utilities::CheckException("RunningState: observerComposer is empty!");
    }
}

void RunningState::onEnter() { m_composer->onServerStateChanged(ServiceState::Running); }

void RunningState::onExit() { m_composer->onServerStateChanged(ServiceState::Stopped); }

RestartingState::RestartingState(std::shared_ptr<Application::States::IStateController> controller,
                                 std::shared_ptr<Utilities::Timers::ITimer> timer, std::shared_ptr<IConfig> config)
    : BaseState(ServiceStateId::Restarting, "Restarting")
    , m_stateController(std::move(controller))
    , m_timer(std::move(timer))
    , m_config(std::move(config))
{
    if (!m_stateController) {
        throw Utilities::CheckException("RestartingState: stateController is empty!");
    }
    if (!m_timer) {
        throw Utilities::CheckException("RestartingState: timer is empty!");
    }
    if (!m_config) {
        throw Utilities::CheckException("RestartingState: config is empty!");
    }
}

void RestartingState::onEnter()
{
    m_timer->stop();
    m_config->switchToNextPort();
    m_timer->start([weak = std::weak_ptr(m_stateController)] { post(weak, ServiceEvent::RunService); });
}

ServiceStates
makeServiceStates(const std::shared_ptr<Application::States::IStateController>& controller,
                  const std::shared_ptr<IService>& process, const std::shared_ptr<calls::sdk::GrpcClientControl>& client,
                  const std::shared_ptr<IRpcClientConnector>& connector, const std::shared_ptr<IDataChannel>& dataProvider,
                  const std::shared_ptr<ServiceStateObserverComposer>& composer,
                  const std::shared_ptr<Utilities::Timers::ITimer>& restartTimer, const std::shared_ptr<IConfig>& config)
{
    constexpr std::chrono::milliseconds kSubscribeTimeout{30000};
    const auto stoppedByMachine = std::make_shared<std::atomic<bool>>(false);
    ServiceStates states;
    states.emplace(ServiceStateId::Restarting, std::make_shared<RestartingState>(controller, restartTimer, config));
    states.emplace(ServiceStateId::NotRunning, std::make_shared<NotRunningState>());
    states.emplace(ServiceStateId::RunRpcServer, RunRpcServerState::create(process, controller, stoppedByMachine));
    states.emplace(ServiceStateId::StopRpcServer, std::make_shared<StopRpcServerState>(process, stoppedByMachine));
    states.emplace(ServiceStateId::RunRpcClient,
                   std::make_shared<RunRpcClientState>(client, controller, connector, kSubscribeTimeout));
    states.emplace(ServiceStateId::StopRpcClient, std::make_shared<StopRpcClientState>(client, connector, dataProvider));
    states.emplace(ServiceStateId::Running, std::make_shared<RunningState>(composer));
    return states;
}

} // namespace Calls::Native
