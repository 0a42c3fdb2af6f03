#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "calls/call_manager.h"
#include "calls/call_state.h"
#include "calls/window_manager.h"
#include "controller/audio_device_port.h"
#include "controller/calls_sdk_port.h"
#include "controller/camera_settings_port.h"
#include "controller/messenger_integration_port.h"
#include "controller/service_components.h"
#include "diagnostics/diagnostics_support.h"
#include "foundation/single_ptr.h"
#include "ipc/ipc_server_adapter.h"
#include "ipc/sdk_types.h"

class QApplication;

namespace app::common::app_models::video_codecs {
class VideoCodecsSettingsManager;
} // namespace app::common::app_models::video_codecs

namespace admgr {
enum class NoiseCancellationLevelConf;
} // namespace admgr

namespace calls {
struct SSLVerifyConfig;
} // namespace calls

namespace Settings {
class LocalSettings;
} // namespace Settings

namespace Controllers {

class OwnerProcessWatch;

// The calls service's spine: builds every component in a fixed order, wires the messenger's
// requests and the calls SDK's events to its handlers, runs the event loop on the main thread and
// takes everything down again. One instance per process, on the stack of main().
class AppController : public QObject {
    Q_OBJECT

public:
    explicit AppController(std::unique_ptr<IServiceComponents> components = makeProductionComponents());
    ~AppController() override;

    // Sets the process-wide Qt environment; runs before the application object exists.
    void init();
    // Builds, runs and takes down the service. 1 when the command line is rejected, otherwise what
    // the event loop returned.
    int run(int argc, char** argv);

    // Messenger requests.
    void apiInternalParams(unsigned long actionId, const QString& appKey, bool supportsAddParticipant, bool supportsP2PRelay,
                           bool supportsWaitForAdmin, bool supportsHold);
    void apiNewCall(QString reqId, QString callerId, bool microOn, bool cameraOn, bool chatCall, std::optional<QString> link,
                    std::optional<QString> peerId, std::optional<std::string> preferredMicro,
                    std::optional<std::string> preferredSpeaker, std::optional<std::string> preferredCamera,
                    std::optional<QString> callDescription, std::optional<QString> externalLink,
                    std::optional<QString> createCallPayload, std::optional<SDK::ApiFastCallSetupInfo> fastCallSetupInfo,
                    std::optional<SDK::ApiFastCallErrorInfo> fastCallErrorInfo, bool selectDeviceById);
    void apiEndCall(const QString& reqId, const SDK::ApiCallKey& key);
    void apiIncomingCallAction(const QString& reqId, const QString& callId, SDK::IncomingCallAction action, const QString& userId,
                               bool microOn, bool cameraOn, const std::optional<QString>& callerId,
                               const std::optional<QString>& callerDescription,
                               const std::optional<SDK::ApiFastCallSetupInfo>& fastCallSetupInfo);
    void apiHoldCall(const QString& reqId, const QString& callId);
    void apiResumeCall(const QString& reqId, const QString& callId);
    void apiChangeCallWindow(const QString& reqId, const SDK::ApiCallKey& key, SDK::WindowAction action, bool isCasual);
    void apiUserLogin(const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId, const std::optional<SDK::ApiUserToken>& token);
    void apiUserLogout(const SDK::ApiReqId& reqId, const SDK::ApiUserId& userId);
    void onActiveAccountChanged(const AccountKey& key);
    // The calls configuration the messenger pushed: to the integration, and its call-engine options
    // to the components that use them.
    void apiConfig(SDK::ApiUserId ownerId, QString config);
    // Persist options of the pushed configuration.
    void setSSLVerifyConfig(const std::optional<calls::SSLVerifyConfig>& config);
    void setNoiseCancellationLevelConfig(admgr::NoiseCancellationLevelConf level);
    void setAudioUnitMacEnabled(bool enabled);

    // Data about people and calls from the messenger, handed to the integration's providers and
    // the call manager; nothing is answered.
    void apiPartiesData(const std::vector<SDK::ApiProductSpecificData>& data);
    void partiesInfo(const std::optional<QString>& reqId, const QString& ownerId,
                     const std::vector<account::ParticipantEntity>& parties) const;
    void apiPartiesAvatars(const std::vector<SDK::ApiImageBlob>& avatars);
    void apiContactListPage(std::optional<QString> reqId, QString sessionId, SDK::ApiPageToken pageToken, bool lastPage,
                            std::vector<SDK::ApiContactEntity> contacts);
    void apiContactListPageError(std::optional<QString> reqId, QString sessionId, SDK::ApiPageToken pageToken,
                                 SDK::ApiErrorCode errorCode);
    void apiContactListClosed(QString sessionId, SDK::ApiErrorCode errorCode);
    void apiCallMetadata(const QString& callId, std::optional<long> unreadMsgCount, std::optional<QString> callDescription,
                         std::optional<QString> targetId, std::optional<QString> targetDescription,
                         const std::optional<QString>& remoteErrorInfo, const std::optional<QString>& productSpecificData);

