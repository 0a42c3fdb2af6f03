#pragma once

#include <boost/assert/source_location.hpp>
#include <fmt/ostream.h>

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

// Programming errors are reported through one routine that logs and lets the caller go on; a
// check site that cannot go on returns a neutral result right after the check.
namespace std_utils {

struct AssertInfo {
    const char* expression = nullptr;
    boost::source_location location;
    const char* message = nullptr; // may be null
    std::optional<std::string> stackTrace;
};

// "Assertion failed ["message" ](expression) location[, call stack:\n trace]".
std::ostream& operator<<(std::ostream& out, const AssertInfo& info);

using AssertHandler = std::function<void(const AssertInfo&)>;

// Whether failed checks carry the call stack. Set once at start-up, before other threads run.
extern bool assertStackTraceEnabled;

// Sets `enabled` from CALLS_ENABLE_ASSERT_STACK_TRACE: on when unset or when the value starts
// with '1'.
void isAssertStackTraceEnabled(bool& enabled);

// Logs the record through the default spdlog logger at level critical.
void defaultAssertHandler(const AssertInfo& info);

// Builds the record (with the call stack when the switch is on) and hands it to the handler.
// An empty handler throws std::bad_function_call.
void assertFailed(const bool& stackTraceEnabled, const char* expression, const boost::source_location& location,
                  AssertHandler handler, const char* message);
// The same for a message formatted at run time; the record points into `message`.
void assertFailedWithMessage(const bool& stackTraceEnabled, const char* expression, const boost::source_location& location,
                             AssertHandler handler, const std::string& message);

} // namespace std_utils

namespace ui_utils {
// Writes the record to the Qt message log at critical level, category "default".
void qtAssertHandler(const std_utils::AssertInfo& info);
} // namespace ui_utils

template <>
struct fmt::formatter<std_utils::AssertInfo> : fmt::ostream_formatter {
};

#define CALLS_ASSERT_WITH_HANDLER(handler, expr, message)                                                                        \
    do {                                                                                                                         \
        if (!(expr)) [[unlikely]] {                                                                                              \
            ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, #expr, BOOST_CURRENT_LOCATION, handler, message);    \
        }                                                                                                                        \
    } while (false)

// Checks of the calls SDK layers.
#define CALLS_ASSERT(expr) CALLS_ASSERT_WITH_HANDLER(::std_utils::defaultAssertHandler, expr, nullptr)
#define CALLS_ASSERT_MSG(expr, message) CALLS_ASSERT_WITH_HANDLER(::std_utils::defaultAssertHandler, expr, message)
// A check whose message is formatted (fmt) only when it fails.
#define CALLS_ASSERT_FMT(expr, ...)                                                                                              \
    do {                                                                                                                         \
        if (!(expr)) [[unlikely]] {                                                                                              \
            ::std_utils::assertFailedWithMessage(::std_utils::assertStackTraceEnabled, #expr, BOOST_CURRENT_LOCATION,            \
                                                 ::std_utils::defaultAssertHandler, ::fmt::format(__VA_ARGS__));                 \
        }                                                                                                                        \
    } while (false)
#define CALLS_UNREACHABLE()                                                                                                      \
    ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "false", BOOST_CURRENT_LOCATION,                             \
                              ::std_utils::defaultAssertHandler, "CALLS_UNREACHABLE was reached")

// Checks of the service's own application layer, reported through the Qt message log.
#define CALLS_QT_ASSERT(expr) CALLS_ASSERT_WITH_HANDLER(::ui_utils::qtAssertHandler, expr, nullptr)
#define CALLS_QT_ASSERT_MSG(expr, message) CALLS_ASSERT_WITH_HANDLER(::ui_utils::qtAssertHandler, expr, message)
