#pragma once

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// A log sink that keeps each record as "<logger> <level> <text>", for tests that hand sinks over.
class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return m_lines;
    }
    bool has(const std::string& line)
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const auto level = spdlog::level::to_string_view(msg.level);
        m_lines.push_back(std::string(msg.logger_name.data(), msg.logger_name.size()) + " " +
                          std::string(level.data(), level.size()) + " " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};
