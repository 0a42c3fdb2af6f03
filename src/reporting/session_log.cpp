#include "session_log.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/function.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sources/logger.hpp>
#include <boost/log/sources/record_ostream.hpp>

namespace fs = boost::filesystem;
namespace logging = boost::log;
namespace expr = boost::log::expressions;
namespace sinks = boost::log::sinks;

namespace pellix::detail {

namespace log {

void entry_deleter::operator()(entry* e) const noexcept
{
    while (e) {
        entry* next = e->next.take();
        delete e;
        e = next && next->release() ? next : nullptr;
    }
}

entry::entry(entry_counter& counter)
    : m_sentinel(true)
    , m_counter(counter)
{
    m_counter.inc();
}

entry::entry(entry_counter& counter, std::uint32_t id, std::uint64_t ts, std::string text)
    : m_data{id, ts, std::move(text)}
    , m_sentinel(false)
    , m_counter(counter)
{
    m_counter.inc();
}

entry::~entry() { m_counter.dec(); }

livelog::livelog(std::size_t capacity)
    : m_max_entries(capacity / entry::min_log_size_bytes() + 1)
    , m_capacity(capacity)
{
    auto* sentinel = new entry(m_counter);
    m_head.raw_store(sentinel);
    m_tail.raw_store(sentinel);
}

livelog::~livelog()
{
    m_tail.raw_store(nullptr);
    m_head.raw_store(nullptr);
}

void livelog::append(std::uint32_t id, std::uint64_t ts, std::string text)
{
    if (m_pause.load() != 0) {
        return;
    }
    // Readers hold evicted entries alive; when they hold too many, give them a moment, then drop the
    // line rather than keep a host thread spinning.
    for (int attempt = 0; m_counter.count() >= 6 * m_max_entries; ++attempt) {
        if (attempt == 64) {
            return;
        }
        std::this_thread::yield();
    }
    auto added = entry::guard::share(new entry(m_counter, id, ts, std::move(text)));
    for (;;) {
        entry::guard tail = m_tail.raw_load();
        entry::guard next = tail->next.raw_load();
        if (!next) {
            if (tail->next.raw_cmpexc(nullptr, added.get())) {
                m_tail.raw_cmpexc(tail.get(), added.get());
                break;
            }
        } else {
            m_tail.raw_cmpexc(tail.get(), next.get());
        }
    }
    m_last_id.store(id);
    m_count.fetch_add(1);
    const std::uint64_t total = m_bytes.fetch_add(added->log_size_bytes()) + added->log_size_bytes();
    if (total > m_capacity) {
        evict(total - m_capacity);
    }
}

void livelog::evict(std::uint64_t excess)
{
    while (excess > 0) {
        entry::guard head = m_head.raw_load();
        entry::guard tail = m_tail.raw_load();
        entry::guard next = head->next.raw_load();
        if (!next) {
            return; // the newest entry stays
        }
        if (head.get() == tail.get()) {
            m_tail.raw_cmpexc(tail.get(), next.get());
            continue;
        }
        if (!m_head.raw_cmpexc(head.get(), next.get())) {
            continue;
        }
        const std::uint64_t size = head->sentinel() ? 0 : head->log_size_bytes();
        m_bytes.fetch_sub(size);
        m_count.fetch_sub(1);
        if (size == 0) {
            return;
        }
        excess = excess > size ? excess - size : 0;
    }
}

} // namespace log

void livelog_backend::consume(const logging::record_view& rec)
{
    auto id = logging::extract<std::uint32_t>("EntryID", rec);
    auto unixtime = logging::extract<std::int64_t>("Unixtime", rec);
    auto message = logging::extract<std::string>("Message", rec);
    if (!id || !unixtime || !message) {
        return;
    }
    m_log->append(*id, static_cast<std::uint64_t>(*unixtime), *message);
}

namespace {

std::int64_t unixtime_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One id counter and one clock for the whole process, shared by every thread's session logger.
const logging::attributes::counter<std::uint32_t>& attrval_entry_id()
{
    static const logging::attributes::counter<std::uint32_t> counter(1, 1);
    return counter;
}

const logging::attribute& attrval_unixtime()
{
    static const logging::attribute clock = logging::attributes::make_function(&unixtime_ms);
    return clock;
}

logging::sources::logger& get_session_logger()
{
    thread_local logging::sources::logger logger = [] {
        logging::sources::logger made;
        made.add_attribute("Target", logging::attributes::constant<log::log_target>(log::log_target::session));
        made.add_attribute("EntryID", attrval_entry_id());
        made.add_attribute("Unixtime", attrval_unixtime());
        return made;
    }();
    return logger;
}

auto session_filter() { return expr::attr<log::log_target>("Target") == log::log_target::session; }

} // namespace

session_log::session_log(const fs::path& folder, write_log_t)
    : m_logger(log_setup::create())
    , m_current(folder / "log")
    , m_previous(folder / "log.old")
{
    try {
        fs::create_directories(folder);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to create logfolder @ " << folder << " , what: " << e.what();
        return;
    }
    PELLIX_LOG(m_logger, debug) << "attaching session logger to " << m_current;

    auto backend = boost::make_shared<sinks::text_file_backend>(
        logging::keywords::file_name = m_current.string(), logging::keywords::target_file_name = m_previous.string(),
        logging::keywords::rotation_size = rotation_size, logging::keywords::enable_final_rotation = false);
    backend->enable_final_rotation(false);
    backend->auto_flush(true);
    auto file = boost::make_shared<file_sink>(backend);
    file->set_filter(session_filter());
    file->set_formatter(expr::stream << "#" << expr::attr<std::uint32_t>("EntryID") << " " << expr::attr<std::int64_t>("Unixtime")
                                     << " | " << expr::smessage);
    m_file_sink = file;

    m_livelog = boost::make_shared<livelog_backend>(log_size);
    m_livelog_sink = boost::make_shared<livelog_sink>(m_livelog);
    m_livelog_sink->set_filter(session_filter());

    auto core = logging::core::get();
    core->add_sink(m_file_sink);
    core->add_sink(m_livelog_sink);
    core->set_logging_enabled(true);
}

session_log::session_log(const fs::path& folder, read_log_t)
    : m_logger(log_setup::create())
    , m_current(folder / "log")
{
}

session_log::~session_log()
{
    auto core = logging::core::get();
    if (m_file_sink) {
        core->remove_sink(m_file_sink);
        // Lines already accepted reach the file: a cut or a clean exit loses none of them.
        m_file_sink->flush();
        m_file_sink->stop();
        m_file_sink.reset();
    }
    if (m_livelog_sink) {
        core->remove_sink(m_livelog_sink);
        m_livelog_sink.reset();
    }
}

void session_log::log(std::string_view text)
{
    if (!m_file_sink) {
        PELLIX_LOG(m_logger, error) << "trying to log session into a read logger, ignoring";
        return;
    }
    if (in_global_shutdown()) {
        return;
    }
    logging::sources::logger& logger = get_session_logger();
    logging::record rec = logger.open_record();
    if (!rec) {
        return;
    }
    logging::record_ostream stream(rec);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
    logger.push_record(std::move(rec));
}

bool session_log::has_logs() const
{
    if (m_livelog) {
        return m_livelog->get()->count() != 0;
    }
    try {
        std::ifstream in(m_current.string(), std::ios::binary);
        return in && in.peek() != std::ifstream::traits_type::eof();
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to check if logs exist @ " << m_current << " , what: " << e.what();
        return false;
    }
}

} // namespace pellix::detail
