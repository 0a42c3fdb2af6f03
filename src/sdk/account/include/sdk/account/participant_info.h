#pragma once

#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

#include "core/types/participant_key.h"
#include "sdk/account/metatype_alias.h"
#include "sdk/account/participant_entity.h"

namespace account {

// Ties a participant of the calls core (by its key) to the account entity it stands for. A custom
// name, when set, replaces the entity's names.
class ParticipantInfo {
public:
    ParticipantInfo() = default;
    ParticipantInfo(calls::ParticipantKeyCommon key, ParticipantEntity entity);

    const calls::ParticipantKeyCommon& getKey() const { return m_key; }
    const ParticipantEntity& getEntity() const { return m_entity; }
    const QString& getCustomName() const { return m_customName; }

    EntityId getEntityId() const { return m_entity.getEntityId(); }
    calls::ParticipantTypeRurud getParticipantType() const { return m_entity.getParticipantType(); }
    std::int32_t getGender() const { return m_entity.getGender(); }

    QString getFirstName(NameCase nameCase, bool initial) const;
    QString getLastName(NameCase nameCase, bool initial) const;
    QString displayName(NameCase nameCase, bool initialFirst, bool initialLast) const;

    void setCustomName(QString name) { m_customName.swap(name); }

    friend bool operator==(const ParticipantInfo& a, const ParticipantInfo& b)
    {
        return a.m_key == b.m_key && a.m_customName == b.m_customName && a.m_entity == b.m_entity;
    }
    friend bool operator!=(const ParticipantInfo& a, const ParticipantInfo& b) { return !(a == b); }

private:
    calls::ParticipantKeyCommon m_key;
    QString m_customName;
    ParticipantEntity m_entity;
};

// Shared once built; the record is not changed afterwards.
using ParticipantInfoPtr = std::shared_ptr<ParticipantInfo>;

} // namespace account

namespace SDK {
using ParticipantInfo = account::ParticipantInfo;
using ParticipantInfoPtr = account::ParticipantInfoPtr;
using ParticipantInfoPtrV = std::vector<account::ParticipantInfoPtr>;
} // namespace SDK

Q_DECLARE_METATYPE(account::ParticipantInfo)

// As a metatype, pointers compare by address.
RUDIV_DECLARE_METATYPE_WITH_ALIAS(std::shared_ptr<account::ParticipantInfo>, "account::ParticipantInfoPtr")
