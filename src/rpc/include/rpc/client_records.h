#pragma once

// Records of the messenger end: request arguments, answers and stream notifications.

#include "rpc/types.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace calls::sdk {

// Every answer begins with the result code (calls::sdk::result); `errorCode` is the service's own
// code when it reports one; `requestId` is the id under which the service knows the request.
struct ResponseBase {
    std::int32_t apiError = result::Success;
    std::optional<std::int64_t> errorCode;
    std::optional<std::string> requestId;
};

struct GetInternalParamsArgs {
    std::string appKey;
    bool supportsAddParticipant = false;
    bool supportsP2PRelay = false;
    bool supportsWaitForAdmin = false;
    bool supportsHold = false;
};
struct GetInternalParamsResponse : ResponseBase {
    std::string internalParams;
};

struct LoginArgs {
    std::string userId;
    std::string token;
    // 1 marks a call token; anything else a user token.
    std::int32_t tokenType = 0;
};
struct LoginResponse : ResponseBase {};

struct LogoutArgs {
    std::string userId;
};
struct LogoutResponse : ResponseBase {};

struct StartCallArgsBase {
    std::string userId;
    bool microOn = false;
    bool cameraOn = false;
    std::optional<std::string> preferredMicro;
    std::optional<std::string> preferredSpeaker;
    std::optional<std::string> preferredCamera;
    std::optional<std::string> callDescription;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
    // The preferred devices name a device by its system id (true) or by its name.
    bool selectDeviceById = false;
};
struct StartEmptyCallArgs : StartCallArgsBase {
    std::string createCallPayload;
};
struct StartCallToPeerArgs : StartCallArgsBase {
    std::string peerId;
};
struct StartCallByLinkArgs : StartCallArgsBase {
    std::string link;
    std::optional<std::string> externalLink;
    bool chatCall = false;
};
struct StartCallWithFastFailureArgs {
    std::string userId;
    FastCallErrorInfo fastCallErrorInfo;
};
// `requestId` is the id to follow the new call with (subscribeToCallStream).
struct StartCallResponse : ResponseBase {};

struct ChangeMyMediaArgs {
    std::string callId;
    bool microOn = false;
    bool cameraOn = false;
};
struct ChangeMyMediaResponse : ResponseBase {};

struct ChangeMediaSettingsArgs {
    std::optional<std::string> callId;
    std::optional<std::string> targetMicro;
    std::optional<std::string> targetSpeaker;
    std::optional<std::string> targetCamera;
    std::optional<std::uint32_t> volumeLevel;
    std::optional<bool> volumeMute;
    std::optional<bool> microOn;
    std::optional<bool> cameraOn;
    std::optional<bool> screencastOn;
    bool selectDeviceById = false;
    std::optional<std::string> targetDisplay;
    std::optional<DisplayMode> displayMode;
};
struct ChangeMediaSettingsResponse : ResponseBase {};

// The call is named by `requestId` or, when that is absent, by `callId`.
struct ChangeCallWindowArgs {
    std::optional<std::string> requestId;
    std::optional<std::string> callId;
    WindowAction action = WindowAction::Hide;
    std::optional<bool> casual;
};
struct ChangeCallWindowResponse : ResponseBase {};

struct ChangeVisiblePageArgs {
    std::string callId;
    std::optional<std::uint32_t> tileListPageIdx;
    std::optional<std::uint32_t> tileGridPageIdx;
};
struct ChangeVisiblePageResponse : ResponseBase {};

struct ChangeHandStateArgs {
    std::string callId;
    bool handUp = false;
};
struct ChangeHandStateResponse : ResponseBase {};

struct ChangeViewModeArgs {
    std::string callId;
    ViewMode viewMode = ViewMode::Grid;
};
struct ChangeViewModeResponse : ResponseBase {};

struct HoldCallArgs {
    std::string callId;
};
struct ResumeCallArgs {
    std::string callId;
};
struct ChangeCallStateResponse : ResponseBase {};

// One of the two is set; a request id wins.
struct EndCallArgs {
    std::optional<std::string> requestId;
    std::optional<std::string> callId;
};
struct EndCallResponse : ResponseBase {};

struct ProcessIncomingCallArgs {
    std::string callId;
    IncomingCallAction action = IncomingCallAction::Prepare;
    std::string userId;
    bool microOn = false;
    bool cameraOn = false;
    std::optional<std::string> callerId;
    std::optional<std::string> callerDescription;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
};
struct ProcessIncomingCallResponse : ResponseBase {};

struct PushConfigArgs {
    std::string ownerId;
    std::string config;
};
struct PushConfigResponse : ResponseBase {};

struct PushCallMetadataArgs {
    std::string callId;
    std::optional<std::int64_t> unreadMsgCount;
    std::optional<std::string> callDescription;
    std::optional<std::string> targetId;
    std::optional<std::string> targetDescription;
    std::optional<std::string> remoteErrorInfo;
    std::optional<std::string> productSpecificData;
};
struct PushCallMetadataResponse : ResponseBase {};

struct SendDiagnosticsReportArgs {
    std::optional<std::string> text;
    std::uint8_t reportType = 0;
    std::optional<std::vector<CollectorSpec>> additionalCollectors;
};
// The service's outcome of the report: `apiError` is ServiceFailure when `resultCode` is not Sent.
struct SendDiagnosticsReportResponse : ResponseBase {
    DiagnosticsReportError resultCode = DiagnosticsReportError::Sent;
    std::optional<std::string> message;
};

// ---- Service status ----

struct GetStatusArgs {};
struct StatusStreamArgs {};

