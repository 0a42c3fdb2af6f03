#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "rpc/tls_block.h"
#include "calls/call_manager.h"
#include "calls/window_manager.h"
#include "controller/audio_device_port.h"
#include "controller/calls_sdk_port.h"
#include "controller/camera_settings_port.h"
#include "controller/messenger_integration_port.h"
#include "controller/sdk_config.h"
#include "foundation/single_ptr.h"
#include "ipc/ipc_server_adapter.h"
#include "sdk/contracts/contracts_factory.h"
#include "sdk/types/call_types.h"

class QApplication;

namespace spdlog::sinks {
class sink;
} // namespace spdlog::sinks

namespace Common::DiagnosticsSupport {
class DiagnosticsReportComposerAdapter;
} // namespace Common::DiagnosticsSupport

namespace DesktopAppModels {
class PathManager;
} // namespace DesktopAppModels

namespace Settings {
class LocalSettings;
} // namespace Settings

namespace Controllers {

// How the service's RPC server is to be created.
struct IpcServerSettings {
    std::uint16_t port = 0;
    bool bootstrapping = false;
    bool disableSSL = false;
    // Decoded from the block the messenger wrote on standard input.
    std::optional<calls::sdk::TlsMaterial> tlsMaterial;
};

// What the application controller builds its service from, in the order it builds it. The program
// uses the real components; tests hand the controller their own.
class IServiceComponents {
public:
    virtual ~IServiceComponents() = default;

    virtual std::unique_ptr<QApplication> createApplication(int& argc, char** argv) = 0;
    // The crash reporter's copy of the service log, made before the log; empty when the program has
    // no crash reporting.
    virtual std::shared_ptr<spdlog::sinks::sink> crashReportingLogSink() = 0;
    // The service log with the crash reporter's sink when there is one, and the calls core's and
    // the image library's logging over the same sinks.
    virtual void setUpLogging(const DesktopAppModels::PathManager& paths,
                              std::shared_ptr<spdlog::sinks::sink> crashReportingSink) = 0;
    // Sets crash reporting up; throws when it cannot be.
    virtual void setUpCrashReporting(const DesktopAppModels::PathManager& paths) = 0;
    // Crash reports from now on name this user.
    virtual void setCrashReportingUserId(const std::string& userId) = 0;
    // Diagnostics reports over the crash reporter, with the service's log files registered; empty
    // when the program has none.
    virtual std::unique_ptr<Common::DiagnosticsSupport::DiagnosticsReportComposerAdapter>
    createDiagnosticsReportComposer(const DesktopAppModels::PathManager& paths) = 0;
    // The calls core's thread pool and task executor.
    virtual void startCallsCore(unsigned threadCount) = 0;
    // Closes the calls core's task executor to further work.
    virtual void shutDownCallsCore() = 0;
    // The TLS material the parent writes on standard input.
    virtual std::optional<QByteArray> readIpcSslConfig() = 0;
    virtual std::shared_ptr<IpcServerAdapter> createIpcServerAdapter(const IpcServerSettings& settings) = 0;
    // Empty when the program has no calls SDK account layer. The accounts reach the messenger
    // through the adapter and keep their files in the folders of the path manager; both outlive
    // the account manager.
    virtual std::shared_ptr<IAccountManager> createAccountManager(const QString& authSettingsFile, const std::string& clientAppId,
                                                                  IpcServerAdapter& ipcServerAdapter,
                                                                  const DesktopAppModels::PathManager& paths) = 0;
    // What the calls SDK asks of the messenger for each call, over the accounts and the adapter; it
    // shares both. Empty when the program has no calls SDK account layer.
    virtual std::shared_ptr<SDK::ContractsFactory> createContractsFactory(std::shared_ptr<IAccountManager> accountManager,
                                                                          std::shared_ptr<IpcServerAdapter> ipcServerAdapter) = 0;
    // Empty when the program has no audio device manager.
    virtual std::shared_ptr<IAudioDeviceManager> createAudioDeviceManager() = 0;
    // Empty when the program has no calls SDK; the facade takes the configuration and the callbacks over. Calls are
    // created, joined, taken and dropped with the contracts of the factory.
    virtual std_utils::SinglePtr<ICallsSdk> createCallsSdk(std_utils::SinglePtr<SDK::SDKConfig> config,
                                                           SDK::SDKCallbacks callbacks,
                                                           std::shared_ptr<IAccountManager> accountManager,
                                                           std::shared_ptr<SDK::ContractsFactory> contractsFactory) = 0;
    // The stored camera choice over the facade's camera lookups; empty when the program has no
    // cameras.
    virtual std::shared_ptr<ICameraSettingsManager>
    createCameraSettingsManager(ICallsSdk* callsSdk, std_utils::WeakPtr<Settings::LocalSettings> localSettings) = 0;
    // Empty when the program has no call windows.
    virtual std::shared_ptr<Zired::Gui::IWindowManager> createWindowManager(ICallsSdk* callsSdk) = 0;
    // Empty when the program has no call manager.
    virtual std::shared_ptr<Zired::ICallManager> createCallManager(ICallsSdk* callsSdk,
                                                                   std::weak_ptr<Zired::Gui::IWindowManager> windowManager) = 0;
    // From now on a quit request runs the handler instead of ending the event loop.
    virtual void installQuitHandler(QApplication& application, std::function<void()> handler) = 0;
    // Empty when the program has no messenger integration. The integration talks to the messenger
    // through the adapter, which outlives it; its call windows ask for diagnostics reports through
    // `sendDiagnosticsReport`.
    virtual std::unique_ptr<IMessengerIntegration>
    createMessengerIntegration(const QString& settingsFolderPath, IpcServerAdapter& ipcServerAdapter,
                               std::function<void(const QString&)> sendDiagnosticsReport) = 0;
    virtual int exec(QApplication& application) = 0;

    // Milliseconds of a steady clock, for how long a session has been in flight.
    virtual std::int64_t steadyNowMs() const = 0;
    // Milliseconds since the Unix epoch, for call start times.
    virtual std::int64_t wallClockNowMs() const = 0;
};

// The components of this program.
std::unique_ptr<IServiceComponents> makeProductionComponents();

} // namespace Controllers
