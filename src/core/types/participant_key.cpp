#include "core/types/participant_key.h"

#include "core/types/assert.h"
#include "key_text.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>

namespace calls::signaling {

std::string_view toString(IdType type)
{
    static constexpr std::array<std::string_view, 3> names{"UNKNOWN", "GROUP", "USER"};
    const auto index = static_cast<std::size_t>(static_cast<std::uint8_t>(type));
    return index < names.size() ? names[index] : std::string_view{};
}

std::string_view toString(ExternalType type)
{
    static constexpr std::array<std::string_view, 6> names{"UNKNOWN", "RURUD", "ANONYM", "ORVANE", "KESSA", "SHOWCASE"};
    const auto index = static_cast<std::size_t>(static_cast<std::uint8_t>(type));
    return index < names.size() ? names[index] : std::string_view{};
}

} // namespace calls::signaling

namespace calls::detail {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct NumberScan {
    std::optional<std::int64_t> value;
    std::size_t end = 0; // one past the last digit read
};

// White space, one sign, then the digits; no digits or overflow give no value.
NumberScan scanNumber(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos])) {
        ++pos;
    }
    const std::size_t signPos = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    const std::size_t digitsBegin = pos;
    while (pos < text.size() && isDecimalDigit(text[pos])) {
        ++pos;
    }
    if (pos == digitsBegin) {
        return {};
    }
    // from_chars takes a minus sign but not a plus sign.
    const char* first = text.data() + (text[signPos] == '-' ? signPos : digitsBegin);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, text.data() + pos, value);
    if (ec != std::errc{} || ptr != text.data() + pos) {
        return {};
    }
    return {value, pos};
}

} // namespace

std::optional<std::int64_t> readWholeNumber(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    const auto scan = scanNumber(text);
    if (!scan.value || scan.end != text.size()) {
        return std::nullopt;
    }
    return scan.value;
}

std::optional<std::int64_t> readLeadingNumber(std::string_view text, std::size_t* consumed)
{
    const auto scan = scanNumber(text);
    if (consumed != nullptr) {
        *consumed = scan.value ? scan.end : 0;
    }
    return scan.value;
}

bool parseUGToken(ParticipantIdInternal& target, std::string_view token)
{
    const char first = token.empty() ? '\0' : token[0];
    signaling::IdType type = signaling::IdType::USER;
    std::string_view number = token;
    if (first == 'g') {
        type = signaling::IdType::GROUP;
        number.remove_prefix(1);
    } else if (first == 'u') {
        number.remove_prefix(1);
    } else if (!isDecimalDigit(first)) {
        reportAssertion("token[0] == 'u' || token[0] == 'g' || isdigit(token[0])");
        return false;
    }
    const auto id = readWholeNumber(number);
    if (!id) {
        return false;
    }
    target.id = *id;
    target.type = type;
    return true;
}

bool parseDToken(ParticipantKeyInternal& target, std::string_view token)
{
    if (token.empty() || token[0] != 'd') {
        reportAssertion("token[0] == 'd'");
        return false;
    }
    const auto device = readWholeNumber(token.substr(1));
    if (!device || *device < std::numeric_limits<std::int8_t>::min() || *device > std::numeric_limits<std::int8_t>::max()) {
        return false;
    }
    target.deviceIdx = static_cast<std::int8_t>(*device);
    return true;
}

} // namespace calls::detail

namespace calls {

namespace {

// Sign-extends an 8-bit value to 64 bits before it is shifted into a hash.
std::uint64_t widen(std::int8_t value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }

std::uint64_t typeBits(signaling::IdType type) { return widen(static_cast<std::int8_t>(type)) << 28; }

std::uint64_t typeBits(signaling::ExternalType type) { return widen(static_cast<std::int8_t>(type)) << 28; }

std::uint64_t deviceBits(std::int8_t deviceIdx) { return widen(deviceIdx) << 20; }

char typeLetter(signaling::IdType type)
{
    switch (type) {
    case signaling::IdType::GROUP:
        return 'g';
    case signaling::IdType::USER:
        return 'u';
    default:
        return '?';
    }
}

// Same value alternative; texts compare their cached hashes first.
bool sameRurudId(const ParticipantIdRurud& a, const ParticipantIdRurud& b)
{
    if (a.value().index() != b.value().index()) {
        return false;
    }
    if (const auto* text = a.text()) {
        return a.hash() == b.hash() && *text == *b.text();
    }
    if (const auto* number = a.number()) {
        return *number == *b.number();
    }
    return true;
}

} // namespace

ParticipantIdRurud::ParticipantIdRurud(std::int64_t number)
    : ParticipantIdRurud(Value{number})
{
}

ParticipantIdRurud::ParticipantIdRurud(std::string text)
    : ParticipantIdRurud(Value{std::move(text)})
{
}

ParticipantIdRurud::ParticipantIdRurud(Value value)
    : m_value(std::move(value))
    , m_hash(hashOf(m_value))
{
}

void ParticipantIdRurud::setValue(Value value)
{
    m_hash = hashOf(value);
    m_value = std::move(value);
}

std::uint64_t ParticipantIdRurud::hashOf(const Value& value)
{
    // Wrapping additions keep none, numbers and texts apart for the common small numbers.
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<std::uint64_t>(*number) + 1;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return textHash(*text) + 2;
    }
    return 0;
}

