#pragma once

#include <circles/logging.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

// Gives the library logger a sink the test can read, and catches assertion reports, which go to
// the process's default logger.
class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::trace)
        : m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_lines))
        , m_previousDefault(spdlog::default_logger())
    {
        m_sink->set_pattern("%v");
        circles::initLogger({m_sink});
        circles::setLogLevel(level);
        auto defaultLogger = std::make_shared<spdlog::logger>("default", m_sink);
        spdlog::set_default_logger(defaultLogger);
    }
    ~LogCapture()
    {
        spdlog::set_default_logger(m_previousDefault);
        circles::initLogger({});
    }
    std::string text() const { return m_lines.str(); }
    void clear() { m_lines.str({}); }

private:
    std::ostringstream m_lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_previousDefault;
};