// A full snapshot of the service's status. A status from the service always carries the parts up
// to `cameras`; the later ones once the service has reported them.
struct StatusNotification {
    std::int32_t apiError = result::Success;
    // 1 while the service reports itself healthy.
    std::optional<std::uint8_t> health;
    std::optional<std::set<std::string>> loggedUsers;
    // Ids of the calls the service is running.
    std::optional<std::set<std::string>> activeCalls;
    // Device names.
    std::optional<std::vector<std::string>> microphones;
    std::optional<std::vector<std::string>> speakers;
    std::optional<std::vector<std::string>> cameras;
    std::optional<std::vector<MediaDeviceInfo>> microphonesV2;
    std::optional<std::vector<MediaDeviceInfo>> speakersV2;
    std::optional<std::vector<MediaDeviceInfo>> displaysV2;
    std::optional<std::vector<MediaDeviceInfo>> camerasV2;
    std::optional<VolumeInfo> speakerVolume;
    std::optional<DisplayMode> displayMode;
    std::optional<CaptureState> screenCaptureState;
    std::optional<std::string> internalParams;
};

// ---- Per-call notifications ----

struct CallStreamArgs {
    std::optional<std::string> requestId;
    std::optional<std::string> callId;
};

// A snapshot of a call; an absent field means no news.
struct CallState {
    std::optional<std::int64_t> startTs;
    std::optional<MediaState> mediaState;
    std::optional<CallSessionState> sessionState;
    std::optional<bool> accepted;
    std::optional<std::string> joinLink;
    std::optional<TileGroupInfo> listTileGroup;
    std::optional<TileGroupInfo> gridTileGroup;
    std::optional<HandState> handState;
    std::optional<ViewMode> viewMode;
    std::optional<std::uint64_t> microphoneFlags;
    std::optional<std::uint64_t> cameraFlags;
    std::optional<std::uint64_t> screencastFlags;
    // 0 not on hold, 1 on hold by someone else, 2 on hold by this user.
    std::optional<std::uint8_t> holdState;

    friend bool operator==(const CallState&, const CallState&) = default;
};
struct CallNotFound {};
struct CallFailed {};
struct CallEnded {
    CallTerminationSide terminationSide = CallTerminationSide::Client;
    std::optional<std::int32_t> postCallAction;
};
struct OpenChat {};
struct OpenProfile {
    std::string userId;
};
using CallEvent = std::variant<CallNotFound, CallFailed, CallEnded, CallState, OpenChat, OpenProfile>;

struct CallNotification {
    std::int32_t apiError = result::Success;
    std::optional<std::int64_t> errorCode;
    std::optional<std::string> requestId;
    std::optional<std::string> callId;
    std::optional<CallEvent> event;
};

struct PartyStreamArgs {
    std::string callId;
};
struct PartyNotification {
    std::int32_t apiError = result::Success;
    std::string requestId;
    std::string callId;
    std::optional<std::vector<PartyStateChange>> updated;
    std::optional<std::vector<std::string>> removed;
};

// ---- Data requests of the service and the messenger's answers ----

struct NeedCallToken {
    std::string userId;
    bool mayUseCached = false;
};
struct NeedUsersInfo {
    std::string ownerId;
    std::vector<std::string> userIds;
};
struct NeedContactList {
    std::string userId;
    std::string sessionId;
    std::uint64_t pageSize = 0;
    std::optional<std::string> searchFilter;
};
struct NeedContactListPage {
    std::string sessionId;
    std::uint64_t pageToken = 0;
    Direction direction = Direction::Forward;
};
struct AddPartiesToCall {
    std::string callId;
    std::vector<std::string> partyIds;
    // The call link to invite with.
    std::string contextText;
};
struct NetworkQualityInfo {
    std::optional<std::int32_t> networkQuality;
    std::optional<std::int32_t> linkStatus;
    std::string callId;
};
struct CreateCallLink {
    std::string callId;
};
struct StoreSession {
    std::string userId;
    std::string sessionKey;
    std::int64_t sessionNumber = 0;
};
struct NeedUsersAvatars {
    std::uint64_t avatarSize = 0;
    std::vector<std::string> userIds;
};
struct StartRecording {
    std::string callId;
    std::optional<std::string> recordName;
};
struct FastHangup {
    std::string callId;
    std::string reason;
    std::string internalParams;
};
// By position: 0 call token, 1 users info, 2 contact list, 3 contact list page, 4 add parties,
// 5 network quality, 6 create call link, 7 open a chat with a contact (its id), 8 store a session,
// 9 avatars, 10 start recording, 11 fast hang-up.
using DataRequest =
    std::variant<NeedCallToken, NeedUsersInfo, NeedContactList, NeedContactListPage, AddPartiesToCall, NetworkQualityInfo,
                 CreateCallLink, std::string, StoreSession, NeedUsersAvatars, StartRecording, FastHangup>;

struct DataNotification {
    std::int32_t error = result::Success;
    // The service's id of the request.
    std::optional<std::string> requestId;
    std::optional<DataRequest> request;
};

struct DataCallToken {
    std::string userId;
    std::string host;
    std::string userToken;
    std::optional<std::string> appKey;
    std::optional<SessionInfo> sessionInfo;
};
struct DataUsersInfo {
    std::string ownerId;
    std::vector<UserInfo> users;
};
struct DataUsersAvatars {
    std::vector<UserAvatar> items;
};
struct DataContactListPage {
    std::string sessionId;
    std::uint64_t pageToken = 0;
    bool lastPage = false;
    std::vector<UserInfo> contacts;
};
struct DataContactListPageError {
    std::string sessionId;
    std::uint64_t pageToken = 0;
    std::int64_t errorCode = 0;
};
struct DataContactListClosed {
    std::string sessionId;
    std::int64_t errorCode = 0;
};

} // namespace calls::sdk
