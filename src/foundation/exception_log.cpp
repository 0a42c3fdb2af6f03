#include "foundation/exception_log.h"

#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/stacktrace.hpp>
#include <spdlog/spdlog.h>

namespace std_utils {
namespace {

void logText(spdlog::level::level_enum level, const std::string& text)
{
    // The text is the message itself, never a format string.
    spdlog::default_logger_raw()->log(spdlog::source_loc{}, level, spdlog::string_view_t(text));
}

} // namespace

std::string toString(const boost::stacktrace::stacktrace& trace, std::size_t reserve)
{
    std::string text;
    text.reserve(reserve);
    {
        boost::iostreams::stream<boost::iostreams::back_insert_device<std::string>> out(text);
        out << trace;
    }
    return text;
}

void logStacktrace(const std::exception& error)
{
    const auto* trace = boost::get_error_info<Traced>(error);
    if (trace == nullptr)
        return;
    logText(spdlog::level::trace, toString(*trace, 0));
}

void logException(const std::exception& error)
{
    logText(spdlog::level::err, error.what());
    logStacktrace(error);
}

void logException(const boost::system::system_error& error)
{
    logText(spdlog::level::err, error.what());
    logStacktrace(error);
}

} // namespace std_utils
