#pragma once

#include <QString>

#include <any>
#include <cstdint>
#include <optional>

namespace SDK {

// Kinds of the errors the calls SDK reports; the messenger gets their names.
enum class ErrorType : std::int32_t {
    UNKNOWN = 0,
    CANCELED = 1,
    OBJECT_DESTROYED = 2,
    INVALID_OBJECT_STATE = 3,
    INVALID_INPUT_ARGUMENTS = 4,
    CALL_TOKEN = 5,
    CALL_INIT_FAILURE = 6,
    CALL_ACCEPTED_BY_OTHER = 7,
    CALL_ALREADY_STARTED = 8,
    CALL_ALREADY_ENDED = 9,
    CALL_ENDED = 10,
    CALL_NOT_CHAT_PARTICIPANT = 11,
    CALL_WAIT_FOR_ADMIN = 12,
    CALL_PARTICIPANTS_LIMIT_EXCEEDED = 13,
    OBSOLETE_CLIENT = 14,
    BANNED_BY_ADMINISTRATOR = 15,
    REJECTED_BY_ADMINISTRATOR = 16,
    REMOVED_BY_ADMINISTRATOR = 17,
    CALL_KILLED_FOR_ALL = 18,
    USER_LIMIT_REACHED = 19,
    ANONYMOUS_USERS_NOT_ALLOWED = 20,
    ENTERED_FROM_ANOTHER_DEVICE = 21,
    CALL_JOIN_TIMEOUT = 22,
    CALL_LATER = 23,
    HUNGUP = 24,
    CONCURRENT_CALL = 25,
};

// An error of the calls SDK: its kind, a text for people and whatever else the reporter attached.
struct Error {
    ErrorType type = ErrorType::UNKNOWN;
    std::optional<QString> message;
    std::optional<std::any> details;
};

// "CANCELED", ...; an empty text for a number outside the table.
const char* errorTypeName(ErrorType type);

} // namespace SDK
