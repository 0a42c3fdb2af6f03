#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/sdk_types.h"

// The service end of the messenger link. Every request of the messenger arrives as one got...
// signal (emitted on an RPC thread; receivers connect queued); every notify... signal that a
// service component emits goes back to the messenger. Lives on the main thread; the application
// controller creates one, starts it after its first two notifications and stops it after the
// event loop has returned.
class IpcServerAdapter : public QObject {
    Q_OBJECT

public:
    ~IpcServerAdapter() override;

    // Starts serving; in bootstrap mode also reports the server's port to the messenger.
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // Requests and data from the messenger.
    void gotInternalParams(uint64_t actionId, QString appKey, bool supportsAddParticipant, bool supportsP2PRelay,
                           bool supportsWaitForAdmin, bool supportsHold);
    void gotUserLogin(SDK::ApiReqId reqId, SDK::ApiUserId userId, std::optional<SDK::ApiUserToken> token);
    void gotUserLogout(SDK::ApiReqId reqId, SDK::ApiUserId userId);
    void gotNewCall(SDK::ApiReqId reqId, SDK::ApiUserId callerId, bool microOn, bool cameraOn, bool chatCall,
                    std::optional<SDK::ApiCallLink> link, std::optional<SDK::ApiUserId> peerId,
                    std::optional<SDK::MediaDeviceId> preferredMicro, std::optional<SDK::MediaDeviceId> preferredSpeaker,
                    std::optional<SDK::MediaDeviceId> preferredCamera, std::optional<QString> callDescription,
                    std::optional<SDK::ApiCallLink> externalLink, std::optional<QString> createCallPayload,
                    std::optional<SDK::ApiFastCallSetupInfo> fastCallSetupInfo,
                    std::optional<SDK::ApiFastCallErrorInfo> fastCallErrorInfo, bool selectDeviceById);
    void gotChangeCallWindow(SDK::ApiReqId reqId, SDK::ApiCallKey key, SDK::WindowAction action, bool isCasual);
    void gotChangeMyMedia(SDK::ApiReqId reqId, SDK::CallId callId, bool microOn, bool cameraOn);
    void gotChangeMediaSettings(SDK::ApiReqId reqId, std::optional<SDK::CallId> callId,
                                std::optional<SDK::MediaDeviceId> targetMicro, std::optional<SDK::MediaDeviceId> targetSpeaker,
                                std::optional<SDK::MediaDeviceId> targetCamera, std::optional<bool> microOn,
                                std::optional<bool> cameraOn, std::optional<uint32_t> volumeLevel, std::optional<bool> volumeMute,
                                bool selectDeviceById, std::optional<bool> screencastOn,
                                std::optional<SDK::MediaDeviceId> targetDisplay, std::optional<SDK::DisplayMode> displayMode);
    void gotChangeVisiblePage(SDK::ApiReqId reqId, SDK::CallId callId, std::optional<uint32_t> tileListPageIdx,
                              std::optional<uint32_t> tileGridPageIdx);
    void gotChangeHandState(SDK::ApiReqId reqId, SDK::CallId callId, bool handUp);
    void gotChangeViewMode(SDK::ApiReqId reqId, SDK::CallId callId, SDK::ViewMode mode);
    void gotHoldCall(SDK::ApiReqId reqId, SDK::CallId callId);
    void gotResumeCall(SDK::ApiReqId reqId, SDK::CallId callId);
    void gotEndCall(SDK::ApiReqId reqId, SDK::ApiCallKey key);
    void gotIncomingCallAction(SDK::ApiReqId reqId, SDK::CallId callId, SDK::IncomingCallAction action, SDK::ApiUserId userId,
                               bool microOn, bool cameraOn, std::optional<SDK::ApiUserId> callerId,
                               std::optional<QString> callerDescription,
                               std::optional<SDK::ApiFastCallSetupInfo> fastCallSetupInfo);
    void gotConfig(SDK::ApiUserId ownerId, QString config);
    void gotCallMetadata(SDK::CallId callId, std::optional<int64_t> unreadMsgCount, std::optional<QString> callDescription,
                         std::optional<SDK::ApiUserId> targetId, std::optional<QString> targetDescription,
                         std::optional<QString> remoteErrorInfo, std::optional<QString> productSpecificData);
    void gotCallToken(std::optional<SDK::ApiReqId> reqId, SDK::ApiUserId userId, SDK::ApiHost host, SDK::ApiUserToken token,
                      std::optional<SDK::ApiAppKey> appKey, std::optional<SDK::ApiSessionInfo> sessionInfo);
    void gotPartiesInfo(std::optional<SDK::ApiReqId> reqId, SDK::ApiUserId ownerId, SDK::ParticipantEntityVec parties);
    void gotPartiesAvatars(SDK::ApiImageBlobVec avatars);
    void gotPartiesData(SDK::ApiProductSpecificDataVec data);
    void gotContactListPage(std::optional<SDK::ApiReqId> reqId, SDK::ApiSessionId sessionId, SDK::ApiPageToken pageToken,
                            bool lastPage, SDK::ApiContactEntityVec contacts);
    void gotContactListPageError(std::optional<SDK::ApiReqId> reqId, SDK::ApiSessionId sessionId, SDK::ApiPageToken pageToken,
                                 SDK::ApiErrorCode errorCode);
    void gotContactListClosed(SDK::ApiSessionId sessionId, SDK::ApiErrorCode errorCode);
    void gotSendDiagnosticsReport(SDK::ApiReqId reqId, uint reportType,
                                  std::optional<SDK::CollectorSpecs> additionalFileCollectors);

