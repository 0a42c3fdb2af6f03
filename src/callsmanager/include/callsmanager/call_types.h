#pragma once

// Records that the messenger and the calls library exchange about calls, users and their data.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "callsmanager/contact_id.h"
#include "platform/export.h"

namespace OvTypes {

// A messenger chat id. Kept apart from ContactId so that a call target says which of the two it is.
class RUDIV_EXPORT ChatId {
public:
    constexpr ChatId() = default;
    constexpr ChatId(std::int64_t value)
        : m_value(value)
    {
    } // NOLINT(google-explicit-constructor)

    constexpr std::int64_t value() const { return m_value; }
    std::string toString() const;

    friend constexpr bool operator==(ChatId, ChatId) = default;
    friend constexpr auto operator<=>(ChatId, ChatId) = default;

private:
    std::int64_t m_value = 0;
};

} // namespace OvTypes

template <>
struct std::hash<OvTypes::ChatId> {
    std::size_t operator()(OvTypes::ChatId id) const noexcept { return std::hash<std::int64_t>{}(id.value()); }
};

namespace OvTypes::Calls {

// What the messenger shows of a call.
enum class SessionState : std::int32_t {
    None = 0,
    Prepared = 1,
    WaitingHall = 2,
    OnHold = 3,
    InCall = 4,
    PostCall = 5,
};

// What the post-call view offers next.
enum class PostCallAction : std::int32_t {
    None = 0,
    OpenChat = 1,
    Redial = 2,
};

// Why a call failed. The values 1 to 16 are in use; the messenger gives them their texts.
enum class CallFailedReason : std::int32_t {
    Unknown = 1,
    ServiceNotRunning = 13,
};

using CallTarget = std::variant<ContactId, ChatId>;

struct CallFailedDescription {
    CallTarget target;
    std::string description;
    CallFailedReason reason = CallFailedReason::Unknown;
};

struct ViewModeParameters {
    unsigned int listCurrentPage = 0;
    unsigned int listPageCount = 0;
    unsigned int gridCurrentPage = 0;
    unsigned int gridPageCount = 0;
    // The call window shows the grid.
    bool viewModeFlag = false;

    friend bool operator==(const ViewModeParameters&, const ViewModeParameters&) = default;
};

struct ParticipantsParameters {
    struct Participant {
        ContactId id;
        // 1 while the party takes part in the call.
        std::int32_t active = 0;

        friend bool operator==(const Participant&, const Participant&) = default;
    };
    std::vector<Participant> updated;
    std::vector<ContactId> removed;

    friend bool operator==(const ParticipantsParameters&, const ParticipantsParameters&) = default;
};

} // namespace OvTypes::Calls

namespace Calls {

// The number under which the library follows one call; -1: no call.
using StreamId = std::int32_t;

struct FastCallSetupInfo {
    std::string internalCallerParams;
    std::string conversationId;
};

enum class CallLinkKind : std::int32_t {
    Call = 0,
    // The link of a chat's group call.
    Chat = 1,
};

// The messenger's options for a call it starts, joins or answers.
struct CallParameters {
    bool micro = false;
    bool camera = false;
    std::optional<std::string> preferredMicro;
    std::optional<std::string> preferredSpeaker;
    std::optional<std::string> preferredCamera;
    std::optional<std::string> callDescription;
    std::optional<std::string> externalLink;
    CallLinkKind linkKind = CallLinkKind::Call;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
    // The remote caller of an incoming call.
    std::optional<OvTypes::ContactId> callerId;
    // The chat a joined link belongs to.
    OvTypes::ChatId chatId;
};

enum class DeclineOption : std::int32_t {
    Reject = 0,
    IndicateBusy = 1,
};

// What the library knows of one followed call.
struct StreamCreds {
    StreamId streamId = -1;
    std::string requestId;
    OvTypes::Calls::SessionState sessionState = OvTypes::Calls::SessionState::None;
    std::optional<int> microphoneFlags;
    std::optional<int> cameraFlags;
    std::optional<int> screencastFlags;
    std::optional<std::int64_t> startTs;
    bool microphoneOn = false;
    bool cameraOn = false;
    bool screencastOn = false;
    bool accepted = false;
    std::string joinLink;

    friend bool operator==(const StreamCreds&, const StreamCreds&) = default;
};

// Facts about a call that only the messenger knows.
struct CallMetadata {
    std::optional<std::int64_t> unreadMsgCount;
    std::optional<std::string> callDescription;
    std::optional<std::string> targetId;
    std::optional<std::string> targetDescription;
};

enum class AuthorizationResult : std::int32_t {
    Success = 0,
    Failed = 1,
};

enum class ConfigResult : std::int32_t {
    Success = 0,
    Failed = 1,
};

// ---- What the messenger's data providers hand over ----

struct SessionInfo {
    std::string sessionKey;
    std::int64_t sessionNumber = 0;

    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

struct CallsConfiguration {
    std::string userToken;
    // URL of the calls servers.
    std::string endpoint;
    std::optional<SessionInfo> sessionInfo;
};

struct UserInfo {
    OvTypes::ContactId contactId;
    // 0 unknown, 1 and 2 the two genders; other codes are passed on as unknown.
    std::uint8_t gender = 0;
    std::string avatarUrl;
    std::string firstName;
    std::string lastName;
};

// A contact or a chat that can be invited into a call.
struct CallParticipantCandidate {
    OvTypes::ContactId contactId;
    std::string avatarUrl;
    std::string name;
    std::optional<std::int64_t> extraValue;
    OvTypes::ChatId chatId;
    std::string chatAvatarUrl;
    std::string chatTitle;
    std::int64_t chatValue = 0;
    bool isChat = false;
    bool flag = false;
};

struct CallCandidatesData {
    std::vector<OvTypes::ContactId> contacts;
    std::vector<OvTypes::ChatId> chats;
    std::string contextText;

    friend bool operator==(const CallCandidatesData&, const CallCandidatesData&) = default;
};

} // namespace Calls
