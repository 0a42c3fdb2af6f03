#pragma once

#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sdk/account/entity_id.h"
#include "sdk/account/metatype_alias.h"
#include "sdk/account/user_info.h"

// The vocabulary the account layer shares with the account API. The enumerations travel as short
// lower-case texts.
namespace RurudApi {
Q_NAMESPACE

enum class ApiErrorKind : std::int32_t {
    Success = 0,
    RequestNotCreated = 1,
    NetworkAbortedError = 2,
    InvalidAuthorisationRole = 3,
    TooManyRequests = 4,
    UnexpectedAnswer = 5,
    UnknownNetworkError = 6,
    NetworkTimeoutError = 7,
    NetworkAbortedRequest = 8,
    InvalidJson = 9,
    AuthorizationInfoDoesNotExist = 10,
    InvalidSession = 11,
    InternalServerError = 12,
    UnknownError = 13,
    UnknownAuthorizationError = 14,
    LongPollError = 15,
    AccessDeniedError = 16,
    NotFoundError = 17,
    CallNotFound = 18,
    CallRequiresAuth = 19,
    CaptchaNeeded = 20,
    CaptchaRejected = 21,
    InvalidCaptcha = 22,
    UnsetOrInvalidParameterValue = 23,
    CallJoinNotAllowed = 24,
    CallChatLimitReached = 25,
    InvalidJoinLink = 26,
    InvalidRequest = 27,
    FloodControl = 28,
    InviteLinkExpired = 29,
    ExecuteFailedToCompile = 30,
    ExecuteResponseTooBig = 31,
    ParticipantNameIsNotValid = 32,
    InvalidSecret = 33,
};
Q_ENUM_NS(ApiErrorKind)

// The enumerator names are the wire texts.
enum class Lang : std::int32_t { ru = 0, uk = 1, be = 2, en = 3, es = 4, fi = 5, de = 6, it = 7 };
Q_ENUM_NS(Lang)

// How a scheduled call repeats.
enum class RecurrenceRule : std::int32_t {
    Daily = 0,
    Monthly = 1,
    Weekly = 2,
    Yearly = 3,
    SameWeekDay = 4,
    Never = 5,
    Weekdays = 6,
    Weekend = 7,
};
Q_ENUM_NS(RecurrenceRule)

enum class Mute : std::int32_t { Mute = 0, MutePermanent = 1, Unmute = 2 };
Q_ENUM_NS(Mute)

// Who may watch a video. Not part of the meta-object: it has no names there.
enum VideoPrivacy : std::int32_t { OnlySelf = 0, Friends = 1, All = 2 };

// Unknown texts give the defaults: Never, MutePermanent and en. A value outside its enumeration
// gives "unmute" for mute modes, "en" for languages and a null text for video privacy.
QString recurrenceRuleStrFromEnum(RecurrenceRule rule);
RecurrenceRule recurrenceRuleFromStr(const QString& text);
QString muteStrFromEnum(Mute mute);
Mute muteFromStr(const QString& text);
QString langStrFromEnum(Lang lang);
Lang langFromStr(const QString& text);
QString videoPrivacyStrFromEnum(VideoPrivacy privacy);

bool isNetworkError(ApiErrorKind kind);

// An optional text of a user with two numbers beside it.
struct UserTextEntry {
    QString m_text;
    std::int32_t m_first = 0;
    std::int32_t m_second = 0;

    friend bool operator==(const UserTextEntry&, const UserTextEntry&) = default;
};

// A user as the account API describes one.
struct UserInfoInternal {
    std::int64_t m_id = 0;
    account::NameTable m_firstNames;
    account::NameTable m_lastNames;
    std::unordered_map<std::int32_t, QString> m_extraTexts;
    QRectF m_area{0.0, 0.0, 100.0, 100.0}; // compared fuzzily
    std::optional<UserTextEntry> m_optionalEntry;
    std::int32_t m_gender = 0; // as account::UserInfo's
    bool m_flagA = false;
    bool m_flagB = false;

    // The flags do not make two users differ.
    friend bool operator==(const UserInfoInternal& a, const UserInfoInternal& b);
    friend bool operator!=(const UserInfoInternal& a, const UserInfoInternal& b) { return !(a == b); }
};

// Hashes a name key with Qt's string hash and seed 0.
struct NameKeyHash {
    std::size_t operator()(const QString& key) const noexcept { return qHash(key, 0); }
};

// The names a user gave to another user, by key text.
struct UserEditedNames {
    account::EntityId m_userId;
    std::unordered_map<QString, QString, NameKeyHash> m_names;
};
using UserEditedNamesV = std::vector<UserEditedNames>;

struct VideoSearchParams {
    std::int32_t m_offset = 0;
    std::int32_t m_count = 0;
    std::int32_t m_sort = 0;
    bool m_hdOnly = false;
    bool m_safeSearch = false;
    bool m_liveOnly = false;

    friend bool operator==(const VideoSearchParams&, const VideoSearchParams&) = default;
};

// The URL tables of video info records are keyed by (first, second).
using VideoUrlKey = std::pair<std::int32_t, std::int32_t>;
struct VideoUrlKeyHash {
    std::size_t operator()(const VideoUrlKey& key) const noexcept
    {
        const auto first = static_cast<std::uint64_t>(static_cast<std::int64_t>(key.first));
        const auto second = static_cast<std::uint64_t>(static_cast<std::int64_t>(key.second));
        return static_cast<std::size_t>(first ^ (second << 16));
    }
};

} // namespace RurudApi

Q_DECLARE_METATYPE(RurudApi::VideoPrivacy)
Q_DECLARE_METATYPE(RurudApi::UserInfoInternal)

RUDIV_DECLARE_METATYPE_WITH_ALIAS(std::vector<RurudApi::UserEditedNames>, "RurudApi::UserEditedNamesV")
