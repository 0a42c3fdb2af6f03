#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace OvTypes {

// A messenger user id. It crosses to and from the calls service as decimal text.
class RUDIV_EXPORT ContactId {
public:
    constexpr ContactId() = default;
    constexpr ContactId(std::int64_t value)
        : m_value(value)
    {
    } // NOLINT(google-explicit-constructor)

    constexpr std::int64_t value() const { return m_value; }

    std::string toString() const;
    // 0 when the text does not begin with an id (optional minus, then digits in the signed 64-bit
    // range); whatever follows the digits is ignored.
    static ContactId fromString(std::string_view text);

    friend constexpr bool operator==(ContactId, ContactId) = default;
    friend constexpr auto operator<=>(ContactId, ContactId) = default;

private:
    std::int64_t m_value = 0;
};

// Cuts the text at every character of `separators` and reads each stretch with fromString.
RUDIV_EXPORT std::vector<ContactId> extractIdsFromString(std::string_view text, std::string_view separators);
RUDIV_EXPORT std::string accumulateContactIdsToString(std::span<const ContactId> ids, std::string_view separator);

} // namespace OvTypes

template <>
struct std::hash<OvTypes::ContactId> {
    std::size_t operator()(OvTypes::ContactId id) const noexcept { return std::hash<std::int64_t>{}(id.value()); }
};
