#include "core/engine/calls_sdk.h"

#include "calls/codecs/ffmpeg/ffmpeg_log.h"
#include "core/exec/task_executor.h"
#include "core/metrics/log_sink.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace calls {

namespace {

constexpr std::size_t kBacktraceLines = 32;

std::atomic<std::int32_t> g_internalLevel{CallsSDK::getDefaultInternalLogLevel()};
std::atomic<std::int32_t> g_webrtcLevel{CallsSDK::getDefaultWebRTCLogLevel()};
std::atomic<std::int32_t> g_codecsLevel{CallsSDK::getDefaultCodecsLogLevel()};

// The one WebRTC log sink of the process.
struct InstalledWebRTCSink {
    std::mutex mutex;
    std::unique_ptr<rtc::LogSink> sink;

    // Registers the new sink before the old one is dropped, so no message is lost in between.
    void replace(std::unique_ptr<rtc::LogSink> next)
    {
        std::lock_guard lock(mutex);
        if (sink)
            rtc::LogMessage::RemoveLogToStream(sink.get());
        rtc::LogMessage::AddLogToStream(next.get(), static_cast<rtc::LoggingSeverity>(g_webrtcLevel.load()));
        sink = std::move(next);
    }

    void reregister()
    {
        std::lock_guard lock(mutex);
        if (!sink)
            return;
        rtc::LogMessage::RemoveLogToStream(sink.get());
        rtc::LogMessage::AddLogToStream(sink.get(), static_cast<rtc::LoggingSeverity>(g_webrtcLevel.load()));
    }

    bool installed()
    {
        std::lock_guard lock(mutex);
        return sink != nullptr;
    }
};

InstalledWebRTCSink& webrtcSink()
{
    // Never destroyed: WebRTC's threads may log until the very end of the process.
    static auto* installed = new InstalledWebRTCSink;
    return *installed;
}

spdlog::string_view_t levelName(std::int32_t level)
{
    return spdlog::level::to_string_view(static_cast<spdlog::level::level_enum>(level));
}

} // namespace

void CallsSDK::initLogging(const std::vector<spdlog::sink_ptr>& sinks)
{
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("sdk", sinks.begin(), sinks.end()));
    webrtcSink().replace(std::make_unique<WebRTCSinkToSpdLog>(sinks));
    setDefaultLogLevels();
    // Without its own logger FFmpeg prints its hardware probe failures to stderr.
    codecs::initLogging(sinks);
}

void CallsSDK::initLogging(LogCallback callback)
{
    try {
        auto logger = std::make_shared<spdlog::logger>("custom", std::make_shared<InternalLogSink>(std::move(callback)));
        spdlog::set_default_logger(logger);
        spdlog::enable_backtrace(kBacktraceLines);
    } catch (const spdlog::spdlog_ex&) {
        // The previous logger stays.
    }
}

void CallsSDK::setWebRTCLogCallback(LogCallback callback)
{
    webrtcSink().replace(std::make_unique<WebRTCLogSink>(std::move(callback)));
}

void CallsSDK::setDefaultLogLevels()
{
    g_internalLevel = getDefaultInternalLogLevel();
    spdlog::set_level(static_cast<spdlog::level::level_enum>(getDefaultInternalLogLevel()));
    g_webrtcLevel = getDefaultWebRTCLogLevel();
    if (webrtcSink().installed()) {
        // Only the installed sink writes WebRTC's messages, not its own debug output.
        rtc::LogMessage::LogToDebug(rtc::LS_NONE);
        webrtcSink().reregister();
    }
    spdlog::enable_backtrace(kBacktraceLines);
}

void CallsSDK::dumpLogBacktrace() { spdlog::dump_backtrace(); }

void CallsSDK::setInternalLogLevel(std::int32_t level)
{
    g_internalLevel = std::clamp(level, 0, getMaxInternalLogLevel());
    spdlog::set_level(static_cast<spdlog::level::level_enum>(g_internalLevel.load()));
    spdlog::info("User sets the internal log level to {}", levelName(g_internalLevel));
}

void CallsSDK::setWebRTCLogLevel(std::int32_t level)
{
    g_webrtcLevel = std::clamp(level, 0, getMaxWebRTCLogLevel());
    webrtcSink().reregister();
    spdlog::info("User sets WebRTC log level to {}", g_webrtcLevel.load());
}

void CallsSDK::setCodecsLogLevel(std::int32_t level)
{
    g_codecsLevel = std::clamp(level, 0, getMaxCodecsLogLevel());
    codecs::setLogLevel(static_cast<spdlog::level::level_enum>(g_codecsLevel.load()));
    spdlog::info("User sets the codecs log level to {}", levelName(g_codecsLevel));
}

std::int32_t CallsSDK::getInternalLogLevel() { return g_internalLevel; }
std::int32_t CallsSDK::getWebRTCLogLevel() { return g_webrtcLevel; }
std::int32_t CallsSDK::getCodecsLogLevel() { return g_codecsLevel; }

void CallsSDK::releaseCommonExecutor() { common::TaskExecutor::closeInstance(); }

} // namespace calls
