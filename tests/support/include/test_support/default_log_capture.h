#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Replaces spdlog's default logger while it lives and keeps every record written to it.
class DefaultLogCapture {
public:
    struct Entry {
        spdlog::level::level_enum level;
        std::string text;
    };

    DefaultLogCapture()
        : m_sink(std::make_shared<Sink>())
        , m_previous(spdlog::default_logger())
    {
        m_logger = std::make_shared<spdlog::logger>("capture", m_sink);
        m_logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(m_logger);
    }
    ~DefaultLogCapture() { spdlog::set_default_logger(m_previous); }
    DefaultLogCapture(const DefaultLogCapture&) = delete;
    DefaultLogCapture& operator=(const DefaultLogCapture&) = delete;

    std::vector<Entry> entries() const { return m_sink->entries(); }
    std::vector<std::string> texts(spdlog::level::level_enum level) const
    {
        std::vector<std::string> result;
        for (const auto& entry : entries()) {
            if (entry.level == level)
                result.push_back(entry.text);
        }
        return result;
    }

    // Records below this level are not kept (and not formatted).
    void setLevel(spdlog::level::level_enum level) { m_logger->set_level(level); }

    // Every record as "<level> <text>\n", in order.
    std::string text() const
    {
        std::string all;
        for (const auto& entry : entries()) {
            const auto level = spdlog::level::to_string_view(entry.level);
            all.append(level.data(), level.size()).append(" ").append(entry.text).append("\n");
        }
        return all;
    }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
    std::size_t count(const std::string& part) const
    {
        const auto all = text();
        std::size_t n = 0;
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size()))
            ++n;
        return n;
    }

    // For records written on other threads after the result a test waits on: true once `part`
    // occurs `times` times, false when the bound passed first.
    bool waitForCount(const std::string& part, std::size_t times,
                      std::chrono::milliseconds bound = std::chrono::seconds(10)) const
    {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (count(part) < times) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<Entry> entries()
        {
            std::lock_guard lock(mutex_);
            return m_entries;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            m_entries.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}

    private:
        std::vector<Entry> m_entries;
    };

    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<spdlog::logger> m_logger;
};
