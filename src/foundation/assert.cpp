#include "foundation/assert.h"

#include <QDebug>
#include <QMessageLogger>
#include <QString>

#include <boost/stacktrace.hpp>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <ostream>
#include <utility>

namespace std_utils {

bool assertStackTraceEnabled = false;

std::ostream& operator<<(std::ostream& out, const AssertInfo& info)
{
    out << "Assertion failed ";
    if (info.message)
        out << '"' << info.message << "\" ";
    out << '(' << (info.expression ? info.expression : "") << ") " << info.location.to_string();
    if (info.stackTrace)
        out << ", call stack:\n " << *info.stackTrace;
    return out;
}

void isAssertStackTraceEnabled(bool& enabled)
{
    const char* value = std::getenv("CALLS_ENABLE_ASSERT_STACK_TRACE");
    enabled = value == nullptr || value[0] == '1';
}

void defaultAssertHandler(const AssertInfo& info) { spdlog::default_logger_raw()->log(spdlog::level::critical, "{}", info); }

namespace {

void report(const bool& stackTraceEnabled, const char* expression, const boost::source_location& location,
            const AssertHandler& handler, const char* message)
{
    AssertInfo info{expression, location, message, std::nullopt};
    if (stackTraceEnabled)
        info.stackTrace = boost::stacktrace::to_string(boost::stacktrace::stacktrace());
    handler(info);
}

} // namespace

void assertFailed(const bool& stackTraceEnabled, const char* expression, const boost::source_location& location,
                  AssertHandler handler, const char* message)
{
    report(stackTraceEnabled, expression, location, handler, message);
}

void assertFailedWithMessage(const bool& stackTraceEnabled, const char* expression, const boost::source_location& location,
                             AssertHandler handler, const std::string& message)
{
    const AssertHandler moved = std::move(handler);
    report(stackTraceEnabled, expression, location, moved, message.c_str());
}

} // namespace std_utils

namespace ui_utils {

void qtAssertHandler(const std_utils::AssertInfo& info)
{
    const auto text = fmt::format("{}", info);
    QMessageLogger(nullptr, 0, nullptr, "default").critical().noquote() << QString::fromStdString(text);
}

} // namespace ui_utils
