#include "core/engine/log_sinks.h"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <utility>

namespace calls {

namespace {

spdlog::level::level_enum toLevel(rtc::LoggingSeverity severity)
{
    switch (severity) {
    case rtc::LS_VERBOSE:
        return spdlog::level::debug;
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

// WebRTC ends its lines with a line feed; the logger adds its own.
std::string_view withoutLineFeed(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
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

constexpr std::string_view kIcePassword = "ice-pwd:";
constexpr std::string_view kFiltered = "[filtered out]";

} // namespace

std::string redactSdpSecrets(std::string_view line)
{
    std::string result;
    std::size_t from = 0;
    for (auto at = line.find(kIcePassword); at != std::string_view::npos; at = line.find(kIcePassword, from)) {
        const auto value = at + kIcePassword.size();
        auto end = line.find_first_of("\r\n \"\\", value);
        if (end == std::string_view::npos)
            end = line.size();
        result.append(line.substr(from, value - from)).append(kFiltered);
        from = end;
    }
    result.append(line.substr(from));
    return result;
}

bool carriesSessionDescription(std::string_view line)
{
    static constexpr std::array<std::string_view, 4> markers = {"v=0", "a=ice-ufrag", "a=fingerprint", kIcePassword};
    for (const auto marker : markers) {
        if (line.find(marker) != std::string_view::npos)
            return true;
    }
    return false;
}

WebRTCLogSink::WebRTCLogSink(LogCallback callback)
    : m_callback(std::move(callback))
{
}

void WebRTCLogSink::OnLogMessage(const std::string& message)
{
    if (message.find(kIcePassword) == std::string::npos)
        callDroppingErrors(m_callback, message);
    else
        callDroppingErrors(m_callback, redactSdpSecrets(message));
}

WebRTCSinkToSpdLog::WebRTCSinkToSpdLog(const std::vector<spdlog::sink_ptr>& sinks)
    : m_logger(std::make_shared<spdlog::logger>("webrtc", sinks.begin(), sinks.end()))
{
    m_logger->set_level(spdlog::level::trace);
}

void WebRTCSinkToSpdLog::write(spdlog::level::level_enum level, std::string_view text)
{
    if (level == spdlog::level::off)
        return;
    if (!carriesSessionDescription(text)) {
        m_logger->log(level, "{}", text);
        return;
    }
    if (level > spdlog::level::debug)
        level = spdlog::level::debug;
    m_logger->log(level, "{}", redactSdpSecrets(text));
}

void WebRTCSinkToSpdLog::OnLogMessage(const std::string& message, rtc::LoggingSeverity severity, const char* tag)
{
    write(toLevel(severity), fmt::format("[tag: {}]: {}", tag ? tag : "", withoutLineFeed(message)));
}

void WebRTCSinkToSpdLog::OnLogMessage(const std::string& message, rtc::LoggingSeverity severity)
{
    write(toLevel(severity), withoutLineFeed(message));
}

void WebRTCSinkToSpdLog::OnLogMessage(const std::string& message) { write(spdlog::level::debug, withoutLineFeed(message)); }

} // namespace calls
