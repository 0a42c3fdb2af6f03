#pragma once

#include "platform/logger.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Access to the records written through Logger::writeMessage, for tools and tests that need to
// see what was logged.
namespace Logger {

struct Record {
    Severity severity = Severity::Info;
    std::string category;
    std::string message; // UTF-8
    std::string file;
    int line = 0;
    std::string function;
};

using RecordListener = std::function<void(const Record&)>;

// The listener gets every record that is written, on the writing thread, after the record went
// to the log output. It must not log itself. Returns an id for removeRecordListener.
RUDIV_EXPORT std::uint64_t addRecordListener(RecordListener listener);
// After it returns, the listener is not running and is not called again.
RUDIV_EXPORT void removeRecordListener(std::uint64_t id);

// Changes the lowest severity written, independently of init().
RUDIV_EXPORT void setMinSeverity(Severity severity);
RUDIV_EXPORT Severity minSeverity();

// Collects the records written while it lives; lowers the threshold to tracing meanwhile.
class ScopedRecordCapture {
public:
    ScopedRecordCapture()
        : m_previous(minSeverity())
    {
        setMinSeverity(Severity::Trace);
        m_id = addRecordListener([this](const Record& record) {
            {
                std::lock_guard lock(m_mutex);
                m_records.push_back(record);
            }
            m_changed.notify_all();
        });
    }
    ~ScopedRecordCapture()
    {
        removeRecordListener(m_id);
        setMinSeverity(m_previous);
    }
    ScopedRecordCapture(const ScopedRecordCapture&) = delete;
    ScopedRecordCapture& operator=(const ScopedRecordCapture&) = delete;

    std::vector<Record> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    std::vector<Record> withCategory(const std::string& category) const
    {
        std::vector<Record> result;
        std::lock_guard lock(m_mutex);
        for (const auto& record : m_records) {
            if (record.category == category)
                result.push_back(record);
        }
        return result;
    }
    // Waits until a record satisfies the predicate; false when none did before the timeout.
    template <class Predicate, class Duration>
    bool waitFor(Predicate predicate, Duration timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            for (const auto& record : m_records) {
                if (predicate(record))
                    return true;
            }
            return false;
        });
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    Severity m_previous;
    std::uint64_t m_id = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Record> m_records;
};

} // namespace Logger
