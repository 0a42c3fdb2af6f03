#pragma once

#include <QMetaType>
#include <QString>

#include <compare>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sdk/account/participant_entity.h"
#include "sdk/types/call_types.h"
#include "settings/audio_device_settings.h"

// The service's vocabulary of the messenger link: what the IPC adapter's signals carry between the
// RPC threads and the main thread.
namespace SDK {

using ApiReqId = QString;
using ApiUserId = QString;
using ApiCallLink = QString;
using ApiHost = QString;
using ApiSessionId = QString;
using ApiPageToken = std::uint64_t;
using ApiErrorCode = std::int64_t;
using MediaDeviceId = std::string;
// Comes with a call token; a secret that never reaches a log.
using ApiAppKey = std::string;
using ApiInternalParams = std::string;
using ApiUserIdVec = std::vector<std::string>;
using CameraStreamId = std::int64_t;

// A call named by its request id (alternative 0) or by its call id (alternative 1).
struct ApiCallKey {
    QString key;
    bool isCallId = false;

    friend bool operator==(const ApiCallKey&, const ApiCallKey&) = default;
};

// The token text is a secret and never reaches a log.
struct ApiUserToken {
    QString token;
    std::int32_t kind = 0; // 0 user token, 1 call token
};

struct ApiSessionInfo {
    std::string key; // a secret
    std::int64_t value = 0;
};

struct ApiFastCallSetupInfo {
    QString conversationId;
    std::optional<QString> joinLink;
    QString internalCallerParams;
};

struct ApiFastCallErrorInfo {
    ApiErrorCode errorCode = 0;
    QString targetId;
    QString targetDescription;
};

struct ApiImageBlob {
    QString userId;
    std::uint64_t size = 0;
    std::shared_ptr<std::vector<std::uint8_t>> data; // shared by every copy of the blob
};

struct ApiProductSpecificData {
    QString userId;
    QString data;
};

struct ApiContactEntity {
    QString id;
    QString firstName;
    QString lastName;
    QString avatarUrl;
    bool canSelect = false;
    std::optional<std::int32_t> attribute;
    std::optional<std::int64_t> lastSeenTime;
    std::optional<bool> flag1;
    std::optional<bool> flag2;
    std::optional<std::int64_t> participantsCount;
};

struct MediaDeviceInfo {
    MediaDeviceId id;
    std::string name;
    std::optional<std::string> text3;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
};

enum class CallState : std::int32_t { PREPARED = 0, WAITING_HALL = 1, MAIN_CALL = 2 };
enum class CallTerminationSide : std::int32_t { CLIENT = 0, SERVER = 1 };
enum class MediaDeviceType : std::int32_t { MICROPHONE = 0, SCREENCAST = 1, SPEAKER = 2, CAMERA = 3, DISPLAY = 4 };
enum class Direction : std::int32_t { FORWARD = 0, BACKWARD = 1 };
enum class ApiPostCallAction : std::int32_t { REDIAL = 0, OPEN_CHAT = 1 };
enum class NetworkQuality : std::int32_t { BAD = 0, GOOD = 1 };
enum class LinkStatus : std::int32_t { DOWN = 0, UP = 1 };
enum class ViewMode : std::int32_t { GRID = 0, SPEAKER = 1, PIP = 2 };
enum class CaptureState : std::int32_t { NONE = 0, READY = 1, ON = 2 };
enum class DisplayMode : std::int32_t { INDIVIDUAL = 0, REPLICATED = 1 };
enum class WindowAction : std::int32_t { HIDE = 0, SHOW = 1, MINIMIZE = 2, FULLSCREENIZE = 3 };
enum class IncomingCallAction : std::int32_t { PREPARE = 0, INDICATE_BUSY = 1, REJECT = 2, ACCEPT = 3 };
enum class DiagnosticsReportError : std::int32_t {};
enum class PartyState : std::uint8_t {};

struct TileGroup {
    std::uint32_t pageCount = 0;
    std::uint32_t currentPage = 0;
};

struct TileGroupsInfo {
    std::optional<TileGroup> list;
    std::optional<TileGroup> grid;
};

struct ApiNetworkQualityReport {
    std::optional<NetworkQuality> quality;
    std::optional<LinkStatus> linkStatus;
};

using Volume = calls::Volume;

// The comparisons exist because the meta-type system looks through std::variant for them.
struct UnknownCollectorSpec {
    friend auto operator<=>(const UnknownCollectorSpec&, const UnknownCollectorSpec&) = default;
};

struct RegexCollectorSpec {
    std::string name;
    std::string directory; // UTF-8
    std::string pattern;   // ECMAScript, matched against whole file names

    friend auto operator<=>(const RegexCollectorSpec&, const RegexCollectorSpec&) = default;
};

using CollectorSpecs = std::vector<std::variant<UnknownCollectorSpec, RegexCollectorSpec>>;
using ApiImageBlobVec = std::vector<ApiImageBlob>;
using ApiProductSpecificDataVec = std::vector<ApiProductSpecificData>;
using ApiContactEntityVec = std::vector<ApiContactEntity>;
using MediaDeviceInfoVec = std::vector<MediaDeviceInfo>;
using PartyStateVec = std::vector<PartyState>;

} // namespace SDK

Q_DECLARE_METATYPE(SDK::ApiUserToken)
Q_DECLARE_METATYPE(SDK::WindowAction)
Q_DECLARE_METATYPE(SDK::IncomingCallAction)
Q_DECLARE_METATYPE(SDK::ViewMode)
Q_DECLARE_METATYPE(SDK::DisplayMode)
Q_DECLARE_METATYPE(SDK::MediaDeviceType)
Q_DECLARE_METATYPE(SDK::CaptureState)
Q_DECLARE_METATYPE(SDK::PartyState)
