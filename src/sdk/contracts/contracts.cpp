#include "sdk/contracts/contracts_factory.h"

#include <array>

// The interfaces' destructors, defined once so that their type information lives here.
namespace SDK {

JoinConnectionInfoResolver::~JoinConnectionInfoResolver() = default;
FastCallHanguper::~FastCallHanguper() = default;
CallAuthProvider::~CallAuthProvider() = default;
ContractsFactory::~ContractsFactory() = default;

const char* errorTypeName(ErrorType type)
{
    static constexpr std::array<const char*, 26> names{
        "UNKNOWN",
        "CANCELED",
        "OBJECT_DESTROYED",
        "INVALID_OBJECT_STATE",
        "INVALID_INPUT_ARGUMENTS",
        "CALL_TOKEN",
        "CALL_INIT_FAILURE",
        "CALL_ACCEPTED_BY_OTHER",
        "CALL_ALREADY_STARTED",
        "CALL_ALREADY_ENDED",
        "CALL_ENDED",
        "CALL_NOT_CHAT_PARTICIPANT",
        "CALL_WAIT_FOR_ADMIN",
        "CALL_PARTICIPANTS_LIMIT_EXCEEDED",
        "OBSOLETE_CLIENT",
        "BANNED_BY_ADMINISTRATOR",
        "REJECTED_BY_ADMINISTRATOR",
        "REMOVED_BY_ADMINISTRATOR",
        "CALL_KILLED_FOR_ALL",
        "USER_LIMIT_REACHED",
        "ANONYMOUS_USERS_NOT_ALLOWED",
        "ENTERED_FROM_ANOTHER_DEVICE",
        "CALL_JOIN_TIMEOUT",
        "CALL_LATER",
        "HUNGUP",
        "CONCURRENT_CALL",
    };
    const auto index = static_cast<std::int32_t>(type);
    return index >= 0 && index < static_cast<std::int32_t>(names.size()) ? names[static_cast<std::size_t>(index)] : "";
}

} // namespace SDK
