#include <QApplication>
#include <QDebug>
#include <QDir>

#include <chrono>

#include <QQmlEngine>

#include "account/account_manager_adapter.h"
#include "app/application.h"
#include "calls/call_manager_impl.h"
#include "calls/model_provider.h"
#include "calls/windows/window_manager_impl.h"
#include "calls/windows/window_provider.h"
#include "contracts/contracts_factory_impl.h"
#include "core/exec/execution_context.h"
#include "core/exec/task_executor.h"
#include "core/exec/task_queue.h"
#include "controller/audio_backend.h"
#include "controller/calls_sdk_adapter.h"
#include "controller/library_logging.h"
#include "controller/service_components.h"
#include "diagnostics/diagnostics_support.h"
#include "ipc/ipc_server_adapter_impl.h"
#include "sdk/account/account_settings.h"
#include "settings/path_manager.h"
#include "utils/crash_handler.h"
#include "utils/ipc_ssl.h"
#include "utils/locale.h"
#include "utils/logging.h"

namespace Controllers {

namespace {

class ProductionComponents final : public IServiceComponents {
    foundation::execution::ExecutionContextManagerSPtr m_executionContextManager;

public:
    std::unique_ptr<QApplication> createApplication(int& argc, char** argv) override
    {
        return std::make_unique<Zired::Application>(argc, argv);
    }

    std::shared_ptr<spdlog::sinks::sink> crashReportingLogSink() override { return Utils::CrashHandler::instance().logSink(); }

    void setUpLogging(const DesktopAppModels::PathManager& paths,
                      std::shared_ptr<spdlog::sinks::sink> crashReportingSink) override
    {
        const QDir folder(paths.getLogsFolder());
        if (crashReportingSink) {
            Utils::initLogger(folder, crashReportingSink);
            handLoggingToLibraries(Utils::getLogSinks(folder, crashReportingSink), readLibraryLogLevels());
        } else {
            Utils::initLogger(folder);
            handLoggingToLibraries(Utils::getLogSinks(folder), readLibraryLogLevels());
        }
    }

    void setUpCrashReporting(const DesktopAppModels::PathManager& paths) override
    {
        Utils::CrashHandler& handler = Utils::CrashHandler::instance();
        Utils::initCrashHandler(handler, paths);
        handler.setProcessName("rudiv-erivoru");
    }

    void setCrashReportingUserId(const std::string& userId) override
    {
        Utils::CrashHandler::instance().setUserId(userId.c_str());
    }

    std::unique_ptr<Common::DiagnosticsSupport::DiagnosticsReportComposerAdapter>
    createDiagnosticsReportComposer(const DesktopAppModels::PathManager& paths) override
    {
        return Common::DiagnosticsSupport::makeDiagnosticsReportComposer(
            Utils::CrashHandler::instance(),
            Common::DiagnosticsSupport::Util::fromUtf8Path(Utils::getPath(paths.getDiagnosticsReportFolderPath())),
            Common::DiagnosticsSupport::Util::fromUtf8Path(Utils::getPath(paths.getLogsFolder())));
    }

    void startCallsCore(unsigned threadCount) override
    {
        m_executionContextManager = std::make_shared<foundation::execution::ExecutionContextManager<>>(threadCount);
        applyAudioDeviceBackend();
        calls::common::TaskExecutor::createInstance(
            calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_executionContextManager));
        qInfo() << "AppController: the calls core runs on a pool of" << threadCount << "threads";
    }

    // The queues are stopped here; the pool's threads end with the components.
    void shutDownCallsCore() override { calls::common::TaskExecutor::closeInstance(); }

    std::optional<QByteArray> readIpcSslConfig() override { return Utils::readIpcSslConfig(); }

    std::shared_ptr<IpcServerAdapter> createIpcServerAdapter(const IpcServerSettings& settings) override
    {
        return std::make_shared<IpcServerAdapterImpl>(settings.port, settings.bootstrapping, settings.disableSSL,
                                                      settings.tlsMaterial);
    }

    std::shared_ptr<IAccountManager> createAccountManager(const QString& authSettingsFile, const std::string& clientAppId,
                                                          IpcServerAdapter& ipcServerAdapter,
                                                          const DesktopAppModels::PathManager& paths) override
    {
        auto settings = std::make_unique<Settings::AccountSettings>(authSettingsFile, clientAppId);
        // No keychain: the messenger hands its user's token over on every login.
        auto manager = std::make_shared<account::AccountManager>(std::move(settings), false);
        return std::make_shared<AccountManagerAdapter>(std::move(manager), ipcServerAdapter, paths);
    }

