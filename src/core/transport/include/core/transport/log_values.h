#pragma once

// Log text of values that may be absent ("null") and of texts built only when a line is written.

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calls::transport {

struct DeferredText {
    std::function<std::string()> make;
};

} // namespace calls::transport

template <class T, class Char>
struct fmt::formatter<std::optional<T>, Char> : fmt::formatter<T, Char> {
    template <class Context>
    auto format(const std::optional<T>& value, Context& context) const -> decltype(context.out())
    {
        if (value)
            return fmt::formatter<T, Char>::format(*value, context);
        constexpr std::string_view null = "null";
        return std::copy(null.begin(), null.end(), context.out());
    }
};

template <>
struct fmt::formatter<calls::transport::DeferredText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const calls::transport::DeferredText& text, Context& context) const -> decltype(context.out())
    {
        return fmt::formatter<std::string_view>::format(text.make(), context);
    }
};
