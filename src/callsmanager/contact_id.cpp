#include "callsmanager/contact_id.h"

#include <charconv>

#include <fmt/format.h>

namespace OvTypes {

std::string ContactId::toString() const { return fmt::format("{}", m_value); }

ContactId ContactId::fromString(std::string_view text)
{
    // from_chars takes an optional minus and no plus sign or blank, and refuses values out of range.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return ContactId{};
    }
    return ContactId{value};
}

std::vector<ContactId> extractIdsFromString(std::string_view text, std::string_view separators)
{
    std::vector<ContactId> ids;
    if (text.empty()) {
        return ids;
    }
    if (separators.empty()) {
        ids.push_back(ContactId::fromString(text));
        return ids;
    }
    std::size_t begin = 0;
    for (;;) {
        const auto end = text.find_first_of(separators, begin);
        ids.push_back(ContactId::fromString(text.substr(begin, end == std::string_view::npos ? text.npos : end - begin)));
        if (end == std::string_view::npos) {
            return ids;
        }
        begin = end + 1;
    }
}

std::string accumulateContactIdsToString(std::span<const ContactId> ids, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (index != 0) {
            text += separator;
        }
        text += ids[index].toString();
    }
    return text;
}

} // namespace OvTypes
