#pragma once

// Log sinks of the calls core: the application's callback as a sink of the logging library, and
// WebRTC's messages routed into a callback or into a logger "webrtc".

#include <rtc_base/logging.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/details/null_mutex.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

using LogCallback = std::function<void(std::string_view)>;

// Hands each formatted line to the callback; what the callback throws is dropped.
class InternalLogSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    explicit InternalLogSink(LogCallback callback);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    LogCallback m_callback;
};

// WebRTC's messages to the callback; what the callback throws is dropped.
class WebRTCLogSink final : public rtc::LogSink {
public:
    explicit WebRTCLogSink(LogCallback callback);

    using rtc::LogSink::OnLogMessage;
    void OnLogMessage(const std::string& message) override;

private:
    LogCallback m_callback;
};

// WebRTC's messages into a logger "webrtc" of its own over the given sinks.
class WebRTCSinkToSpdLog final : public rtc::LogSink {
public:
    explicit WebRTCSinkToSpdLog(const std::vector<spdlog::sink_ptr>& sinks);

    using rtc::LogSink::OnLogMessage;
    // WebRTC's severity becomes the line's level.
    void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) override;
    void OnLogMessage(absl::string_view message, rtc::LoggingSeverity severity) override;
    void OnLogMessage(const std::string& message) override;

    const std::shared_ptr<spdlog::logger>& logger() const { return m_logger; }

private:
    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace calls
