#pragma once

#include "core/types/participant_key.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Text readers shared by the participant and stream key parsers.
namespace calls::detail {

// A signed decimal 64-bit number that spans the whole text: leading white space and one sign are
// accepted, an empty text reads as 0, overflow and trailing characters fail.
std::optional<std::int64_t> readWholeNumber(std::string_view text);

// The number at the start of the text the way strtoll reads it: white space and one sign skipped,
// digits taken, the rest ignored. Absent when there are no digits or the value overflows.
// `consumed` receives the length read.
std::optional<std::int64_t> readLeadingNumber(std::string_view text, std::size_t* consumed = nullptr);

// "u<n>", "g<n>" or a bare number into id and type; false leaves the target untouched.
bool parseUGToken(ParticipantIdInternal& target, std::string_view token);
// "d<n>" with n in -128..127 into deviceIdx; false leaves the target untouched.
bool parseDToken(ParticipantKeyInternal& target, std::string_view token);

// Calls `onToken` for every ':'-separated token; a single trailing ':' is ignored, any other
// empty token fails. Gives false when the text is malformed or a callback returned false.
template <class OnToken>
bool forEachKeyToken(std::string_view text, OnToken&& onToken)
{
    while (!text.empty()) {
        const auto colon = text.find(':');
        const auto token = text.substr(0, colon);
        if (token.empty() || !onToken(token)) {
            return false;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(colon + 1);
    }
    return true;
}

inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace calls::detail
