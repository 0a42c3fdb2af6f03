#include "core/engine/log_sinks.h"

#include <exception>
#include <utility>

namespace calls {

namespace {

spdlog::level::level_enum toLevel(rtc::LoggingSeverity severity)
{
    switch (severity) {
    case rtc::LS_VERBOSE:
        return spdlog::level::trace;
    case rtc::LS_INFO:
        return spdlog::level::info;
    case rtc::LS_WARNING:
        return spdlog::level::warn;
    case rtc::LS_ERROR:
        return spdlog::level::err;
    default:
        return spdlog::level::off;
    }
}

// WebRTC ends its lines with a newline; the logger adds its own.
std::string_view withoutNewline(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

void callDroppingErrors(const LogCallback& callback, std::string_view line)
{
    try {
        if (callback)
            callback(line);
    } catch (...) {
        // A failing log consumer must not take the logging thread down.
    }
}

} // namespace

WebRTCLogSink::WebRTCLogSink(LogCallback callback)
    : m_callback(std::move(callback))
{
}

void WebRTCLogSink::OnLogMessage(const std::string& message) { callDroppingErrors(m_callback, message); }

WebRTCSinkToSpdLog::WebRTCSinkToSpdLog(const std::vector<spdlog::sink_ptr>& sinks)
    : m_logger(std::make_shared<spdlog::logger>("webrtc", sinks.begin(), sinks.end()))
{
    m_logger->set_level(spdlog::level::trace);
}

void WebRTCSinkToSpdLog::OnLogMessage(const std::string& message, rtc::LoggingSeverity severity)
{
    m_logger->log(toLevel(severity), "{}", withoutNewline(message));
}

void WebRTCSinkToSpdLog::OnLogMessage(absl::string_view message, rtc::LoggingSeverity severity)
{
    m_logger->log(toLevel(severity), "{}", withoutNewline(std::string_view(message.data(), message.size())));
}

void WebRTCSinkToSpdLog::OnLogMessage(const std::string& message) { m_logger->info("{}", withoutNewline(message)); }

} // namespace calls
