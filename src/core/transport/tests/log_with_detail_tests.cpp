#include "core/transport/log_with_detail.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

namespace {

// Formatting it is observable: a detail that is never shown must never be produced.
struct CountingDetail {
    int* formatted;
};

} // namespace

template <>
struct fmt::formatter<CountingDetail> : fmt::formatter<std::string_view> {
    auto format(const CountingDetail& detail, format_context& context) const
    {
        ++*detail.formatted;
        return fmt::formatter<std::string_view>::format("0a0b", context);
    }
};

TEST(LogWithDetailTest, DetailOnItsOwnLineOnlyWhenItsLevelIsOn)
{
    struct Case {
        spdlog::level::level_enum loggerLevel;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {spdlog::level::debug, "Received a message\n{}", "debug Received a message\nabc\n"},
        {spdlog::level::info, "Received a message\n{}", "info Received a message\n"},
        {spdlog::level::debug, "Received a message", "debug Received a message\nabc\n"},
        {spdlog::level::info, "Received a message", "info Received a message\n"},
    };
    for (const auto& c : cases) {
        DefaultLogCapture log;
        log.setLevel(c.loggerLevel);
        calls::logWithDetail(spdlog::level::debug, c.format, std::string("abc"));
        EXPECT_EQ(log.text(), c.expected) << c.format << " at " << c.loggerLevel;
    }
}

TEST(LogWithDetailTest, LeadingArgumentsStayAndAHiddenDetailIsNeverFormatted)
{
    DefaultLogCapture log;
    log.setLevel(spdlog::level::debug);
    int formatted = 0;
    calls::logWithDetail(spdlog::level::trace, "Received a binary message\n{}", CountingDetail{&formatted});
    calls::logWithDetail(spdlog::level::debug, "Sending {} {}\n{}", "'join'", "enqueued", std::string("{}"));
    EXPECT_EQ(formatted, 0);
    EXPECT_EQ(log.text(), "info Received a binary message\ndebug Sending 'join' enqueued\n{}\n");
}
