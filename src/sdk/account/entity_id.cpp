#include "sdk/account/entity_id.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace account {

namespace {

std::size_t textHash(const std::string& text) { return std::hash<std::string>{}(text); }

// Ids without a kind come first, then ids with a kind but no text, then complete ids.
int validityLevel(const EntityId& id)
{
    if (id.getKind() == EntityKind::None) {
        return 0;
    }
    return id.getValue().empty() ? 1 : 2;
}

bool contentLess(const EntityId& a, const EntityId& b)
{
    const auto& numberA = a.getNumericValue();
    const auto& numberB = b.getNumericValue();
    if (numberA.has_value() != numberB.has_value()) {
        return numberA.has_value();
    }
    if (numberA) {
        return *numberA < *numberB;
    }
    const auto typeA = static_cast<std::int8_t>(a.getParticipantType());
    const auto typeB = static_cast<std::int8_t>(b.getParticipantType());
    if (typeA != typeB) {
        return typeA < typeB;
    }
    return a.getValue().compare(b.getValue()) < 0;
}

} // namespace

EntityId::EntityId()
    : m_hash(textHash(m_value))
{
}

EntityId::EntityId(std::string text, EntityKind kind)
    : m_value(std::move(text))
    , m_kind(kind)
{
    normalize();
}

EntityId::EntityId(std::int64_t number, EntityKind kind)
    : m_numericValue(number)
    , m_kind(kind)
{
    normalize();
}

EntityId::EntityId(EntityId&& other) noexcept
    : m_value(std::move(other.m_value))
    , m_numericValue(other.m_numericValue)
    , m_kind(other.m_kind)
    , m_participantType(other.m_participantType)
    , m_hash(other.m_hash)
{
    other.reset();
}

EntityId& EntityId::operator=(EntityId&& other) noexcept
{
    if (this != &other) {
        m_value = std::move(other.m_value);
        m_numericValue = other.m_numericValue;
        m_kind = other.m_kind;
        m_participantType = other.m_participantType;
        m_hash = other.m_hash;
        other.reset();
    }
    return *this;
}

void EntityId::reset()
{
    m_value.clear();
    m_numericValue.reset();
    m_kind = EntityKind::None;
    m_participantType = calls::ParticipantTypeRurud::None;
    m_hash = textHash(m_value);
}

void EntityId::normalize()
{
    m_participantType = calls::ParticipantTypeRurud::None;
    if (m_numericValue) {
        m_value = std::to_string(*m_numericValue);
    } else if (m_value.empty()) {
        m_kind = EntityKind::None;
        m_hash = textHash(m_value);
        return;
    } else {
        // The text is kept as given: " 42", "+42" and "042" all carry the number 42.
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(m_value.c_str(), &end, 10);
        if (errno == 0 && end == m_value.c_str() + m_value.size()) {
            m_numericValue = static_cast<std::int64_t>(number);
        }
    }

    if (m_kind == EntityKind::User) {
        m_participantType = calls::ParticipantTypeRurud::PositiveId;
    } else if (m_kind == EntityKind::Peer) {
        m_participantType = m_numericValue ? calls::getParticipantType(calls::ParticipantIdRurud(*m_numericValue))
                                           : calls::getParticipantType(calls::ParticipantIdRurud(m_value));
    }
    m_hash = m_numericValue ? static_cast<std::size_t>(static_cast<std::uint64_t>(*m_numericValue)) : textHash(m_value);
}

bool operator==(const EntityId& a, const EntityId& b)
{
    if (!a.isValid() || !b.isValid()) {
        return a.isValid() == b.isValid();
    }
    if (a.m_kind != b.m_kind || a.m_participantType != b.m_participantType || a.m_hash != b.m_hash) {
        return false;
    }
    if (a.m_numericValue || b.m_numericValue) {
        return a.m_numericValue == b.m_numericValue;
    }
    return a.m_value == b.m_value;
}

bool operator<(const EntityId& a, const EntityId& b)
{
    const int levelA = validityLevel(a);
    const int levelB = validityLevel(b);
    if (levelA != levelB) {
        return levelA < levelB;
    }
    if (levelA != 0 && a.m_kind != b.m_kind) {
        return a.m_kind < b.m_kind;
    }
    return contentLess(a, b);
}

} // namespace account
