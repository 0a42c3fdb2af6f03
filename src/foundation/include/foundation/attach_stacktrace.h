#pragma once

#include "foundation/exception_log.h"

#include <stdexcept>

namespace std_utils {

// The error to throw in place of `error`: a copy that also carries the current call stack (every
// frame) under TraceTag, for the exception logging to print.
inline auto attachStacktrace(const std::runtime_error& error)
{
    return boost::enable_error_info(error) << Traced(boost::stacktrace::stacktrace());
}

} // namespace std_utils
