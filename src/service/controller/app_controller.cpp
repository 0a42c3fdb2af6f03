#include "controller/app_controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaEnum>
#include <QSettings>

#include <algorithm>
#include <thread>

#include "app/build_config.h"
#include "controller/controller_check.h"
#include "controller/owner_watch.h"
#include "controller/sdk_config.h"
#include "ipc/ipc_server_adapter_impl.h"
#include "settings/local_settings.h"
#include "settings/path_manager.h"
#include "settings/video_codecs_settings_manager.h"
#include "utils/ipc_ssl.h"
#include "utils/logging.h"

namespace Controllers {

namespace {
// A service that cannot serve the messenger link has failed: the parent must not read it as a
// clean end.
constexpr int kRpcServerUnavailableExitCode = 1;
} // namespace

AppController::AppController(std::unique_ptr<IServiceComponents> components)
    : m_components(std::move(components))
{
    m_callConfig.appId = Config::Ui::appId();
}

AppController::~AppController()
{
    if (m_diagnosticsReportComposer) {
        m_diagnosticsReportComposer->waitForFinished();
    }
    // Members go in reverse order; the application object is already gone after a completed run.
    m_ownerProcessWatch.reset();
}

void AppController::init()
{
    qputenv("QT_NO_SUBTRACTOPAQUESIBLINGS", "1");
    qputenv("QT_LOGGING_RULES", "qt.qpa.gl=true");
    // The service always uses the X11 platform plug-in, also on a Wayland session.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_TLS_BACKEND", "openssl");

    const QString appName = QString::fromLocal8Bit(Config::Ui::appName());
    QCoreApplication::setOrganizationName(appName);
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setApplicationVersion(Config::appVersion().toString());

    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);

    QSettings::setDefaultFormat(QSettings::IniFormat);
}

unsigned AppController::callsCoreThreadCount(unsigned hardwareThreads) { return std::max(hardwareThreads, 3u) - 1; }

int AppController::run(int argc, char** argv)
{
    m_application = m_components->createApplication(argc, argv);

    if (!tryParseOptions()) {
        m_application.reset();
        return 1;
    }

    auto localSettings = std_utils::makeSingle<Settings::LocalSettings>();
    m_localSettingsWeak = localSettings;
    m_videoCodecsSettingsManager =
        std::make_unique<app::common::app_models::video_codecs::VideoCodecsSettingsManager>(m_localSettingsWeak);

    auto paths = std::make_unique<DesktopAppModels::PathManager>(QDir(m_appDataFolderPath), QDir(m_settingsFolderPath),
                                                                 m_localSettingsWeak);

    m_components->setUpLogging(*paths, m_components->crashReportingLogSink());

    try {
        m_components->setUpCrashReporting(*paths);
        m_crashHandlerInitialized = true;
    } catch (...) {
        qWarning() << "Failed to init CrashHandler";
        m_crashHandlerInitialized = false;
    }
    m_diagnosticsReportComposer = m_components->createDiagnosticsReportComposer(*paths);

    Utils::setMostVerboseLoggingLevel();
    qInfo() << "Starting" << Config::Ui::appName() << Config::appVersion();
    Utils::setDefaultLoggingLevel();

    registerMetatypes();

    auto sdkConfig = buildSdkConfig(*localSettings, *paths);

    m_components->startCallsCore(callsCoreThreadCount(std::thread::hardware_concurrency()));
    m_audioDeviceManager = m_components->createAudioDeviceManager();

    // Taken down in the reverse order of the steps above, also when the service cannot serve.
    auto shutDown = [this, &localSettings, &paths] {
        // A running report answers the messenger through the adapter.
        if (m_diagnosticsReportComposer) {
            m_diagnosticsReportComposer->waitForFinished();
        }
        m_ownerProcessWatch.reset();
        // The integration talks through the adapter.
        m_orvane.reset();
        // The accounts talk through the adapter and keep files in the folders of the paths; the
        // contracts share them.
        m_contractsFactory.reset();
        m_accountManager.reset();
        if (m_ipcServerAdapter) {
            m_ipcServerAdapter->stop();
            m_ipcServerAdapter.reset();
        }
        m_components->shutDownCallsCore();
        // The windows and their QML engine go while the application object still exists.
        m_callManager.reset();
        m_windowManager.reset();
        m_cameraSettingsManager.reset();
        m_audioDeviceManager.reset();
        m_videoCodecsSettingsManager.reset();
        paths.reset();
        localSettings.reset();
        m_application.reset();
    };

    if (const std::optional<int> exitCode = createIpcServerAdapter(*localSettings)) {
        shutDown();
        return *exitCode;
    }

    m_accountManager = m_components->createAccountManager(paths->getAuthSettingsFile(), sdkConfig->constants.clientAppId,
                                                          *m_ipcServerAdapter, *paths);
    if (m_accountManager) {
        connect(m_accountManager.get(), &IAccountManager::gotActiveAccountChanged, this, &AppController::onActiveAccountChanged);
        m_contractsFactory = m_components->createContractsFactory(m_accountManager, m_ipcServerAdapter);
    }

    m_callsSDK = m_components->createCallsSdk(std::move(sdkConfig), sdkCallbacks(), m_accountManager, m_contractsFactory);
    connectToSdk();
    m_cameraSettingsManager = m_components->createCameraSettingsManager(m_callsSDK.get(), m_localSettingsWeak);

    m_windowManager = m_components->createWindowManager(m_callsSDK.get());
    m_callManager = m_components->createCallManager(m_callsSDK.get(), m_windowManager);

    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_components->installQuitHandler(*m_application, [this] {
        if (!m_callManager) {
            qWarning() << "AppController: a quit request is ignored; there is no call window to close";
            return;
        }
        m_callManager->onCallWindowClosed(nullptr);
    });

    connectToIpcServer();
    // A missing manager is a part this program lacks, not a wiring fault.
    if (m_audioDeviceManager) {
        connectIpcServerTo(m_audioDeviceManager.get());
    } else {
        qWarning() << "AppController: the program has no audio device manager; no audio device list is reported";
    }
    connectIpcServerToCameras();
    connectIpcServerToCallManager();

    sendStartUpNotifications();
    m_ipcServerAdapter->start();

    m_orvane = m_components->createMessengerIntegration(m_settingsFolderPath, *m_ipcServerAdapter, [this](const QString& source) {
        sendDiagnosticsReportFromCallWindow(source);
    });

    CONTROLLER_CHECK(m_localSettingsWeak.isValid(), "!m_localSettingsWeak.expired()");

    if (m_accountManager) {
        m_accountManager->start();
        if (m_crashHandlerInitialized) {
            try {
                const std::optional<AccountKey> active = m_accountManager->getActiveAccountKey();
                const std::optional<QString> userId = active ? m_accountManager->getAccountUserId(*active) : std::nullopt;
                if (userId) {
                    m_components->setCrashReportingUserId(userId->toStdString());
                }
            } catch (...) {
                qWarning() << "Failed to convert active user ID to string for CrashHandler";
            }
        }
    }

    if (m_callsSDK) {
        m_callsSDK->resetStatEventsReceiver();
    }

    if (m_ownerPid) {
        m_ownerProcessWatch = std::make_unique<OwnerProcessWatch>(*m_ownerPid);
        connect(m_ownerProcessWatch.get(), &OwnerProcessWatch::gotOwnerProcessGone, this, &AppController::onOwnerProcessGone);
    }

    const int result = m_components->exec(*m_application);

    shutDown();
    return result;
}