bool operator==(const ParticipantIdRurud& a, const ParticipantIdRurud& b) { return sameRurudId(a, b); }

bool operator==(const ParticipantKeyRurud& a, const ParticipantKeyRurud& b)
{
    return sameRurudId(a, b) && a.deviceIdx == b.deviceIdx;
}

std::string toString(const ParticipantKeyInternal& key, bool dashSeparator)
{
    if (key.deviceIdx == 0) {
        return fmt::format("{}{}", typeLetter(key.type), key.id);
    }
    return fmt::format("{}{}{}d{}", typeLetter(key.type), key.id, dashSeparator ? '-' : ':', static_cast<int>(key.deviceIdx));
}

std::optional<ParticipantKeyInternal> parseParticipantKeyInternal(std::string_view text)
{
    ParticipantKeyInternal key;
    const bool parsed = detail::forEachKeyToken(text, [&key](std::string_view token) {
        const char first = token[0];
        if (first == 'u' || first == 'g' || detail::isDecimalDigit(first)) {
            return detail::parseUGToken(key, token);
        }
        if (first == 'd') {
            return detail::parseDToken(key, token);
        }
        return false;
    });
    if (!parsed) {
        return std::nullopt;
    }
    return key;
}

std::string toDescription(const ParticipantKeyInternal& key)
{
    if (key.deviceIdx == 0) {
        return fmt::format("{}_#{}", signaling::toString(key.type), key.id);
    }
    return fmt::format("{}_#{}_DEV{}", signaling::toString(key.type), key.id, static_cast<int>(key.deviceIdx));
}

std::string toDescription(const ParticipantKeyExternal& key)
{
    const bool rurud = key.type == signaling::ExternalType::RURUD;
    if (key.deviceIdx == 0) {
        return rurud ? fmt::format("RURUD_USER \"{}\"", key.id) : fmt::format("{} \"{}\"", signaling::toString(key.type), key.id);
    }
    const int device = key.deviceIdx;
    return rurud ? fmt::format("RURUD_USER \"{}\" ({})", key.id, device)
                 : fmt::format("{} \"{}\" ({})", signaling::toString(key.type), key.id, device);
}

std::string toDescription(const ParticipantIdRurud& id)
{
    if (const auto* number = id.number()) {
        return fmt::format("RURUD_USER #{}", *number);
    }
    if (const auto* text = id.text()) {
        return fmt::format("RURUD_USER \"{}\"", *text);
    }
    return "INVALID RURUD_USER";
}

std::string toDescription(const ParticipantKeyRurud& key)
{
    if (key.deviceIdx == 0) {
        return toDescription(key.participantId());
    }
    return fmt::format("{} ({})", toDescription(key.participantId()), static_cast<int>(key.deviceIdx));
}

std::string toDescription(const ParticipantKeyCommon& key)
{
    return visitHeld(key, std::string{"UNKNOWN"}, [](const auto& held) { return toDescription(held); });
}

std::string toString(const ParticipantIdRurud& id)
{
    if (const auto* number = id.number()) {
        return std::to_string(*number);
    }
    if (const auto* text = id.text()) {
        return *text;
    }
    return "INVALID";
}

namespace {

struct IdText {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const ParticipantIdInternal& id) const { return std::to_string(id.id); }
    std::string operator()(const ParticipantIdExternal& id) const { return id.id; }
    std::string operator()(const ParticipantIdRurud& id) const { return toString(id); }
};

} // namespace

std::string toString(const ParticipantKeyCommon& key) { return std::visit(IdText{}, key.asVariant()); }

std::optional<std::int64_t> toNumericId(const ParticipantIdRurud& id)
{
    if (const auto* number = id.number()) {
        return *number;
    }
    return std::nullopt;
}

std::optional<std::int64_t> toNumericId(const ParticipantKeyCommon& key)
{
    switch (key.index()) {
    case 1:
        return std::get<ParticipantKeyInternal>(key).id;
    case 2:
        return detail::readWholeNumber(std::get<ParticipantKeyExternal>(key).id);
    case 3:
        return toNumericId(std::get<ParticipantKeyRurud>(key).participantId());
    default:
        return std::nullopt;
    }
}

