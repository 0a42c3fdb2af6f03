#pragma once

#include <cstdint>
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace calls::detail {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// For compilers whose standard library leaves std::source_location out (clang 14 with libstdc++).
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                                            std::uint_least32_t line = __builtin_LINE()) noexcept
    {
        SourceLocation where;
        where.m_file = file;
        where.m_function = function;
        where.m_line = line;
        return where;
    }

    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr std::uint_least32_t line() const noexcept { return m_line; }
    constexpr std::uint_least32_t column() const noexcept { return 0; }

private:
    const char* m_file = "";
    const char* m_function = "";
    std::uint_least32_t m_line = 0;
};
#endif

// Reports a broken invariant of a calls core value type at critical level and returns: the caller
// goes on with the fallback it states. Nothing is thrown.
void reportAssertion(std::string_view expression, std::string_view message = {},
                     const SourceLocation& where = SourceLocation::current());

// Checks `condition`; when it does not hold, reports `expression` and gives false.
inline bool check(bool condition, std::string_view expression, std::string_view message = {},
                  const SourceLocation& where = SourceLocation::current())
{
    if (!condition) {
        reportAssertion(expression, message, where);
    }
    return condition;
}

} // namespace calls::detail
