#pragma once

// What the service end receives: one record per request or data answer of the messenger.
// `reqId` is the id the link gave the request; answers to the service's own data requests carry
// the id of the request they answer when the link can pair them.

#include "rpc/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calls::sdk {

struct UserToken {
    std::string token;
    // 1: a call token.
    std::int32_t type = 0;
};

struct LoginRequestEvent {
    std::string reqId;
    std::string userId;
    std::optional<UserToken> token;
};
struct LogoutRequestEvent {
    std::string reqId;
    std::string userId;
};
// Answered through Server::setApiResult with the same `reqId`.
struct GetInternalParamsRequestEvent {
    std::uint64_t reqId = 0;
    std::string appKey;
    bool supportsAddParticipant = false;
    bool supportsP2PRelay = false;
    bool supportsWaitForAdmin = false;
    bool supportsHold = false;
};
struct ChangeMyMediaRequestEvent {
    std::string reqId;
    std::string callId;
    bool microOn = false;
    bool cameraOn = false;
};
struct ChangeVisiblePageRequestEvent {
    std::string reqId;
    std::string callId;
    std::optional<std::uint32_t> tileListPageIdx;
    std::optional<std::uint32_t> tileGridPageIdx;
};
struct ChangeHandStateRequestEvent {
    std::string reqId;
    std::string callId;
    HandState handState = HandState::Down;
};
struct ChangeViewModeRequestEvent {
    std::string reqId;
    std::string callId;
    ViewMode viewMode = ViewMode::Grid;
};
struct HoldCallRequestEvent {
    std::string reqId;
    std::string callId;
};
struct ResumeCallRequestEvent {
    std::string reqId;
    std::string callId;
};
struct EndCallRequestEvent {
    std::string reqId;
    CallKey callKey;
};
struct ChangeCallWindowRequestEvent {
    std::string reqId;
    CallKey callKey;
    WindowAction action = WindowAction::Hide;
    bool isCasual = false;
};
struct ChangeMediaSettingsRequestEvent {
    std::string reqId;
    std::optional<std::string> callId;
    std::optional<std::string> targetMicro;
    std::optional<std::string> targetSpeaker;
    std::optional<std::string> targetDisplay;
    std::optional<std::string> targetCamera;
    std::optional<bool> microOn;
    std::optional<bool> cameraOn;
    std::optional<bool> screencastOn;
    std::optional<std::uint32_t> volumeLevel;
    std::optional<bool> volumeMute;
    std::optional<DisplayMode> displayMode;
    // 0 selects devices by name, anything else by system id.
    std::uint8_t deviceSelectionMode = 0;
};
// Answered through Server::setDiagnosticsReportResult with the same `reqId`.
struct SendDiagnosticsReportRequestEvent {
    std::string reqId;
    std::uint8_t reportType = 0;
    std::optional<std::vector<CollectorSpec>> additionalCollectors;
    std::optional<std::string> text;
};
struct NewCallRequestEvent {
    std::string reqId;
    std::string userId;
    bool microOn = false;
    bool cameraOn = false;
    bool chatCall = false;
    std::optional<std::string> link;
    std::optional<std::string> peerId;
    std::optional<std::string> preferredMicro;
    std::optional<std::string> preferredSpeaker;
    std::optional<std::string> preferredCamera;
    std::optional<std::string> callDescription;
    std::optional<std::string> externalLink;
    std::optional<std::string> createCallPayload;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
    std::optional<FastCallErrorInfo> fastCallErrorInfo;
    bool selectDeviceById = false;
};
struct ProcessIncomingCallRequestEvent {
    std::string reqId;
    std::string callId;
    IncomingCallAction action = IncomingCallAction::Prepare;
    std::string userId;
    bool microOn = false;
    bool cameraOn = false;
    std::optional<std::string> callerId;
    std::optional<std::string> callerDescription;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
};
struct ConfigEvent {
    std::string reqId;
    std::string ownerId;
    std::string config;
};
struct CallMetadataEvent {
    std::string reqId;
    std::string callId;
    std::optional<std::int64_t> unreadMsgCount;
    std::optional<std::string> callDescription;
    std::optional<std::string> targetId;
    std::optional<std::string> targetDescription;
    std::optional<std::string> remoteErrorInfo;
    std::optional<std::string> productSpecificData;
};
struct CallTokenDataEvent {
    std::optional<std::string> reqId;
    std::string userId;
    std::string host;
    std::string token;
    std::optional<std::string> appKey;
    std::optional<SessionInfo> sessionInfo;
};
struct UsersInfoDataEvent {
    std::optional<std::string> reqId;
    std::string ownerId;
    std::vector<UserInfo> users;
};
struct UsersAvatarsDataEvent {
    std::optional<std::string> reqId;
    std::vector<UserAvatar> items;
};
struct ContactListPageDataEvent {
    std::optional<std::string> reqId;
    std::string sessionId;
    std::uint64_t pageToken = 0;
    bool lastPage = false;
    std::vector<UserInfo> contacts;
};
struct ContactListPageErrorDataEvent {
    std::optional<std::string> reqId;
    std::string sessionId;
    std::uint64_t pageToken = 0;
    std::int64_t errorCode = 0;
};
struct ContactListClosedDataEvent {
    std::optional<std::string> reqId;
    std::string sessionId;
    std::int64_t errorCode = 0;
};

} // namespace calls::sdk