std::int8_t getDeviceIndex(const ParticipantKeyCommon& key)
{
    return visitHeld(key, std::int8_t{0}, [](const auto& held) { return held.deviceIdx; });
}

namespace {

struct IdValidity {
    bool operator()(std::monostate) const { return false; }
    bool operator()(const ParticipantIdInternal& id) const { return id.id != 0 || id.type != signaling::IdType::UNKNOWN; }
    bool operator()(const ParticipantIdExternal& id) const
    {
        return id.type != signaling::ExternalType::UNKNOWN && !id.id.empty();
    }
    bool operator()(const ParticipantIdRurud& id) const { return !id.isNone(); }
};

} // namespace

bool isValid(const ParticipantKeyCommon& key) { return std::visit(IdValidity{}, key.asVariant()); }

bool isValid(const ParticipantIdCommon& id) { return std::visit(IdValidity{}, id.asVariant()); }

bool isSameParticipant(const ParticipantKeyCommon& a, const ParticipantKeyCommon& b)
{
    if (a.index() != b.index()) {
        return false;
    }
    switch (a.index()) {
    case 1:
        return static_cast<const ParticipantIdInternal&>(std::get<1>(a)) ==
            static_cast<const ParticipantIdInternal&>(std::get<1>(b));
    case 2:
        return static_cast<const ParticipantIdExternal&>(std::get<2>(a)) ==
            static_cast<const ParticipantIdExternal&>(std::get<2>(b));
    case 3:
        return sameRurudId(std::get<3>(a), std::get<3>(b));
    default:
        return true;
    }
}

bool operator<(const ParticipantIdInternal& a, const ParticipantIdInternal& b)
{
    const auto typeA = static_cast<std::int8_t>(a.type);
    const auto typeB = static_cast<std::int8_t>(b.type);
    return typeB < typeA || (typeA == typeB && b.id < a.id);
}

ParticipantKeyRurud parseParticipantIdText(const ParticipantKeyExternal& key)
{
    if (key.id.empty()) {
        return ParticipantKeyRurud{};
    }
    if (const auto number = detail::readLeadingNumber(key.id)) {
        return ParticipantKeyRurud{ParticipantIdRurud{*number}, key.deviceIdx};
    }
    return ParticipantKeyRurud{ParticipantIdRurud{key.id}, key.deviceIdx};
}

ParticipantTypeRurud getParticipantType(const ParticipantIdRurud& id)
{
    if (id.text() != nullptr) {
        return ParticipantTypeRurud::TextId;
    }
    const auto* number = id.number();
    if (number == nullptr) {
        return ParticipantTypeRurud::None;
    }
    const std::int64_t n = *number;
    if (n >= 1 && n <= 1899999999) {
        return ParticipantTypeRurud::PositiveId;
    }
    if (n >= -999999999 && n <= -1) {
        return ParticipantTypeRurud::NegativeId;
    }
    if (n >= -1899999999 && n <= -1890000001) {
        return ParticipantTypeRurud::ReservedNegativeId;
    }
    if (n >= 2000000000) {
        return ParticipantTypeRurud::LargePositiveId;
    }
    return ParticipantTypeRurud::None;
}

std::uint64_t hashValue(const ParticipantIdInternal& id) { return static_cast<std::uint64_t>(id.id) ^ typeBits(id.type); }

std::uint64_t hashValue(const ParticipantIdExternal& id) { return textHash(id.id) ^ typeBits(id.type); }

std::uint64_t hashValue(const ParticipantIdRurud& id) { return id.hash(); }

std::uint64_t hashValue(const ParticipantKeyInternal& key)
{
    return hashValue(static_cast<const ParticipantIdInternal&>(key)) ^ deviceBits(key.deviceIdx);
}

std::uint64_t hashValue(const ParticipantKeyExternal& key)
{
    return hashValue(static_cast<const ParticipantIdExternal&>(key)) ^ deviceBits(key.deviceIdx);
}

std::uint64_t hashValue(const ParticipantKeyRurud& key) { return key.hash() ^ deviceBits(key.deviceIdx); }

std::uint64_t hashValue(const ParticipantKeyCommon& key)
{
    return visitHeld(key, std::uint64_t{0}, [](const auto& held) { return hashValue(held); });
}

std::uint64_t hashValue(const ParticipantIdCommon& id)
{
    return visitHeld(id, std::uint64_t{0}, [](const auto& held) { return hashValue(held); });
}

namespace util {

std::string idVariantToString(const ParticipantIdCommon& id)
{
    if (id.isEmpty()) {
        return "INVALID";
    }
    return std::visit(IdText{}, id.asVariant());
}

} // namespace util

} // namespace calls
