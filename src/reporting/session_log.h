#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/log/sinks/async_frontend.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/bounded_fifo_queue.hpp>
#include <boost/log/sinks/drop_on_overflow.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>

#include "log_setup.h"
#include "refcount.h"

namespace pellix::detail {

namespace log {

class entry_counter {
public:
    void inc() noexcept { m_count.fetch_add(1); }
    void dec() noexcept { m_count.fetch_sub(1); }
    std::uint64_t count() const noexcept { return m_count.load(); }

private:
    std::atomic<std::uint64_t> m_count{0};
};

struct entry_data {
    std::uint32_t id = 0;
    std::uint64_t ts = 0;
    std::string text;
};

class entry;

// Frees an entry and then, one by one, the evicted entries that only it kept alive: a long chain
// is released in a loop, never by recursion.
struct entry_deleter {
    void operator()(entry* e) const noexcept;
};

class entry : public util::intrusive_refcount {
public:
    using ptr = util::atomic_ptr<entry, entry_deleter>;
    using guard = util::reference_guard<entry, entry_deleter>;

    explicit entry(entry_counter& counter);
    entry(entry_counter& counter, std::uint32_t id, std::uint64_t ts, std::string text);
    ~entry();

    const entry_data& data() const { return m_data; }
    std::uint32_t id() const { return m_data.id; }
    std::uint64_t ts() const { return m_data.ts; }
    const std::string& text() const { return m_data.text; }
    bool sentinel() const { return m_sentinel; }
    std::uint32_t log_size_bytes() const { return static_cast<std::uint32_t>(m_data.text.size() + min_log_size_bytes()); }
    static constexpr std::uint32_t min_log_size_bytes() { return 21; }

    ptr next;

private:
    entry_data m_data;
    bool m_sentinel;
    entry_counter& m_counter;
};

// The most recent session lines, bounded in bytes; appended to from any thread without a global lock.
class livelog {
public:
    explicit livelog(std::size_t capacity);
    ~livelog();
    livelog(const livelog&) = delete;
    livelog& operator=(const livelog&) = delete;

    void append(std::uint32_t id, std::uint64_t ts, std::string text);

    entry::guard head() const { return m_head.raw_load(); }
    std::uint32_t last_id() const { return m_last_id.load(); }
    std::uint64_t count() const { return m_count.load(); }
    std::uint64_t bytes() const { return m_bytes.load(); }
    std::uint64_t max_entry_count() const { return m_max_entries; }
    std::size_t capacity() const { return m_capacity; }
    std::uint64_t live_entries() const { return m_counter.count(); }
    void pause() { m_pause.fetch_add(1); }
    void resume() { m_pause.fetch_sub(1); }

private:
    void evict(std::uint64_t excess);

    entry_counter m_counter;
    entry::ptr m_head;
    entry::ptr m_tail;
    std::atomic<std::uint64_t> m_count{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint32_t> m_last_id{0};
    std::atomic<std::int32_t> m_pause{0};
    std::uint64_t m_max_entries;
    std::size_t m_capacity;
};

} // namespace log

class livelog_backend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::concurrent_feeding> {
public:
    explicit livelog_backend(std::size_t capacity)
        : m_log(boost::make_shared<log::livelog>(capacity))
    {
    }
    void consume(const boost::log::record_view& rec);
    const boost::shared_ptr<log::livelog>& get() const { return m_log; }

private:
    boost::shared_ptr<log::livelog> m_log;
};

struct read_log_t {};
struct write_log_t {};

// The host's log lines of one session: rotating files on disk and the live log in memory.
class session_log {
public:
    static constexpr std::uintmax_t rotation_size = 250000;
    static constexpr std::size_t log_files = 2;
    static constexpr std::size_t log_size = 500000;

    session_log(const boost::filesystem::path& folder, write_log_t);
    session_log(const boost::filesystem::path& folder, read_log_t);
    ~session_log();
    session_log(const session_log&) = delete;
    session_log& operator=(const session_log&) = delete;

    void log(std::string_view text);
    bool has_logs() const;
    bool has_active_livelog() const { return static_cast<bool>(m_livelog); }
    log::livelog* active_livelog() const { return m_livelog ? m_livelog->get().get() : nullptr; }
    boost::shared_ptr<log::livelog> livelog_handle() const
    {
        return m_livelog ? m_livelog->get() : boost::shared_ptr<log::livelog>();
    }
    std::vector<boost::filesystem::path> logfiles() const { return {m_previous, m_current}; }
    const boost::filesystem::path& last_logfile() const { return m_current; }

private:
    using file_sink =
        boost::log::sinks::asynchronous_sink<boost::log::sinks::text_file_backend,
                                             boost::log::sinks::bounded_fifo_queue<32000, boost::log::sinks::drop_on_overflow>>;
    using livelog_sink = boost::log::sinks::unlocked_sink<livelog_backend>;

    mutable sdk_logger m_logger;
    boost::filesystem::path m_current;
    boost::filesystem::path m_previous;
    boost::shared_ptr<file_sink> m_file_sink;
    boost::shared_ptr<livelog_backend> m_livelog;
    boost::shared_ptr<livelog_sink> m_livelog_sink;
};

} // namespace pellix::detail
