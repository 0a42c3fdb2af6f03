#include "calls/codecs/ffmpeg/ffmpeg_log.h"

#include <foundation/assert.h>

#include <spdlog/logger.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace calls::codecs {
namespace ffmpeg {
namespace {

// Replaced by a later set-up while FFmpeg threads may be logging, so it is swapped atomically and
// each message holds its own reference.
std::atomic<std::shared_ptr<spdlog::logger>> g_logger;

} // namespace

int spdLogLevelToFfmpeg(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
        return AV_LOG_TRACE;
    case spdlog::level::debug:
        return AV_LOG_DEBUG;
    case spdlog::level::info:
        return AV_LOG_INFO;
    case spdlog::level::warn:
        return AV_LOG_WARNING;
    case spdlog::level::err:
        return AV_LOG_ERROR;
    case spdlog::level::critical:
        return AV_LOG_FATAL;
    case spdlog::level::off:
    case spdlog::level::n_levels:
        return AV_LOG_QUIET;
    }
    CALLS_ASSERT_MSG(static_cast<int>(level) != -1, "Unknown spdlog log level");
    return 6;
}

spdlog::level::level_enum ffmpegLevelToSpdLog(int level)
{
    switch (level) {
    case AV_LOG_PANIC:
    case AV_LOG_FATAL:
        return spdlog::level::critical;
    case AV_LOG_ERROR:
        return spdlog::level::err;
    case AV_LOG_WARNING:
        return spdlog::level::warn;
    case AV_LOG_INFO:
        return spdlog::level::info;
    case AV_LOG_VERBOSE:
    case AV_LOG_DEBUG:
        return spdlog::level::debug;
    case AV_LOG_TRACE:
        return spdlog::level::trace;
    default:
        return spdlog::level::off;
    }
}

int getFFmpegLogLevel() { return av_log_get_level(); }

void ffmpegLog(void* context, int level, const char* format, va_list arguments)
{
    const auto spdLevel = ffmpegLevelToSpdLog(level);
    const auto logger = g_logger.load();
    if (!logger) {
        CALLS_ASSERT(logger);
        return;
    }
    if (logger->level() > spdLevel) {
        return;
    }
    thread_local std::vector<char> buffer;
    int prefix = 1;
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = av_log_format_line2(context, level, format, measuring, nullptr, 0, &prefix);
    va_end(measuring);
    if (length < 0) {
        return;
    }
    if (buffer.size() < static_cast<std::size_t>(length) + 1) {
        buffer.resize(static_cast<std::size_t>(length) + 1);
    }
    prefix = 1;
    av_log_format_line2(context, level, format, arguments, buffer.data(), static_cast<int>(buffer.size()), &prefix);
    logger->log(spdLevel, std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

void initFFmpegLogger(const std::vector<spdlog::sink_ptr>& sinks)
{
    auto logger = std::make_shared<spdlog::logger>("ffmpeg", sinks.begin(), sinks.end());
    logger->info("FFmpeg logger created");
    av_log_set_level(AV_LOG_INFO);
    logger->set_level(spdlog::level::info);
    g_logger.store(std::move(logger));
    av_log_set_callback(&ffmpegLog);
    av_log(nullptr, AV_LOG_INFO, "Logger initialization test");
    av_log_set_level(AV_LOG_ERROR);
    g_logger.load()->set_level(spdlog::level::err);
}

void setFFmpegLogLevel(int level)
{
    const auto clamped = std::clamp(level, minFFmpegLogLevel(), maxFFmpegLogLevel());
    av_log_set_level(clamped);
    if (const auto logger = g_logger.load()) {
        logger->set_level(ffmpegLevelToSpdLog(clamped));
    }
}

} // namespace ffmpeg

void initLogging(const std::vector<spdlog::sink_ptr>& sinks) { ffmpeg::initFFmpegLogger(sinks); }

void setLogLevel(spdlog::level::level_enum level) { ffmpeg::setFFmpegLogLevel(ffmpeg::spdLogLevelToFfmpeg(level)); }

} // namespace calls::codecs
