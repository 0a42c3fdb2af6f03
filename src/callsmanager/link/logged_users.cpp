#include "link/logged_users.h"

#include <utility>

namespace Calls::Native {

void LoggedUsers::setUsers(std::vector<OvTypes::ContactId> users)
{
    std::lock_guard lock(m_mutex);
    m_users.swap(users);
}

std::vector<OvTypes::ContactId> LoggedUsers::getUsers() const
{
    std::lock_guard lock(m_mutex);
    return m_users;
}

OvTypes::ContactId toUserId(std::string_view text) { return OvTypes::ContactId::fromString(text); }

std::string toSdkUserId(OvTypes::ContactId id) { return id.toString(); }

} // namespace Calls::Native
