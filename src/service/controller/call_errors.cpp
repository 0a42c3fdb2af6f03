#include "controller/call_errors.h"

#include <QObject>

#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace Controllers {

namespace {

constexpr SDK::ApiErrorCode kDefaultMessengerCode = 503;
constexpr Zired::PostmortemCase kDefaultCase = -1;

// Indexed by code - 1 for the codes 1 to 21.
constexpr std::array<SDK::ApiErrorCode, 21> kMessengerCodes = {
    406, 503, 503, 503, 503, 504, 503, 503, 503, 410, 489, 490, 503, 503, 503, 503, 403, 503, 503, 503, 483,
};
constexpr std::array<Zired::PostmortemCase, 21> kPostmortemCases = {
    406, -1, -1, -1, -1, 504, -1, -1, -1, 410, 489, 490, 491, -1, -1, -1, 403, -1, -1, -1, 483,
};

// Kept for the life of the process; the calls SDK builds its end texts from the same ones.
const QString& translated(const char* source)
{
    static std::map<std::string_view, QString> cache;
    auto found = cache.find(source);
    if (found == cache.end()) {
        found = cache.emplace(source, QObject::tr(source)).first;
    }
    return found->second;
}

bool containsAny(const QString& text, const std::vector<const char*>& sources)
{
    for (const char* source : sources) {
        if (text.contains(translated(source))) {
            return true;
        }
    }
    return false;
}

} // namespace

const char* errorName(std::int32_t code) { return SDK::errorTypeName(static_cast<SDK::ErrorType>(code)); }

SDK::ApiErrorCode messengerErrorCode(std::int32_t code)
{
    return code >= 1 && code <= 21 ? kMessengerCodes[code - 1] : kDefaultMessengerCode;
}

Zired::PostmortemCase postmortemCase(std::int32_t code)
{
    return code >= 1 && code <= 21 ? kPostmortemCases[code - 1] : kDefaultCase;
}

CallErrorCode errorCodeFromEndTexts(const QString& errorText, const QString& errorCaption)
{
    if (errorText.isEmpty() && errorCaption.isEmpty()) {
        return CallErrorCode::HUNGUP;
    }
    struct Row {
        CallErrorCode result;
        std::vector<const char*> texts;
        std::vector<const char*> captions;
    };
    static const Row rows[] = {
        {CallErrorCode::CANCELED, {"Try to send a message or call later"}, {"Call has been rejected"}},
        {CallErrorCode::CALL_INIT_FAILURE,
         {"Check your internet connection and_try joining the_call again", "Check your internet connection and_try calling back"},
         {"Connection problems", "Call dropped"}},
        {CallErrorCode::CALL_ENDED, {"Try to send a message or call later"}, {"Call timed out"}},
        {CallErrorCode::REMOVED_BY_ADMINISTRATOR,
         {"You will be able to return to the call if the administrator hasn't removed you permanently"},
         {"You were removed from call"}},
        {CallErrorCode::ENTERED_FROM_ANOTHER_DEVICE, {"You have entered the call from another device"}, {"Call dropped"}},
    };
    for (const Row& row : rows) {
        if (containsAny(errorText, row.texts) && containsAny(errorCaption, row.captions)) {
            return row.result;
        }
    }
    return CallErrorCode::UNKNOWN;
}

} // namespace Controllers
