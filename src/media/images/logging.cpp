#include <circles/logging.h>

#include <foundation/assert.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

namespace circles {

namespace {

// Filled once at start-up, before image work begins; read from any thread afterwards.
std::optional<spdlog::logger>& loggerSlot()
{
    static std::optional<spdlog::logger> slot;
    return slot;
}

} // namespace

void initLogger(const std::vector<spdlog::sink_ptr>& sinks)
{
    auto& slot = loggerSlot();
    slot.reset();
    slot.emplace("circles", sinks.begin(), sinks.end());
    slot->set_level(spdlog::level::info);
    slot->flush_on(spdlog::level::off);
    slot->info("Logger initialized");
}

spdlog::logger& getLogger()
{
    auto& slot = loggerSlot();
    const bool logger = slot.has_value();
    CALLS_ASSERT_MSG(logger, "circles::logger not initialized");
    if (!logger)
        return *spdlog::default_logger_raw();
    return *slot;
}

void setLogLevel(int level) { setLogLevel(static_cast<spdlog::level::level_enum>(std::clamp(level, 0, 6))); }

void setLogLevel(spdlog::level::level_enum level)
{
    auto& slot = loggerSlot();
    const bool logger = slot.has_value();
    CALLS_ASSERT_MSG(logger, "circles::logger not initialized");
    if (logger)
        slot->set_level(level);
}

int getDefaultLogLevel() { return spdlog::level::info; }

int getHighestLogLevel() { return spdlog::level::off; }

} // namespace circles
