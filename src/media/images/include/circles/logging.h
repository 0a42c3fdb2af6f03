#pragma once

#include <spdlog/logger.h>

#include <vector>

// The library's own logger "circles", made by the host with its sinks at start-up.
namespace circles {

void initLogger(const std::vector<spdlog::sink_ptr>& sinks);
// Before initLogger: reported, and the process's default logger answers instead.
spdlog::logger& getLogger();
// Clamped to trace (0) .. off (6).
void setLogLevel(int level);
void setLogLevel(spdlog::level::level_enum level);
int getDefaultLogLevel();
int getHighestLogLevel();

} // namespace circles

// Arguments are evaluated only when the level is enabled.
#define CIRCLES_LOG(level, ...)                                                                                                  \
    do {                                                                                                                         \
        auto& circlesLogger_ = ::circles::getLogger();                                                                           \
        if (circlesLogger_.should_log(level))                                                                                    \
            circlesLogger_.log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__FUNCTION__)}, level,            \
                               __VA_ARGS__);                                                                                     \
    } while (false)
