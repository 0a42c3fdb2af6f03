#pragma once

#include "core/types/kind_variant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace calls::signaling {

enum class IdType : std::int8_t { UNKNOWN = 0, GROUP = 1, USER = 2 };

enum class ExternalType : std::int8_t { UNKNOWN = 0, RURUD = 1, ANONYM = 2, ORVANE = 3, KESSA = 4, SHOWCASE = 5 };

// Enumerator names; a value beyond the last enumerator gives the empty text.
std::string_view toString(IdType type);
std::string_view toString(ExternalType type);

} // namespace calls::signaling

namespace calls {

// The one text hash of participant and movie keys.
inline std::uint64_t textHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

struct ParticipantIdInternal {
    std::int64_t id = 0;
    signaling::IdType type = signaling::IdType::UNKNOWN;

    friend bool operator==(const ParticipantIdInternal&, const ParticipantIdInternal&) = default;
};

struct ParticipantIdExternal {
    std::string id;
    signaling::ExternalType type = signaling::ExternalType::UNKNOWN;

    friend bool operator==(const ParticipantIdExternal&, const ParticipantIdExternal&) = default;
};

// A user id of the third identity space: a number or a text. The hash is kept with the value so
// that hashing costs nothing and unequal text ids are mostly told apart by the hashes.
class ParticipantIdRurud {
public:
    using Value = std::variant<std::monostate, std::int64_t, std::string>;

    ParticipantIdRurud() = default;
    explicit ParticipantIdRurud(std::int64_t number);
    explicit ParticipantIdRurud(std::string text);
    explicit ParticipantIdRurud(Value value);

    const Value& value() const { return m_value; }
    std::uint64_t hash() const { return m_hash; }

    bool isNone() const { return m_value.index() == 0; }
    const std::int64_t* number() const { return std::get_if<std::int64_t>(&m_value); }
    const std::string* text() const { return std::get_if<std::string>(&m_value); }

    void setValue(Value value);

    friend bool operator==(const ParticipantIdRurud& a, const ParticipantIdRurud& b);

private:
    static std::uint64_t hashOf(const Value& value);

    Value m_value;
    std::uint64_t m_hash = 0;
};

struct ParticipantKeyInternal : ParticipantIdInternal {
    std::int8_t deviceIdx = 0;

    ParticipantKeyInternal() = default;
    ParticipantKeyInternal(std::int64_t id_, signaling::IdType type_, std::int8_t deviceIdx_ = 0)
        : ParticipantIdInternal{id_, type_}
        , deviceIdx(deviceIdx_)
    {
    }
    explicit ParticipantKeyInternal(const ParticipantIdInternal& id_, std::int8_t deviceIdx_ = 0)
        : ParticipantIdInternal(id_)
        , deviceIdx(deviceIdx_)
    {
    }

    // A participant is named when its type or its id is set.
    explicit operator bool() const { return type != signaling::IdType::UNKNOWN || id != 0; }

    friend bool operator==(const ParticipantKeyInternal&, const ParticipantKeyInternal&) = default;
};

struct ParticipantKeyExternal : ParticipantIdExternal {
    std::int8_t deviceIdx = 0;

    ParticipantKeyExternal() = default;
    ParticipantKeyExternal(std::string id_, signaling::ExternalType type_, std::int8_t deviceIdx_ = 0)
        : ParticipantIdExternal{std::move(id_), type_}
        , deviceIdx(deviceIdx_)
    {
    }

    friend bool operator==(const ParticipantKeyExternal&, const ParticipantKeyExternal&) = default;
};

struct ParticipantKeyRurud : ParticipantIdRurud {
    std::int8_t deviceIdx = 0;

    ParticipantKeyRurud() = default;
    explicit ParticipantKeyRurud(ParticipantIdRurud id_, std::int8_t deviceIdx_ = 0)
        : ParticipantIdRurud(std::move(id_))
        , deviceIdx(deviceIdx_)
    {
    }