    // Diagnostics reports: the messenger's request with the components' log collector already
    // appended, and the common operation behind it and the call window's request. Each request is
    // answered once through its callback.
    void apiSendDiagnosticsReport(QString reqId, unsigned int reportType,
                                  std::optional<Common::DiagnosticsSupport::CollectorSpecs> collectorSpecs);
    void composeDiagnosticsReport(std::optional<Common::DiagnosticsSupport::CollectorSpecs> collectorSpecs,
                                  Common::DiagnosticsSupport::ReportCallback callback, unsigned int reportType);
    // The call window's "Send call logs"; the text is where it came from.
    void sendDiagnosticsReportFromCallWindow(const QString& source);

    // Calls SDK events.
    void onConnectionReady(SDK::CallConnectionTicket ticket);
    void onCallAboutToStart(const SDK::CallConnectionTicket& ticket, const SDK::CallId& callId);
    void onCallConnected(const SDK::CallId& callId);
    void onConnectionError(const SDK::CallConnectionTicket& ticket, const CallError& error);
    void onCallEnded(const SDK::CallId& callId, const QString& errorText, const QString& errorCaption, bool isForAll);
    void onCallOnHold(const SDK::CallId& callId, bool holdByMe);
    void onCallResumed(const SDK::CallId& callId);
    void onCallAcceptedByPeer(const SDK::CallId& callId, bool supportAddParticipant);
    void onJoinLinkChanged(const SDK::CallId& callId, const QString& link);
    void onCallFeatureSetChanged(const SDK::CallId& callId, bool addParticipant, bool record);
    void onRoomParticipantsCountUpdated(const SDK::CallId& callId, std::int64_t roomId, std::size_t count);
    void onSelfStateUpdated(const SDK::CallId& callId);

    // Media and devices: the messenger's requests, the devices of a connecting call and the
    // device lists and media states reported back.
    void apiChangeMyMedia(const SDK::ApiReqId& reqId, const SDK::CallId& callId, bool microOn, bool cameraOn);
    void apiChangeMediaSettings(const SDK::ApiReqId& reqId, std::optional<SDK::CallId> callId,
                                const std::optional<SDK::MediaDeviceId>& targetMicro,
                                const std::optional<SDK::MediaDeviceId>& targetSpeaker,
                                const std::optional<SDK::MediaDeviceId>& targetCamera, std::optional<bool> microOn,
                                std::optional<bool> cameraOn, std::optional<uint32_t> volumeLevel, std::optional<bool> volumeMute,
                                bool selectDeviceById);
    void setPreferredMedia(const Zired::CallState* state);
    // A null call id names no call.
    void applyAudioPreference(const SDK::CallId* callId, AudioDeviceType type, const SDK::MediaDeviceId& deviceId,
                              bool selectDeviceById) const;
    void applyVideoPreference(const SDK::CallId* callId, const SDK::MediaDeviceId& deviceId, bool selectDeviceById) const;
    void saveVideoSettings(const SDK::VideoSettings& settings) const;
    void onMicrophoneStateChanged(const SDK::CallId& callId);
    void onCameraStreamEnabledInCall(const SDK::CallId& callId, long cameraStreamId, bool enabled);
    void onCameraStreamChanged(long cameraStreamId, const SDK::GenericCameraInfo& camera, bool started);
    void onCameraListChanged() const;
    void onAudioDeviceListChanged(AudioDeviceType type) const;
    void onAudioDeviceListChangedForReason(AudioDeviceType type, const QString& reason) const;

    // What the command line set.
    std::uint16_t rpcPort() const { return m_rpcPort; }
    std::uint16_t bootstrapPort() const { return m_bootstrapPort; }
    bool rpcPlaintext() const { return m_rpcPlaintext; }
    bool rpcDynamicSsl() const { return m_rpcDynamicSsl; }
    std::optional<std::int64_t> ownerPid() const { return m_ownerPid; }
    const QString& settingsFolderPath() const { return m_settingsFolderPath; }
    const QString& appDataFolderPath() const { return m_appDataFolderPath; }

    // The codec choices the calls SDK is set up with; null outside run().
    app::common::app_models::video_codecs::VideoCodecsSettingsManager* videoCodecsSettingsManager() const
    {
        return m_videoCodecsSettingsManager.get();
    }

    // The request id of the session that owns the call window.
    const std::optional<QString>& currentCallSessionId() const { return m_currentCallSessionId; }

