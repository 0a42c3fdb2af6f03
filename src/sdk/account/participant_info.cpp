#include "sdk/account/participant_info.h"

#include <utility>

#include "names.h"

namespace account {

ParticipantInfo::ParticipantInfo(calls::ParticipantKeyCommon key, ParticipantEntity entity)
    : m_key(std::move(key))
    , m_entity(std::move(entity))
{
}

QString ParticipantInfo::getFirstName(NameCase nameCase, bool initial) const
{
    return m_customName.isEmpty() ? m_entity.getFirstName(nameCase, initial) : m_customName;
}

QString ParticipantInfo::getLastName(NameCase nameCase, bool initial) const
{
    return m_customName.isEmpty() ? m_entity.getLastName(nameCase, initial) : QString();
}

QString ParticipantInfo::displayName(NameCase nameCase, bool initialFirst, bool initialLast) const
{
    return names::join(getFirstName(nameCase, initialFirst), getLastName(nameCase, initialLast));
}

} // namespace account