    const ParticipantIdRurud& participantId() const { return *this; }

    friend bool operator==(const ParticipantKeyRurud& a, const ParticipantKeyRurud& b);
};

// A participant without device: empty, internal, external or third-kind identifier.
struct ParticipantIdCommon : KindVariant<ParticipantIdInternal, ParticipantIdExternal, ParticipantIdRurud> {
    using KindVariant::KindVariant;
};

// The key that travels from the calls core up to the models: one of the three key kinds, or nothing.
struct ParticipantKeyCommon : KindVariant<ParticipantKeyInternal, ParticipantKeyExternal, ParticipantKeyRurud> {
    using KindVariant::KindVariant;
};

enum class ParticipantTypeRurud : std::uint8_t {
    None = 0,
    PositiveId = 1,
    NegativeId = 2,
    ReservedNegativeId = 3,
    TextId = 4,
    LargePositiveId = 5,
};

// Compact text: type letter, id and, when a device is named, ":d<idx>" (or "-d<idx>").
std::string toString(const ParticipantKeyInternal& key, bool dashSeparator = false);
std::optional<ParticipantKeyInternal> parseParticipantKeyInternal(std::string_view text);

std::string toDescription(const ParticipantKeyInternal& key);
std::string toDescription(const ParticipantKeyExternal& key);
std::string toDescription(const ParticipantIdRurud& id);
std::string toDescription(const ParticipantKeyRurud& key);
std::string toDescription(const ParticipantKeyCommon& key);

std::string toString(const ParticipantIdRurud& id);
std::string toString(const ParticipantKeyCommon& key);

std::optional<std::int64_t> toNumericId(const ParticipantIdRurud& id);
std::optional<std::int64_t> toNumericId(const ParticipantKeyCommon& key);

std::int8_t getDeviceIndex(const ParticipantKeyCommon& key);

bool isValid(const ParticipantKeyCommon& key);
bool isValid(const ParticipantIdCommon& id);

bool isSameParticipant(const ParticipantKeyCommon& a, const ParticipantKeyCommon& b);

// Ordered containers of internal ids run in descending order of type, then of id.
bool operator<(const ParticipantIdInternal& a, const ParticipantIdInternal& b);

ParticipantKeyRurud parseParticipantIdText(const ParticipantKeyExternal& key);
ParticipantTypeRurud getParticipantType(const ParticipantIdRurud& id);

std::uint64_t hashValue(const ParticipantIdInternal& id);
std::uint64_t hashValue(const ParticipantIdExternal& id);
std::uint64_t hashValue(const ParticipantIdRurud& id);
std::uint64_t hashValue(const ParticipantKeyInternal& key);
std::uint64_t hashValue(const ParticipantKeyExternal& key);
std::uint64_t hashValue(const ParticipantKeyRurud& key);
std::uint64_t hashValue(const ParticipantKeyCommon& key);
std::uint64_t hashValue(const ParticipantIdCommon& id);

namespace util {
std::string idVariantToString(const ParticipantIdCommon& id);
} // namespace util

} // namespace calls

#define CALLS_DECLARE_STD_HASH(Type)                                                                                             \
    template <>                                                                                                                  \
    struct std::hash<Type> {                                                                                                     \
        std::size_t operator()(const Type& value) const noexcept { return calls::hashValue(value); }                             \
    };

CALLS_DECLARE_STD_HASH(calls::ParticipantIdInternal)
CALLS_DECLARE_STD_HASH(calls::ParticipantIdExternal)
CALLS_DECLARE_STD_HASH(calls::ParticipantIdRurud)
CALLS_DECLARE_STD_HASH(calls::ParticipantKeyInternal)
CALLS_DECLARE_STD_HASH(calls::ParticipantKeyExternal)
CALLS_DECLARE_STD_HASH(calls::ParticipantKeyRurud)
CALLS_DECLARE_STD_HASH(calls::ParticipantKeyCommon)
CALLS_DECLARE_STD_HASH(calls::ParticipantIdCommon)
