#include "assembly.h"

#include <chrono>
#include <utility>

#include "call_controller.h"
#include "calls_manager_impl.h"
#include "calls_path.h"
#include "calls_thread_scheduler.h"
#include "configuration.h"
#include "constants_provider.h"
#include "calls/authorizer.h"
#include "calls/call_initiator.h"
#include "link/cert_generator.h"
#include "link/connection_config.h"
#include "link/logged_users.h"
#include "calls/rpc_data_provider.h"
#include "desktop/system_info.h"
#include "foundation/check_exception.h"
#include "foundation/scheduler.h"
#include "foundation/scheduler_based_timer.h"
#include "link/rpc_client.h"
#include "link/rpc_client_connector.h"
#include "link/rpc_server.h"
#include "link/service_events.h"
#include "link/service_states.h"
#include "link/state_switcher.h"
#include "sdk_params_provider.h"

namespace Calls::Native {
namespace {

using namespace std::chrono_literals;
using Utilities::Timers::ITimer;

PortRangeConfig servicePorts() { return PortRangeConfig{{61415, 51215, 58675}, 10}; }

} // namespace

std::optional<Logger::Severity> bridgedSeverity(calls::sdk::LogLevel level)
{
    switch (static_cast<int>(level)) {
    case 0:
        return Logger::Severity::Error;
    case 1:
        return Logger::Severity::Warning;
    case 2:
        return Logger::Severity::Info;
    case 3:
    case 4:
        return Logger::Severity::Trace;
    default:
        return std::nullopt;
    }
}

void installLogBridge()
{
    calls::sdk::setLogWriter([](calls::sdk::LogLevel level, const std::string& text) {
        const auto severity = bridgedSeverity(level);
        if (!severity || !Logger::needWriteSeverity(*severity)) {
            return;
        }
        Logger::writeMessage(*severity, "CallsSDK", text, "components/calls/native/src/calls_manager", __LINE__, "operator()");
    });
}

std::unique_ptr<ICallsManager> createCallsManager(std::filesystem::path settingsDirectory,
                                                  std::shared_ptr<AppSettings::IAppSettingsManager> appSettings,
                                                  std::unique_ptr<ICallsExecutableNameProvider> executableNameProvider,
                                                  std::shared_ptr<ICallsStatisticSender> statisticSender,
                                                  CallsServiceType serviceType)
{
    installLogBridge();
    if (!appSettings) {
        throw Utilities::CheckException("createCallsManager: appSettings is empty!");
    }
    if (!executableNameProvider) {
        throw Utilities::CheckException("CallsManager: binary name provider is empty!");
    }

    auto switchesWriter = appSettings->getSettingsWriter();
    auto switchesReader = appSettings->getSettingsReader();
    auto configuration = std::make_shared<Configuration>(std::move(switchesReader), std::move(switchesWriter));
    auto observerComposer = std::make_shared<ServiceStateObserverComposer>();
    auto portWriter = appSettings->getSettingsWriter();
    auto portReader = appSettings->getSettingsReader();
    auto config =
        std::make_shared<Config>(Utilities::getDeviceId(), servicePorts(), std::move(portReader), std::move(portWriter));
    auto stateController = Application::States::CreateStateController();
    auto certGeneratorFactory = std::make_shared<RpcCertGeneratorFactory>(configuration);
    auto programPath = callsSDKPath(executableNameProvider->getExecutableName());
    auto rpcServer = std::make_shared<RpcServer>(certGeneratorFactory, config, configuration, std::move(programPath),
                                                 std::move(settingsDirectory));
    // A service left over from an earlier run of the messenger goes before ours starts.
    rpcServer->killProcess(callsBinaryPath(executableNameProvider->getExecutableName()));

    auto rpcClient = std::make_shared<RpcClient>(std::make_unique<GrpcClientFactory>(certGeneratorFactory), config);
    auto scheduler = std::make_shared<Utilities::Scheduler>();
    auto timerFactory = std::make_shared<Utilities::Timers::SchedulerBasedTimerFactory>(scheduler);
    auto callsThread = std::make_shared<CallsThreadScheduler>();
    auto sdkParamsProvider = SdkParamsProvider::create(callsThread);
    auto loggedUsers = std::make_shared<LoggedUsers>();
    auto connector =
        RpcClientConnector::create(rpcClient, loggedUsers, stateController,
                                   timerFactory->createTimer(300ms, ITimer::WorkMode::SingleShot), sdkParamsProvider, 500ms);
    auto callNotificationsStorage = std::make_shared<CallNotificationsStorage>();
    auto callStateStorage = std::make_shared<CallStateStorage>();
    auto callInitiator =
        CallInitiator::create(callsThread, rpcClient, callStateStorage, callNotificationsStorage, stateController, timerFactory,
                              static_cast<StaticConfig::ServiceType>(serviceType));
    auto constants = std::make_shared<StaticConfig::ConstantsProvider>(static_cast<StaticConfig::ServiceType>(serviceType));
    auto dataProvider = RpcDataProvider::create(callsThread, constants, rpcClient, stateController, callNotificationsStorage,
                                                callInitiator, timerFactory->createTimer(300ms, ITimer::WorkMode::SingleShot));

    auto restartTimer = timerFactory->createTimer(5000ms, ITimer::WorkMode::SingleShot);
    auto states =
        makeServiceStates(stateController, rpcServer, rpcClient, connector, dataProvider, observerComposer, restartTimer, config);

    auto switcher = StateSwitcher::create(stateController, std::move(states), connector, std::move(statisticSender),
                                          std::make_shared<Utilities::Timers::SteadyTime>());
    auto service = std::make_unique<RpcService>(observerComposer, switcher);
    service->addObserver(dataProvider);
    auto callController = CallController::create(rpcClient, callsThread, rpcServer, constants);
    service->addObserver(callInitiator);
    // The call controller follows the process itself, not the whole service.
    rpcServer->addObserver(callController);
    auto authorizer = Authorizer::create(rpcClient, dataProvider);
    sdkParamsProvider->attachObserver(authorizer);

    return std::make_unique<CallsManager>(std::move(service), dataProvider, authorizer, callInitiator, callController,
                                          callStateStorage, rpcServer, sdkParamsProvider, configuration, callsThread,
                                          std::move(executableNameProvider));
}

} // namespace Calls::Native