    std::shared_ptr<SDK::ContractsFactory> createContractsFactory(std::shared_ptr<IAccountManager> accountManager,
                                                                  std::shared_ptr<IpcServerAdapter> ipcServerAdapter) override
    {
        auto adapter = std::dynamic_pointer_cast<AccountManagerAdapter>(accountManager);
        if (!adapter) {
            return nullptr;
        }
        // Shares the adapter that owns the calls SDK's account manager.
        std::shared_ptr<account::AccountManager> manager(adapter, &adapter->manager());
        return std::make_shared<SDK::ContractsFactoryImpl>(std::move(manager), std::move(ipcServerAdapter));
    }

    std::shared_ptr<IAudioDeviceManager> createAudioDeviceManager() override
    {
        qWarning() << "AppController: the audio device manager is not part of this program";
        return nullptr;
    }

    std_utils::SinglePtr<ICallsSdk> createCallsSdk(std_utils::SinglePtr<SDK::SDKConfig> config, SDK::SDKCallbacks callbacks,
                                                   std::shared_ptr<IAccountManager> accountManager,
                                                   std::shared_ptr<SDK::ContractsFactory> contractsFactory) override
    {
        auto adapter = std::dynamic_pointer_cast<AccountManagerAdapter>(accountManager);
        if (!adapter) {
            qWarning() << "AppController: the calls SDK needs the calls SDK's account manager";
            return nullptr;
        }
        std::shared_ptr<account::AccountManager> manager(adapter, &adapter->manager());
        // No calls core engine yet: each call's adaptor fails its initialisation with a text that says so.
        auto facade = std_utils::makeSingle<SDK::RurudCallsSDK>(std::move(config), std::move(callbacks), std::move(manager),
                                                                qcalls::makeApiAdapter(nullptr));
        return std_utils::makeSingle<CallsSdkAdapter>(std::move(facade), std::move(contractsFactory));
    }

    std::shared_ptr<ICameraSettingsManager> createCameraSettingsManager(ICallsSdk*,
                                                                        std_utils::WeakPtr<Settings::LocalSettings>) override
    {
        // The stored camera is chosen against the facade's camera lookups, which this program lacks.
        qWarning() << "AppController: the camera settings manager is not part of this program";
        return nullptr;
    }

    std::shared_ptr<Zired::Gui::IWindowManager> createWindowManager(ICallsSdk* callsSdk) override
    {
        // The one QML engine of the service; the windows keep it as long as they live.
        auto engine = std::make_shared<QQmlEngine>();
        auto manager = std::make_shared<Zired::Gui::WindowManager>(
            callsSdk, std::make_unique<Zired::Gui::WindowProvider>(std::move(engine)));
        m_windowManager = manager;
        return manager;
    }

    std::shared_ptr<Zired::ICallManager> createCallManager(ICallsSdk* callsSdk,
                                                           std::weak_ptr<Zired::Gui::IWindowManager>) override
    {
        auto manager = std::make_shared<Zired::CallManager>(callsSdk, m_windowManager);
        Zired::ModelProviderHolder::instance().setProvider(manager);
        return manager;
    }

    void installQuitHandler(QApplication& application, std::function<void()> handler) override
    {
        auto* service = qobject_cast<Zired::Application*>(&application);
        if (!service) {
            qCritical() << "AppController: the application object cannot route quit requests";
            return;
        }
        service->setQuitEventHandler(std::move(handler));
    }

    std::unique_ptr<IMessengerIntegration> createMessengerIntegration(const QString&, IpcServerAdapter&,
                                                                      std::function<void(const QString&)>) override
    {
        qWarning() << "AppController: the messenger integration is not part of this program; names, avatars, "
                      "contact lists and unread counters from the messenger are not kept";
        return nullptr;
    }

    int exec(QApplication& application) override { return application.exec(); }

    std::int64_t steadyNowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::int64_t wallClockNowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

private:
    // The call manager works with the windows of the window manager made here.
    std::weak_ptr<Zired::Gui::WindowManager> m_windowManager;
};

} // namespace

std::unique_ptr<IServiceComponents> makeProductionComponents() { return std::make_unique<ProductionComponents>(); }

} // namespace Controllers
