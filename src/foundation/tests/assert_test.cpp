#include "foundation/assert.h"
#include "foundation/exception_log.h"

#include "test_support/default_log_capture.h"
#include "scoped_environment.h"

#include <QtGlobal>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/system/errc.hpp>

#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string render(const std_utils::AssertInfo& info)
{
    std::ostringstream out;
    out << info;
    return out.str();
}

TEST(AssertInfoTextTest, RendersEachPart)
{
    struct Case {
        const char* name;
        std_utils::AssertInfo info;
        std::string expected;
    };
    const Case cases[] = {
        {"full",
         {"m_ptr", boost::source_location("a/b.h", 12, "void f()", 7), "the message", std::nullopt},
         "Assertion failed \"the message\" (m_ptr) a/b.h:12:7 in function 'void f()'"},
        {"no message",
         {"isSameThread()", boost::source_location("a/b.h", 12, "void f()", 7), nullptr, std::nullopt},
         "Assertion failed (isSameThread()) a/b.h:12:7 in function 'void f()'"},
        {"column 0",
         {"x", boost::source_location("c.cpp", 3, "g", 0), nullptr, std::nullopt},
         "Assertion failed (x) c.cpp:3 in function 'g'"},
        {"no function",
         {"x", boost::source_location("c.cpp", 3, "", 9), nullptr, std::nullopt},
         "Assertion failed (x) c.cpp:3:9"},
        {"line 0",
         {"x", boost::source_location("c.cpp", 0, "g", 9), "m", std::nullopt},
         "Assertion failed \"m\" (x) (unknown source location)"},
        {"stack",
         {"x", boost::source_location("c.cpp", 3, "g", 0), nullptr, std::string(" 0# here\n")},
         "Assertion failed (x) c.cpp:3 in function 'g', call stack:\n  0# here\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render(c.info), c.expected) << c.name;
        EXPECT_EQ(fmt::format("{}", c.info), c.expected) << c.name;
    }
}

TEST(StackTraceSwitchTest, ReadsTheEnvironment)
{
    const ScopedEnvironmentVariable variable("CALLS_ENABLE_ASSERT_STACK_TRACE");
    struct Case {
        const char* value; // null: unset
        bool expected;
    };
    const Case cases[] = {{nullptr, true}, {"1", true},    {"1abc", true}, {"0", false},
                          {"true", false}, {"yes", false}, {"", false},    {" 1", false}};
    for (const auto& c : cases) {
        variable.assign(c.value);
        bool enabled = !c.expected;
        std_utils::isAssertStackTraceEnabled(enabled);
        EXPECT_EQ(enabled, c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(AssertFailedTest, HandsTheRecordToTheHandler)
{
    std::vector<std::string> seen;
    std::vector<bool> withStack;
    const std_utils::AssertHandler handler = [&](const std_utils::AssertInfo& info) {
        seen.push_back(render(info));
        withStack.push_back(info.stackTrace.has_value());
    };
    const auto location = boost::source_location("f.cpp", 5, "h", 2);

    const bool off = false;
    std_utils::assertFailed(off, "a == b", location, handler, nullptr);
    const bool on = true;
    std_utils::assertFailed(on, "a == b", location, handler, "msg");

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Assertion failed (a == b) f.cpp:5:2 in function 'h'");
    EXPECT_FALSE(withStack[0]);
    EXPECT_THAT(seen[1],
                StartsWith("Assertion failed \"msg\" (a == b) f.cpp:5:2 in function 'h', "
                           "call stack:\n  0# "));
    EXPECT_TRUE(withStack[1]);
}

TEST(AssertFailedTest, FormattedMessageReachesTheHandler)
{
    std::string seen;
    const bool off = false;
    std_utils::assertFailedWithMessage(
        off, "0 == byTag.count(tag)", boost::source_location("f.cpp", 1, "", 0),
        [&](const std_utils::AssertInfo& info) { seen = render(info); }, fmt::format("tag {} exists", "logs"));
    EXPECT_EQ(seen, "Assertion failed \"tag logs exists\" (0 == byTag.count(tag)) f.cpp:1");
}

TEST(AssertFailedTest, EmptyHandlerThrowsBadFunctionCall)
{
    const bool off = false;
    EXPECT_THROW(std_utils::assertFailed(off, "x", boost::source_location(), nullptr, nullptr), std::bad_function_call);
}

TEST(AssertMacroTest, ReportsThroughTheDefaultLoggerAndGoesOn)
{
    DefaultLogCapture capture;
    bool wentOn = false;
    const int value = 1;
    CALLS_ASSERT(value == 2);
    wentOn = true;
    CALLS_ASSERT(value == 1);

    EXPECT_TRUE(wentOn);
    const auto reports = capture.texts(spdlog::level::critical);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], StartsWith("Assertion failed (value == 2) "));
    EXPECT_THAT(reports[0], HasSubstr("assert_test.cpp:"));
    EXPECT_THAT(reports[0], HasSubstr("in function '"));
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(AssertMacroTest, UnreachableAndFormattedChecks)
{
    DefaultLogCapture capture;
    CALLS_UNREACHABLE();
    const std::string tag = "logs";
    CALLS_ASSERT_FMT(tag.empty(), "tag {} exists", tag);

    const auto reports = capture.texts(spdlog::level::critical);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_THAT(reports[0], StartsWith("Assertion failed \"CALLS_UNREACHABLE was reached\" (false) "));
    EXPECT_THAT(reports[1], StartsWith("Assertion failed \"tag logs exists\" (tag.empty()) "));
}

struct QtMessage {
    QtMsgType type;
    std::string category;
    bool hasFile;
    std::string text;
};
std::vector<QtMessage>* g_qtMessages = nullptr;

void collectQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_qtMessages->push_back({type, context.category ? context.category : "", context.file != nullptr, text.toStdString()});
}

TEST(QtAssertHandlerTest, WritesCriticalUnquotedToTheDefaultCategory)
{
    std::vector<QtMessage> messages;
    g_qtMessages = &messages;
    const auto previous = qInstallMessageHandler(collectQtMessage);
    CALLS_QT_ASSERT_MSG(messages.size() == 5, "Ünicode \"quoted\"");
    qInstallMessageHandler(previous);
    g_qtMessages = nullptr;

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, QtCriticalMsg);
    EXPECT_EQ(messages[0].category, "default");
    EXPECT_FALSE(messages[0].hasFile);
    EXPECT_THAT(messages[0].text, StartsWith("Assertion failed \"Ünicode \"quoted\"\" (messages.size() == 5) "));
}

TEST(ExceptionLogTest, WithoutTraceLogsOneErrorLine)
{
    DefaultLogCapture capture;
    std_utils::logException(std::runtime_error("plain {} failure"));

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    EXPECT_EQ(entries[0].text, "plain {} failure");
}

TEST(ExceptionLogTest, WithTraceLogsTheTraceToo)
{
    DefaultLogCapture capture;
    try {
        std_utils::throwWithTrace(std::runtime_error("traced"));
    } catch (const std::exception& error) {
        std_utils::logException(error);
    }

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    EXPECT_EQ(entries[0].text, "traced");
    EXPECT_EQ(entries[1].level, spdlog::level::trace);
    EXPECT_THAT(entries[1].text, StartsWith(" 0# "));
}

TEST(ExceptionLogTest, SystemErrorWithTrace)
{
    DefaultLogCapture capture;
    try {
        std_utils::throwWithTrace(boost::system::system_error(
            boost::system::errc::make_error_code(boost::system::errc::connection_refused), "connect"));
    } catch (const boost::system::system_error& error) {
        std_utils::logException(error);
    }

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    EXPECT_THAT(entries[0].text, StartsWith("connect: "));
    EXPECT_EQ(entries[1].level, spdlog::level::trace);
}

TEST(ExceptionLogTest, TraceText)
{
    EXPECT_EQ(std_utils::toString(boost::stacktrace::stacktrace(0, 0), 0), "");
    const auto text = std_utils::toString(boost::stacktrace::stacktrace(), 0);
    EXPECT_THAT(text, StartsWith(" 0# "));
    EXPECT_THAT(text, EndsWith("\n"));
}

} // namespace
