#pragma once

// WebRTC's log messages routed into a callback or into a logger "webrtc".

#include <rtc_base/logging.h>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

using LogCallback = std::function<void(std::string_view)>;

// WebRTC's lines can carry session descriptions: the ICE password of each is replaced by
// "[filtered out]".
std::string redactSdpSecrets(std::string_view line);
// Whether the line carries a session description (kept out of info-level logs).
bool carriesSessionDescription(std::string_view line);

// WebRTC's messages to the callback; what the callback throws is dropped.
class WebRTCLogSink final : public rtc::LogSink {
public:
    explicit WebRTCLogSink(LogCallback callback);

    using rtc::LogSink::OnLogMessage;
    void OnLogMessage(const std::string& message) override;

private:
    LogCallback m_callback;
};

// WebRTC's messages into a logger "webrtc" of its own over the given sinks, without their last
// line feed. A line that carries a session description is written at debug level at most.
class WebRTCSinkToSpdLog final : public rtc::LogSink {
public:
    explicit WebRTCSinkToSpdLog(const std::vector<spdlog::sink_ptr>& sinks);

    using rtc::LogSink::OnLogMessage;
    // WebRTC's severity becomes the line's level; "none" writes nothing.
    void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity, const char* tag) override;
    void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) override;
    // Debug level.
    void OnLogMessage(const std::string& message) override;

    const std::shared_ptr<spdlog::logger>& logger() const { return m_logger; }

private:
    void write(spdlog::level::level_enum level, std::string_view text);

    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace calls
