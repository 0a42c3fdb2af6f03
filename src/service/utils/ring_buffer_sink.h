#pragma once

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Utils::Logger::Sinks {

// Keeps the most recent formatted lines in memory, dropping the oldest once full, so that a
// report can carry what happened just before it.
template <class Mutex>
class RingBufferSink final : public spdlog::sinks::base_sink<Mutex> {
public:
    // One slot always stays free, so `slotCount` slots hold at most slotCount - 1 entries.
    explicit RingBufferSink(std::uint64_t slotCount = 201)
        : m_slotCount(slotCount)
        , m_slots(slotCount)
    {
    }

    // The newest entries that fit into `maxSize` bytes, oldest first. The walk from the newest
    // stops at the first entry that does not fit.
    std::string snapshot(std::uint64_t maxSize)
    {
        std::lock_guard<Mutex> lock(this->mutex_);
        if (m_head == m_tail || maxSize == 0) {
            return {};
        }
        std::uint64_t allowance = maxSize;
        std::uint64_t first = m_tail;
        while (first != m_head && allowance > 0) {
            const std::uint64_t previous = (first + m_slotCount - 1) % m_slotCount;
            const std::string& entry = m_slots[previous];
            if (entry.size() > allowance) {
                break;
            }
            allowance -= entry.size();
            first = previous;
        }
        std::string result;
        for (std::uint64_t index = first; index != m_tail; index = (index + 1) % m_slotCount) {
            result += m_slots[index];
        }
        return result;
    }

    std::uint64_t overrunCount()
    {
        std::lock_guard<Mutex> lock(this->mutex_);
        return m_overrunCount;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        this->formatter_->format(msg, formatted);
        std::string entry(formatted.data(), formatted.size());
        entry += '\n';
        m_slots[m_tail] = std::move(entry);
        m_tail = (m_tail + 1) % m_slotCount;
        if (m_tail == m_head) {
            ++m_overrunCount;
            m_head = (m_head + 1) % m_slotCount;
        }
    }

    void flush_() override {}

private:
    const std::uint64_t m_slotCount;
    std::uint64_t m_head = 0;
    std::uint64_t m_tail = 0;
    std::uint64_t m_overrunCount = 0;
    std::vector<std::string> m_slots;
};

} // namespace Utils::Logger::Sinks
