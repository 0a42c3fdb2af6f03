#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "settings/settings_utils.h"

// The account layer's participant records, as far as the messenger link fills them: a user the
// messenger described, with its names by grammatical case and its avatar address.
namespace account {

// 0 is the plain form of a name; the messenger uses the values 0 to 5.
enum class NameCase : std::int32_t { NOMINATIVE = 0 };
inline constexpr std::int32_t kLastNameCase = 5;

using NameTable = std::unordered_map<NameCase, QString>;

inline EntityId makeUserEntityId(std::string userId) { return EntityId{std::move(userId)}; }

struct UserInfo {
    EntityId entityId;
    NameTable firstNames;
    NameTable lastNames;
    // Three-valued: 0, 1 or 2.
    std::int32_t attribute = 0;
    bool flag = false;
    bool secondFlag = false;

    // The second flag is local state of the account layer and does not make two users differ.
    friend bool operator==(const UserInfo& a, const UserInfo& b)
    {
        return a.entityId.text == b.entityId.text && a.firstNames == b.firstNames && a.lastNames == b.lastNames &&
               a.attribute == b.attribute && a.flag == b.flag;
    }
};

// A call participant: the messenger's user with its avatar address (empty when it has none).
struct ParticipantEntity {
    ParticipantEntity() = default;
    ParticipantEntity(UserInfo user, QString avatar) : entity(std::move(user)), avatarUrl(std::move(avatar)) {}

    std::variant<UserInfo> entity;
    QString avatarUrl;

    friend bool operator==(const ParticipantEntity&, const ParticipantEntity&) = default;
};

}  // namespace account

Q_DECLARE_METATYPE(account::ParticipantEntity)
