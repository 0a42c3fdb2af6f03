#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sdk/account/entity_id.h"

namespace account {

// The grammatical case of a name. The base form is the fallback of every lookup; producers map
// any case they do not know to it.
enum class NameCase : std::int32_t {
    Nominative = 0,
    Genitive = 1,
    Dative = 2,
    Accusative = 3,
    Instrumental = 4,
    Prepositional = 5,
};

using NameTable = std::unordered_map<NameCase, QString>;

struct GroupInfo {
    GroupInfo() = default;
    GroupInfo(EntityId id, QString name, std::int32_t attribute);

    QString getName() const { return m_name; }
    std::int32_t getAttribute() const { return m_attribute; }

    friend bool operator==(const GroupInfo&, const GroupInfo&) = default;

    EntityId m_id;
    QString m_name;
    std::int32_t m_attribute = 0; // carried for the producer, not interpreted here
};

struct OtherEntityInfo {
    OtherEntityInfo() = default;
    OtherEntityInfo(EntityId id, QString name);

    QString getName() const { return m_name; }

    friend bool operator==(const OtherEntityInfo&, const OtherEntityInfo&) = default;

    EntityId m_id;
    QString m_name;
};

struct UserInfo {
    UserInfo() = default;
    UserInfo(EntityId id, NameTable firstNames, NameTable lastNames, std::int32_t gender, bool flagA, bool flagB);

    // The name in the requested case, else in the base form, else "...". With `initial` a name of
    // more than one character is shortened to its upper-cased first character and a full stop.
    QString getFirstName(NameCase nameCase, bool initial) const;
    QString getLastName(NameCase nameCase, bool initial) const;
    QString displayName(NameCase nameCase, bool initialFirst, bool initialLast) const;

    std::int32_t getGender() const { return m_gender; }
    bool getFlagA() const { return m_flagA; }
    bool getFlagB() const { return m_flagB; }

    // The second flag is the producer's local state and does not make two users differ.
    friend bool operator==(const UserInfo& a, const UserInfo& b);
    friend bool operator!=(const UserInfo& a, const UserInfo& b) { return !(a == b); }
    // Users order by id alone.
    friend bool operator<(const UserInfo& a, const UserInfo& b) { return a.m_id < b.m_id; }

    EntityId m_id;
    NameTable m_firstNames;
    NameTable m_lastNames;
    std::int32_t m_gender = 0; // 0 when none is given, else 1 or 2
    bool m_flagA = false;
    bool m_flagB = false;
};

} // namespace account

Q_DECLARE_METATYPE(account::GroupInfo)
Q_DECLARE_METATYPE(account::UserInfo)
