#include "sdk/account/participant_entity.h"

#include <utility>

#include "names.h"

namespace account {

namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

ParticipantEntity::ParticipantEntity(UserInfo user, QString avatarUrl)
    : m_entity(std::move(user))
    , m_avatarUrl(std::move(avatarUrl))
{
}

ParticipantEntity::ParticipantEntity(GroupInfo group)
    : m_entity(std::move(group))
{
}

ParticipantEntity::ParticipantEntity(OtherEntityInfo other)
    : m_entity(std::move(other))
{
}

EntityId ParticipantEntity::getEntityId() const
{
    return std::visit([](const auto& held) { return held.m_id; }, m_entity);
}

calls::ParticipantTypeRurud ParticipantEntity::getParticipantType() const
{
    return std::visit([](const auto& held) { return held.m_id.getParticipantType(); }, m_entity);
}

QString ParticipantEntity::getFirstName(NameCase nameCase, bool initial) const
{
    return std::visit(Overloaded{[&](const UserInfo& user) { return user.getFirstName(nameCase, initial); },
                                 [](const auto& named) { return named.m_name; }},
                      m_entity);
}

QString ParticipantEntity::getLastName(NameCase nameCase, bool initial) const
{
    if (const auto* user = std::get_if<UserInfo>(&m_entity)) {
        return user->getLastName(nameCase, initial);
    }
    return names::placeholder();
}

QString ParticipantEntity::displayName(NameCase nameCase, bool initialFirst, bool initialLast) const
{
    return names::join(getFirstName(nameCase, initialFirst), getLastName(nameCase, initialLast));
}

std::int32_t ParticipantEntity::getGender() const
{
    const auto* user = std::get_if<UserInfo>(&m_entity);
    return user ? user->getGender() : 0;
}

bool ParticipantEntity::getFlagA() const
{
    const auto* user = std::get_if<UserInfo>(&m_entity);
    return user && user->getFlagA();
}

} // namespace account
