#pragma once

// Records of the calls library go through the messenger's logging library: the severity is checked
// first, so a message is formatted only when it will be written.

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/logger.h"

namespace Calls::Log {

using Logger::Severity;

template <class... Args>
void write(Severity severity, std::string_view category, const char* source, int line, const char* function,
           fmt::format_string<Args...> format, Args&&... args) noexcept
{
    if (!Logger::needWriteSeverity(severity)) {
        return;
    }
    try {
        Logger::writeMessage(severity, category, fmt::format(format, std::forward<Args>(args)...), source, line, function);
    } catch (...) {
        // A record that cannot be formatted is dropped; logging never fails its caller.
    }
}

// A message followed by a path, written as UTF-16 so that a path in any encoding survives.
void writeWithPath(Severity severity, std::string_view category, const char* source, int line, const char* function,
                   std::string_view message, const std::filesystem::path& path) noexcept;

} // namespace Calls::Log

#define CALLS_LOG(severity, category, source, function, ...)                                                                     \
    ::Calls::Log::write(severity, category, source, __LINE__, function, __VA_ARGS__)
#define CALLS_LOG_PATH(severity, category, source, function, message, path)                                                      \
    ::Calls::Log::writeWithPath(severity, category, source, __LINE__, function, message, path)
