#pragma once

#include <spdlog/common.h>

#include <cstdarg>
#include <vector>

// FFmpeg's own messages, written through a logger named "ffmpeg" on the calls core's sinks.
namespace calls::codecs {

// Called by the core's logging set-up; FFmpeg then logs errors and worse until setLogLevel.
void initLogging(const std::vector<spdlog::sink_ptr>& sinks);
void setLogLevel(spdlog::level::level_enum level);

namespace ffmpeg {

void initFFmpegLogger(const std::vector<spdlog::sink_ptr>& sinks);
void setFFmpegLogLevel(int level);
int spdLogLevelToFfmpeg(spdlog::level::level_enum level);
spdlog::level::level_enum ffmpegLevelToSpdLog(int level);
int getFFmpegLogLevel();
constexpr int defaultFFmpegLogLevel() { return 16; }
constexpr int maxFFmpegLogLevel() { return 56; }
constexpr int minFFmpegLogLevel() { return -8; }
// FFmpeg's log callback; any thread.
void ffmpegLog(void* context, int level, const char* format, va_list arguments);

} // namespace ffmpeg
} // namespace calls::codecs
