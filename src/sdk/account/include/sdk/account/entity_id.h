#pragma once

#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/types/participant_key.h"

namespace account {

enum class EntityKind : std::uint8_t {
    None = 0, // no kind: the id is invalid
    User = 1,
    Peer = 2, // the participant type follows from the value
};

// The id of a user, group or other entity that takes part in calls. The number is kept beside the
// text when the text is a whole decimal number, and the hash is computed once when the id is built.
class EntityId {
public:
    EntityId();
    explicit EntityId(std::string text, EntityKind kind);
    explicit EntityId(std::int64_t number, EntityKind kind);

    EntityId(const EntityId&) = default;
    EntityId& operator=(const EntityId&) = default;
    // The source is left as a default id.
    EntityId(EntityId&& other) noexcept;
    EntityId& operator=(EntityId&& other) noexcept;

    void reset();

    bool isValid() const { return m_kind != EntityKind::None && !m_value.empty(); }
    std::size_t getHash() const { return m_hash; }

    const std::string& getValue() const { return m_value; }
    const std::optional<std::int64_t>& getNumericValue() const { return m_numericValue; }
    EntityKind getKind() const { return m_kind; }
    calls::ParticipantTypeRurud getParticipantType() const { return m_participantType; }

    // The text form: the id text, or the decimal form of a number.
    const std::string& toString() const { return m_value; }

    friend bool operator==(const EntityId& a, const EntityId& b);
    friend bool operator!=(const EntityId& a, const EntityId& b) { return !(a == b); }
    friend bool operator<(const EntityId& a, const EntityId& b);

private:
    void normalize();

    std::string m_value;
    std::optional<std::int64_t> m_numericValue;
    EntityKind m_kind = EntityKind::None;
    calls::ParticipantTypeRurud m_participantType = calls::ParticipantTypeRurud::None;
    std::size_t m_hash = 0;
};

} // namespace account

template <>
struct std::hash<account::EntityId> {
    // Every id that is not valid equals every other one, so they must share one hash.
    std::size_t operator()(const account::EntityId& id) const noexcept
    {
        return id.isValid() ? id.getHash() : account::EntityId().getHash();
    }
};

namespace account {
using EntityIdSet = std::unordered_set<EntityId>;
} // namespace account

namespace SDK {
using EntityId = account::EntityId;
using EntityIdSet = account::EntityIdSet;
} // namespace SDK

Q_DECLARE_METATYPE(account::EntityId)
Q_DECLARE_METATYPE(std::unordered_set<account::EntityId>)
