#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rudiv::callsserver {

// Decoded name and value pairs of a URL query or a form body, in their order, duplicates kept.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Appends the pairs of an encoded query or form text ("a=1&b=x+y"); false when the text is not one.
bool appendFormFields(std::string_view encoded, FormFields& fields);

// The value of the first pair with that name.
const std::string* findField(const FormFields& fields, std::string_view name);

// A whole text read as a signed decimal 64-bit number.
std::optional<std::int64_t> parseDecimal(std::string_view text);
inline std::optional<std::int64_t> parseDecimal(const std::string* text)
{
    return text ? parseDecimal(std::string_view(*text)) : std::nullopt;
}

} // namespace rudiv::callsserver
