#pragma once

#include "foundation/check_exception.h"
#include "platform/logger.h"

#include <string_view>

namespace Utilities::Detail {

// One record with the text of the exception being handled, when the severity is written at all.
inline void logCurrentException(Logger::Severity severity, std::string_view category, const char* file, int line,
                                const char* function) noexcept
{
    if (Logger::needWriteSeverity(severity)) {
        Logger::writeMessage(severity, category, GetCurrentExceptionInfo(), file, line, function);
    }
}

} // namespace Utilities::Detail
