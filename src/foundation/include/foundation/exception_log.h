#pragma once

#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/stacktrace/stacktrace.hpp>
#include <boost/system/system_error.hpp>

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

// Logging of caught exceptions, with the call stack recorded where they were thrown.
namespace std_utils {

struct TraceTag;
using Traced = boost::error_info<TraceTag, boost::stacktrace::stacktrace>;

// Throws `error` with the current call stack attached as a Traced error info.
template <class E>
[[noreturn]] void throwWithTrace(E&& error)
{
    throw boost::enable_error_info(std::forward<E>(error)) << Traced(boost::stacktrace::stacktrace());
}

// The trace as Boost.Stacktrace prints it, one numbered line per frame; empty for an empty trace.
std::string toString(const boost::stacktrace::stacktrace& trace, std::size_t reserve);

// Logs the trace attached to the exception, if any, through the default spdlog logger at trace.
void logStacktrace(const std::exception& error);

// Logs what() at error level through the default spdlog logger, then the attached trace.
void logException(const std::exception& error);
void logException(const boost::system::system_error& error);

} // namespace std_utils
