#include "core/types/participant_roles.h"

#include <array>
#include <span>
#include <string>

namespace calls {

std::string toString(const ParticipantRoles& roles, bool plural)
{
    const std::string_view suffix = plural ? "s" : "";
    if (!roles.admin && !roles.creator) {
        return std::string{"regular user"}.append(suffix);
    }
    std::array<std::string, 2> parts;
    std::size_t count = 0;
    if (roles.creator) {
        parts[count++] = "creator";
    }
    if (roles.admin) {
        parts[count++] = std::string{"admin"}.append(suffix);
    }
    return util::join(std::span{parts.data(), count}, ",");
}

} // namespace calls
