#include "calls/ids.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace OvTypes {

std::string ChatId::toString() const { return fmt::format("{}", m_value); }

} // namespace OvTypes

namespace Calls::Native {
namespace {

// An optional minus and decimal digits at the start of the text; what follows is ignored.
std::optional<std::int64_t> leadingNumber(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string toSdkTargetId(OvTypes::Calls::CallTarget target)
{
    return std::visit([](auto id) { return fmt::format("{}", id.value()); }, target);
}

OvTypes::ContactId IdSerializer::getContactId(std::string_view text)
{
    if (!text.starts_with('u')) {
        return OvTypes::ContactId{};
    }
    return OvTypes::ContactId{leadingNumber(text.substr(1)).value_or(0)};
}

OvTypes::ChatId IdSerializer::getChatId(std::string_view text)
{
    constexpr auto kNoChat = std::numeric_limits<std::int64_t>::max();
    if (!text.starts_with('c')) {
        return OvTypes::ChatId{kNoChat};
    }
    return OvTypes::ChatId{leadingNumber(text.substr(1)).value_or(kNoChat)};
}

std::string IdSerializer::saveContactId(OvTypes::ContactId id) { return fmt::format("u{}", id.value()); }

std::string IdSerializer::saveChatId(OvTypes::ChatId id) { return fmt::format("c{}", id.value()); }

} // namespace Calls::Native