    // Notifications to the messenger.
    void notifyHealthy(bool status);
    void notifyInternalParams(SDK::ApiInternalParams params);
    void notifyInternalParams(uint64_t id, int64_t result, std::optional<SDK::ApiInternalParams> params);
    void notifyUserLoggedIn(std::optional<SDK::ApiReqId> reqId, SDK::ApiUserId userId);
    void notifyUserLoggedOut(std::optional<SDK::ApiReqId> reqId, SDK::ApiUserId userId);
    void notifyCallFailed(std::optional<SDK::ApiReqId> reqId, SDK::ApiErrorCode code);
    void notifyCallFailedWithPostmortem(std::optional<SDK::ApiReqId> reqId, SDK::ApiErrorCode code);
    void notifyCallStarted(std::optional<SDK::ApiReqId> reqId, SDK::CallId callId, SDK::CallState state);
    void notifyCallSessionState(std::optional<SDK::ApiReqId> reqId, SDK::CallId callId, SDK::CallState state);
    void notifyCallAcceptedByPeer(SDK::CallId callId);
    void notifyCallJoinLink(SDK::CallId callId, SDK::ApiCallLink link);
    void notifyCallTileGroupChanged(SDK::CallId callId, SDK::TileGroupsInfo info);
    void notifyCallHandStateChanged(SDK::CallId callId, bool handUp);
    void notifyCallViewModeChanged(SDK::CallId callId, SDK::ViewMode mode);
    void notifyCallOnHold(SDK::CallId callId, bool holdByMe);
    void notifyCallResumed(SDK::CallId callId);
    void notifyCallEnded(std::optional<SDK::ApiReqId> reqId, SDK::CallId callId, SDK::CallTerminationSide side);
    void notifyCallEndedWithPostmortem(std::optional<SDK::ApiReqId> reqId, SDK::CallId callId, SDK::CallTerminationSide side,
                                       std::optional<SDK::ApiErrorCode> code);
    void notifyCallPostmortemCompleted(SDK::ApiCallKey key, std::optional<SDK::ApiPostCallAction> action);
    void notifyCallMediaState(std::optional<SDK::ApiReqId> reqId, SDK::CallId callId, SDK::MediaDeviceType type, bool enabled);
    void notifyCallMediaAvailability(std::optional<SDK::ApiReqId> reqId, SDK::CallId callId, SDK::MediaDeviceType type,
                                     uint64_t availabilityFlags);
    void notifyOpenChat(SDK::CallId callId);
    void notifyOpenProfile(SDK::CallId callId, SDK::ApiUserId userId);
    void notifyNeedCallToken(SDK::ApiReqId reqId, SDK::ApiUserId userId, bool mayUseCached);
    void notifyNeedPartiesInfo(SDK::ApiReqId reqId, SDK::ApiUserId ownerId, SDK::ApiUserIdVec userIds);
    void notifyNeedPartiesAvatars(SDK::ApiReqId reqId, size_t avatarSize, SDK::ApiUserIdVec userIds);
    void notifyNeedContactList(SDK::ApiReqId reqId, SDK::ApiUserId userId, SDK::ApiSessionId sessionId, size_t pageSize,
                               std::optional<QString> searchFilter);
    void notifyNeedContactListPage(SDK::ApiReqId reqId, SDK::ApiSessionId sessionId, SDK::ApiPageToken pageToken,
                                   SDK::Direction direction);
    void notifyNeedAddPartiesToCall(SDK::ApiReqId reqId, SDK::CallId callId, SDK::ApiUserIdVec userIds, SDK::ApiCallLink link);
    void notifyNetworkQualityReport(SDK::ApiReqId reqId, SDK::CallId callId, SDK::ApiNetworkQualityReport report);
    void notifyNeedCreateCallLink(SDK::ApiReqId reqId, SDK::CallId callId);
    void notifyOpenChatOutOfCall(SDK::ApiReqId reqId, QString targetId);
    void notifyStoreSession(SDK::ApiReqId reqId, SDK::ApiUserId userId, SDK::ApiSessionInfo sessionInfo);
    void notifyStartRecording(SDK::ApiReqId reqId, SDK::CallId callId, std::optional<QString> recName);
    void notifyFastHangup(SDK::ApiReqId reqId, SDK::CallId callId, std::string reason, std::string internalParams);
    void notifyMediaDeviceAdded(SDK::MediaDeviceType type, SDK::MediaDeviceInfo device);
    void notifyMediaDeviceRemoved(SDK::MediaDeviceType type, SDK::MediaDeviceId deviceId);
    void notifyMediaDeviceState(SDK::MediaDeviceType type, SDK::MediaDeviceInfoVec devices);
    void notifyScreenCaptureState(SDK::CaptureState state);
    void notifySpeakerVolume(SDK::Volume volume);
    void notifyScreencastState(SDK::CaptureState state);
    void notifyDisplayMode(SDK::DisplayMode mode);
    void notifyPartiesUpdated(SDK::ApiReqId reqId, SDK::CallId callId, SDK::ApiUserIdVec userIds, SDK::PartyStateVec states);
    void notifyPartiesJoined(SDK::ApiReqId reqId, SDK::CallId callId, SDK::ApiUserIdVec userIds);
    void notifyPartiesLeft(SDK::ApiReqId reqId, SDK::CallId callId, SDK::ApiUserIdVec userIds);
    void notifyDiagnosticsReportResult(SDK::ApiReqId reqId, SDK::DiagnosticsReportError resultCode,
                                       std::optional<QString> message);
    void notifyApiResult(uint64_t actionId, int64_t result);

protected:
    IpcServerAdapter() = default;
};
