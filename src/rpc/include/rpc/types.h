#pragma once

// Value types shared by both ends of the messenger <-> service link.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace calls::sdk {

// Result codes carried by every answer and stream notification (`apiError`, `error`).
namespace result {
inline constexpr std::int32_t Success = 0;
// The request was malformed or named nothing the service could act on.
inline constexpr std::int32_t InvalidRequest = 1;
// The link failed: no connection, refused handshake, connection lost. A stream ends after it.
inline constexpr std::int32_t TransportError = 2;
// The service ended the operation because it is stopping.
inline constexpr std::int32_t ServiceStopped = 3;
// The service took the request and failed it, or cannot serve it.
inline constexpr std::int32_t ServiceFailure = 4;
// The stream reached its time-to-live (or fell behind); subscribe again.
inline constexpr std::int32_t TimeToLiveExpired = 5;
} // namespace result

// Enumerations travel as their number: a value outside the named ones crosses the link unchanged.
enum class CallSessionState : std::int32_t { Prepared = 0, WaitingHall = 1, MainCall = 2, PostCall = 3 };
enum class CallTerminationSide : std::int32_t { Client = 0, Server = 1 };
enum class MediaDeviceType : std::int32_t { Microphone = 0, Screencast = 1, Speaker = 2, Camera = 3, Display = 4 };
enum class PostCallAction : std::int32_t { Redial = 0, OpenChat = 1 };
// 0 sent, 1 already in progress, 4 failed, 5 collector creation failed, 6 unknown collector kind.
enum class DiagnosticsReportError : std::int32_t { Sent = 0, InProgress = 1, Failed = 4 };
enum class HandState : std::uint8_t { Down = 0, Up = 1 };
enum class ViewMode : std::uint8_t { Grid = 0, Speaker = 1, Pip = 2 };
enum class CaptureState : std::int32_t { None = 0, Ready = 1, On = 2 };
enum class DisplayMode : std::uint8_t { Individual = 0, Replicated = 1 };
enum class WindowAction : std::int32_t { Hide = 0, Show = 1, Minimize = 2, Fullscreenize = 3 };
enum class IncomingCallAction : std::int32_t {
    Prepare = 0,
    DeclineOne = 1,
    DeclineTwo = 2,
    Accept = 3,
    IndicateBusy = DeclineOne,
    Reject = DeclineTwo,
};
enum class Direction : std::int32_t { Forward = 0, Backward = 1 };
enum class NetworkQuality : std::int32_t { Bad = 0, Good = 1 };
enum class LinkStatus : std::int32_t { Down = 0, Up = 1 };
enum class PartyState : std::uint8_t { Inactive = 0, Active = 1 };

// A call named by its call id (`isCallId`) or by the request id of the request that started it.
struct CallKey {
    std::string key;
    bool isCallId = false;

    friend bool operator==(const CallKey&, const CallKey&) = default;
};

struct TileGroupInfo {
    std::uint32_t pageCount = 0;
    std::uint32_t currentPage = 0;

    friend bool operator==(const TileGroupInfo&, const TileGroupInfo&) = default;
};

struct VolumeInfo {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t current = 0;
    bool mute = false;

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

struct MediaDeviceInfo {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::uint8_t isDefault = 0;
    std::uint8_t isCommunication = 0;

    friend bool operator==(const MediaDeviceInfo&, const MediaDeviceInfo&) = default;
};

struct FastCallSetupInfo {
    std::string conversationId;
    std::optional<std::string> joinLink;
    std::string internalCallerParams;

    friend bool operator==(const FastCallSetupInfo&, const FastCallSetupInfo&) = default;
};

struct FastCallErrorInfo {
    std::int64_t failureCode = 0;
    std::string targetId;
    std::string targetDescription;

    friend bool operator==(const FastCallErrorInfo&, const FastCallErrorInfo&) = default;
};

struct SessionInfo {
    std::string sessionKey;
    std::int64_t sessionNumber = 0;

    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

struct NetworkQualityReport {
    std::optional<NetworkQuality> quality;
    std::optional<LinkStatus> linkStatus;

    friend bool operator==(const NetworkQualityReport&, const NetworkQualityReport&) = default;
};

struct CasedName {
    std::int32_t nameCase = 0;
    std::string name;

    friend bool operator==(const CasedName&, const CasedName&) = default;
};

struct AvatarInfo {
    std::uint64_t size = 0;
    std::optional<std::string> url;
    std::optional<std::vector<std::uint8_t>> image;

    friend bool operator==(const AvatarInfo&, const AvatarInfo&) = default;
};

// One user or chat as the messenger describes it to the service.
struct UserInfo {
    std::string userId;
    std::vector<CasedName> firstNames;
    std::vector<CasedName> lastNames;
    std::optional<std::int32_t> gender;
    bool flag = false;
    std::vector<AvatarInfo> avatars;
    std::optional<std::int64_t> extraValue;
    std::optional<bool> extraFlag1;
    std::optional<bool> extraFlag2;
    std::optional<std::int64_t> chatValue;
    std::optional<std::string> productSpecificData;

    friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

struct UserAvatar {
    std::string userId;
    AvatarInfo avatar;

    friend bool operator==(const UserAvatar&, const UserAvatar&) = default;
};

struct PartyStateChange {
    std::string id;
    PartyState state = PartyState::Inactive;

    friend bool operator==(const PartyStateChange&, const PartyStateChange&) = default;
};

// Microphone, camera and screencast of the own participant.
struct MediaState {
    bool microphone = false;
    bool camera = false;
    bool screencast = false;

    friend bool operator==(const MediaState&, const MediaState&) = default;
};

// Additional file collectors of a diagnostics report.
struct UnknownCollectorSpec {
    friend bool operator==(const UnknownCollectorSpec&, const UnknownCollectorSpec&) = default;
};
struct RegexCollectorSpec {
    std::string name;
    std::string directory;
    std::string pattern;

    friend bool operator==(const RegexCollectorSpec&, const RegexCollectorSpec&) = default;
};
using CollectorSpec = std::variant<UnknownCollectorSpec, RegexCollectorSpec>;

} // namespace calls::sdk
