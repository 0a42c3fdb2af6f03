#pragma once

#include <QDir>
#include <QtGlobal>

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/sink.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

// The service log: one process-wide spdlog logger "app" over a rotating "log.txt", an in-memory
// ring of the most recent lines and, when crash reporting supplies one, its sink. Qt messages of
// the whole process are routed into it.
namespace Utils {

using LogSinks = std::vector<spdlog::sink_ptr>;

namespace Logger {

// Size of one log file in MiB and the number of rotated files kept beside the current one.
struct RotatingSinkConfig {
    std::int32_t maxLogSizeMb = 10;
    std::int32_t maxLogFiles = 10;

    friend bool operator==(const RotatingSinkConfig&, const RotatingSinkConfig&) = default;
};

RotatingSinkConfig loadRotatingSinkConfigFromSettings();
// An empty value removes the stored configuration.
void saveRotatingSinkConfigToSettings(const std::optional<RotatingSinkConfig>& config);

// A new rotating sink writing "log.txt" in `folder`, with the rotated files beyond the configured
// count removed. Throws spdlog::spdlog_ex when the file cannot be opened.
std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> makeRotatingSink(const QDir& folder, const RotatingSinkConfig& config);

} // namespace Logger

namespace Detail {
template <class... Sinks>
struct SinkTypes {
};

LogSinks buildLogSinks(const QDir& folder, const LogSinks& additional);
// The process-wide sink list kept for one set of additional sink types; `build` makes it on the
// first call only.
const LogSinks& keptLogSinks(std::type_index sinkTypes, const std::function<LogSinks()>& build);
void initLoggerWith(const LogSinks& sinks);

// For tests only: puts the service log back as it is when the process starts, so that the next
// set-up builds everything anew. Drops the logger, empties the kept sink lists and the rotating
// sink (references handed out stay valid but see them empty until they are built again), sets the
// default level back to info and, when the service's message handler is Qt's current one, puts
// the previous handler back.
void resetServiceLogForTests();
} // namespace Detail

// The rotating file sink, created on the first call; later calls return it whatever folder they
// pass. Empty when "log.txt" could not be opened (the reason goes to the standard error).
const std::shared_ptr<spdlog::sinks::rotating_file_sink_mt>& getRotatingSink(const QDir& folder);

// The sinks of the service log, built on the first call for each set of additional sink types:
// the rotating file, the ring of recent lines, then the additional sinks.
template <class... Sinks>
const LogSinks& getLogSinks(const QDir& folder, std::shared_ptr<Sinks>... additional)
{
    return Detail::keptLogSinks(typeid(Detail::SinkTypes<Sinks...>),
                                [&] { return Detail::buildLogSinks(folder, LogSinks{additional...}); });
}

// Creates the service logger and routes Qt messages into it. Called once at start-up.
template <class... Sinks>
void initLogger(const QDir& folder, std::shared_ptr<Sinks>... additional)
{
    Detail::initLoggerWith(getLogSinks(folder, additional...));
}

std::shared_ptr<spdlog::logger>& getLogger();
void flushLogs();

// Rereads "debug/appLogLevel" (clamped to spdlog's 0..6) and keeps it as the default level.
int& defaultLoggerLevel();
void setDefaultLoggingLevel();
// Debug, not trace.
void setMostVerboseLoggingLevel();
// True unless "debug/disableLogFilter" is true.
bool isOutputFilteringEnabled();

QtMessageHandler& installQtMessageHandler();
QtMessageHandler& defaultMessageHandler();

// The current log file and the first rotated one, whether they exist or not.
std::vector<std::filesystem::path> mostRecentLogFiles();
// Every log file that exists, up to the first missing index.
std::vector<std::filesystem::path> getWrittenLogFiles();
// The newest lines of the in-memory ring that fit into `maxSize` bytes, oldest first.
std::string mostRecentLogEntries(std::uint64_t maxSize);

} // namespace Utils
