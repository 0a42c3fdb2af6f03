#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

// Routes the default logger into a string for the lifetime of the object.
class LogCapture {
public:
    LogCapture()
        : m_previous(spdlog::default_logger())
        , m_logger(std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(m_out)))
    {
        m_logger->set_pattern("%l %v");
        m_logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(m_logger);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { spdlog::set_default_logger(m_previous); }

    std::string text() const { return m_out.str(); }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    std::ostringstream m_out;
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<spdlog::logger> m_logger;
};
