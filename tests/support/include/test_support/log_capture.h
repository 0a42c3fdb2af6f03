#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>

namespace rudiv::test_support {

// Routes the default logger, from any thread, into a string while the object lives; lines are
// "<level> <message>".
class ThreadSafeLogCapture {
public:
    ThreadSafeLogCapture()
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<Sink>())
        , m_logger(std::make_shared<spdlog::logger>("capture", m_sink))
    {
        m_logger->set_pattern("%l %v");
        m_logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(m_logger);
    }
    ThreadSafeLogCapture(const ThreadSafeLogCapture&) = delete;
    ThreadSafeLogCapture& operator=(const ThreadSafeLogCapture&) = delete;
    ~ThreadSafeLogCapture() { spdlog::set_default_logger(m_previous); }

    void setLevel(spdlog::level::level_enum level) { m_logger->set_level(level); }
    std::string text() const { return m_sink->text(); }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
    std::size_t count(const std::string& part) const
    {
        const auto all = text();
        std::size_t n = 0;
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size()))
            ++n;
        return n;
    }

private:
    class Sink final : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string text()
        {
            std::lock_guard lock(mutex_);
            return m_text;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            spdlog::memory_buf_t formatted;
            formatter_->format(message, formatted);
            m_text.append(formatted.data(), formatted.size());
        }
        void flush_() override {}

    private:
        std::string m_text;
    };

    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace rudiv::test_support
