#pragma once

#include <string>
#include <string_view>

namespace calls {

// Roles of a participant; no flag set means a regular user.
struct ParticipantRoles {
    bool admin = false;
    bool creator = false;

    friend bool operator==(const ParticipantRoles&, const ParticipantRoles&) = default;
};

// "regular user(s)", or "creator" and "admin(s)" joined with ",".
std::string toString(const ParticipantRoles& roles, bool plural);

namespace util {

// The texts in order with `separator` between neighbours; the result is sized once.
template <class Texts>
std::string join(const Texts& texts, std::string_view separator)
{
    std::size_t length = 0;
    std::size_t count = 0;
    for (const auto& text : texts) {
        length += std::string_view{text}.size();
        ++count;
    }
    if (count > 1) {
        length += separator.size() * (count - 1);
    }
    std::string result;
    result.reserve(length);
    bool first = true;
    for (const auto& text : texts) {
        if (!first) {
            result.append(separator);
        }
        result.append(std::string_view{text});
        first = false;
    }
    return result;
}

} // namespace util

} // namespace calls