std::optional<int> AppController::createIpcServerAdapter(Settings::LocalSettings& localSettings)
{
    const auto& debug = localSettings.getGroupRef<Settings::DebugSettings>();
    bool known = false;
    const int modeValue = QMetaEnum::fromType<Settings::RpcSecurityMode>().keyToValue(
        debug.rpcSecurityMode.value.toString().toUtf8().constData(), &known);
    const auto mode = known ? static_cast<Settings::RpcSecurityMode>(modeValue) : Settings::RpcSecurityMode::AUTO;
    const bool plaintext = Utils::isRpcPlaintextMode(m_rpcPlaintext, false, mode);

    std::optional<calls::sdk::TlsMaterial> material;
    qsizetype blockSize = 0;
    if (!plaintext && m_rpcDynamicSsl) {
        const std::optional<QByteArray> block = m_components->readIpcSslConfig();
        // The parent asked for TLS: without its material the link is not served at all, never in
        // plaintext.
        if (!block) {
            qCritical() << "AppController::createIpcServerAdapter(): the TLS material of the messenger link could not be "
                           "read, exiting";
            return 1;
        }
        blockSize = block->size();
        Utils::IpcSslMaterial processed = Utils::processIpcSslConfig(*block);
        if (processed.malformed) {
            qCritical() << "AppController::createIpcServerAdapter(): the TLS material of the messenger link is malformed, "
                           "exiting";
            return 1;
        }
        material = std::move(processed.items);
    }

    const bool bootstrapping = m_bootstrapPort != 0;
    const std::uint16_t port = bootstrapping ? m_bootstrapPort : m_rpcPort;
    qInfo().noquote().nospace() << "Creating IpcServerAdapter with "
                                << (bootstrapping ? "bootstrapping at port " : "pre-defined port ") << port
                                << ", allowExternalClients = false, disableSSL = " << (plaintext ? "true" : "false")
                                << ", SSL config. size = " << blockSize;

    if (!plaintext && !(material && material->hasServerMaterial())) {
        // Without certificates the server could not tell the messenger from any other local client.
        qCritical() << "Failed to create the RPC server:"
                    << "no TLS material to authenticate the messenger and no plaintext link requested";
        return kRpcServerUnavailableExitCode;
    }

    IpcServerSettings settings;
    settings.port = port;
    settings.bootstrapping = bootstrapping;
    settings.disableSSL = plaintext;
    settings.tlsMaterial = std::move(material);
    try {
        m_ipcServerAdapter = m_components->createIpcServerAdapter(settings);
    } catch (const IpcServerCreationError&) {
        // The adapter said why; without its server the service has nothing to do.
        return kRpcServerUnavailableExitCode;
    }
    return std::nullopt;
}

void AppController::onOwnerProcessGone()
{
    m_ownerProcessGone = true;
    if (m_currentCallSessionId) {
        // A call may go on without the messenger; the check after its end ends the service.
        qInfo() << "AppController::onOwnerProcessGone(): the service ends after the call of request" << *m_currentCallSessionId;
        return;
    }
    checkOwnerProcess();
}

} // namespace Controllers
