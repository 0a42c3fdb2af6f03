#pragma once

// The library's own log: filtered by setLogLevel, written to the installed writer or to spdlog.

#include "rpc/config.h"

#include <fmt/format.h>

#include <string>
#include <utility>

namespace calls::sdk::detail {

bool logEnabled(LogLevel level);
void writeLog(LogLevel level, const std::string& message);

template <class... Args>
void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args)
{
    if (logEnabled(level))
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
}

// Once per process: sends gRPC's own diagnostics through the library log instead of standard
// error, and keeps gRPC initialised until the process ends. Tearing gRPC down with the last link
// object can block for seconds on gRPC's own pollers, and a link is made again after a restart.
void initGrpc();

} // namespace calls::sdk::detail
