#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "callsmanager/contact_id.h"

namespace Calls::Native {

// The messenger users that the calls service reports as logged in.
class ILoggedUsers {
public:
    virtual ~ILoggedUsers() = default;
    virtual void setUsers(std::vector<OvTypes::ContactId> users) = 0;
    virtual std::vector<OvTypes::ContactId> getUsers() const = 0;
};

class LoggedUsers final : public ILoggedUsers {
public:
    void setUsers(std::vector<OvTypes::ContactId> users) override;
    std::vector<OvTypes::ContactId> getUsers() const override;

private:
    mutable std::mutex m_mutex;
    std::vector<OvTypes::ContactId> m_users;
};

// User ids as the RPC records carry them: decimal text.
OvTypes::ContactId toUserId(std::string_view text);
std::string toSdkUserId(OvTypes::ContactId id);

} // namespace Calls::Native
