#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

#include "sdk/account/user_info.h"

namespace account {

// Whoever takes part in a call: a user, a group or another entity, with the avatar text that the
// contact avatar provider takes for it.
struct ParticipantEntity {
    ParticipantEntity() = default;
    ParticipantEntity(UserInfo user, QString avatarUrl);
    explicit ParticipantEntity(GroupInfo group);
    explicit ParticipantEntity(OtherEntityInfo other);

    EntityId getEntityId() const;
    calls::ParticipantTypeRurud getParticipantType() const;

    // A group or other entity has its name as first name and no last name ("...").
    QString getFirstName(NameCase nameCase, bool initial) const;
    QString getLastName(NameCase nameCase, bool initial) const;
    QString displayName(NameCase nameCase, bool initialFirst, bool initialLast) const;

    std::int32_t getGender() const;
    bool getFlagA() const;
    QString getAvatarUrl() const { return m_avatarUrl; }

    // The avatar text does not make two entities differ.
    friend bool operator==(const ParticipantEntity& a, const ParticipantEntity& b) { return a.m_entity == b.m_entity; }
    friend bool operator!=(const ParticipantEntity& a, const ParticipantEntity& b) { return !(a == b); }

    std::variant<UserInfo, GroupInfo, OtherEntityInfo> m_entity;
    QString m_avatarUrl;
};

} // namespace account

namespace SDK {
using ParticipantEntityVec = std::vector<account::ParticipantEntity>;
} // namespace SDK

Q_DECLARE_METATYPE(account::ParticipantEntity)
