#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "platform/logger.h"

namespace Settings::Detail {

// Formats the message only when the severity is written at all; never throws.
template <typename... Args>
void writeLog(Logger::Severity severity, std::string_view category, const char* file, int line, const char* function,
              fmt::format_string<Args...> format, Args&&... args) noexcept
{
    if (!Logger::needWriteSeverity(severity)) {
        return;
    }
    try {
        Logger::writeMessage(severity, category, fmt::format(format, std::forward<Args>(args)...), file, line, function);
    } catch (...) {
        // Only running out of memory gets here; the record is dropped.
    }
}

} // namespace Settings::Detail

#define SETTINGS_LOG(severity, category, ...)                                                                                    \
    ::Settings::Detail::writeLog(severity, category, __FILE__, __LINE__, __func__, __VA_ARGS__)