    // The calls core's pool: one thread per hardware thread, at least three, minus one.
    static unsigned callsCoreThreadCount(unsigned hardwareThreads);

private:
    bool tryParseOptions();
    void registerMetatypes();
    // Reads the TLS material and creates the RPC link; an exit code when the service cannot serve.
    std::optional<int> createIpcServerAdapter(Settings::LocalSettings& localSettings);

    void connectToSdk();
    // The calls SDK's access to the stored camera and codec settings, bound to this controller.
    SDK::SDKCallbacks sdkCallbacks();
    void connectToIpcServer();
    void connectIpcServerToDiagnostics();
    void connectIpcServerToCallManager();
    void connectIpcServerTo(IAudioDeviceManager* devManager);
    void connectIpcServerToCameras();
    // The healthy flag and the internal parameters, before the RPC server starts.
    void sendStartUpNotifications();
    void onCapabilitiesChanged(const QString& capabilities);
    void connectIpcServerToParticipantData();
    void onCallPostmortemCompleted(const SDK::ApiReqId& reqId, std::optional<Zired::PostCallAction> action);

    void changeSession(Zired::CallState& state, Zired::SessionState newState);
    void changeSession(const QString& reqId, Zired::SessionState newState);
    bool tryRebindingToCurrentSession(Zired::CallState& newState, bool microOn, bool cameraOn);
    void dropCurrentSessionIfExists();
    void setupIncomingCallSession(const QString& reqId, const QString& callId, bool accept, bool microOn, bool cameraOn,
                                  const QString& userId, const std::optional<QString>& callerId,
                                  const std::optional<QString>& callerDescription,
                                  const std::optional<SDK::ApiFastCallSetupInfo>& fastCallSetupInfo);
    // False after ending the stored session of a request that cannot connect and telling the
    // messenger so.
    bool canConnectSession(const QString& reqId, const std::optional<AccountKey>& account);
    void acceptIncomingCall(const Zired::CallState& state, Zired::SessionState newState, bool microOn, bool cameraOn,
                            const std::optional<QString>& callerId, const std::optional<QString>& callerDescription);
    void ensureUserIsActive(const QString& userId);
    bool isLoggedIn(const QString& userId) const;
    bool isPeerAlreadyInCall(const QString& callId) const;
    bool isCurrentSession(const QString& reqId) const;
    // Reports a missing call manager, which every call event needs.
    bool hasCallManager() const;
    // The session of the ticket; a missing one (or call manager) is reported as the handler's failure.
    const Zired::CallState* sessionByTicket(const SDK::CallConnectionTicket& ticket, const char* handler) const;

    void onCallConnectedEx(const QString& callId);
    void provideCallStartTsIfNeeded(const Zired::CallState* state);
    void onParallelCallEnded(const Zired::CallState& state, SDK::CallTerminationSide side);
    void checkOwnerProcess();
    void onOwnerProcessGone();

    std::unique_ptr<IServiceComponents> m_components;
    std::unique_ptr<QApplication> m_application;
    std::shared_ptr<IAccountManager> m_accountManager;
    // Shares the account manager and the adapter; the calls SDK gets it with its call operations.
    std::shared_ptr<SDK::ContractsFactory> m_contractsFactory;
    std_utils::SinglePtr<ICallsSdk> m_callsSDK;
    QString m_settingsFolderPath;
    QString m_appDataFolderPath;
    std_utils::WeakPtr<Settings::LocalSettings> m_localSettingsWeak;
    bool m_crashHandlerInitialized = false;
    std::shared_ptr<IpcServerAdapter> m_ipcServerAdapter;
    std::optional<std::int64_t> m_ownerPid;
    std::uint16_t m_bootstrapPort = 0;
    std::uint16_t m_rpcPort = 0;
    bool m_rpcPlaintext = false;
    bool m_rpcDynamicSsl = false;
    std::optional<QString> m_currentCallSessionId;
    std::optional<std::int64_t> m_currentCallSessionStartMs;
    std::shared_ptr<Zired::Gui::IWindowManager> m_windowManager;
    std::shared_ptr<Zired::ICallManager> m_callManager;
    Zired::CallConfig m_callConfig;
    std::unique_ptr<OwnerProcessWatch> m_ownerProcessWatch;
    std::unique_ptr<app::common::app_models::video_codecs::VideoCodecsSettingsManager> m_videoCodecsSettingsManager;
    std::shared_ptr<IAudioDeviceManager> m_audioDeviceManager;
    std::shared_ptr<ICameraSettingsManager> m_cameraSettingsManager;
    // The messenger-integration root; empty when the program has none.
    std::unique_ptr<IMessengerIntegration> m_orvane;
    bool m_ownerProcessGone = false;
    std::unique_ptr<Common::DiagnosticsSupport::DiagnosticsReportComposerAdapter> m_diagnosticsReportComposer;
};

} // namespace Controllers
