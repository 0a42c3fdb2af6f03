#include "event.h"

#include <chrono>

#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <boost/date_time/posix_time/time_formatters.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail {

namespace {

sdk_logger& event_logger()
{
    static sdk_logger logger = log_setup::create();
    return logger;
}

std::string new_uuid_text()
{
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

std::int64_t now_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

void write_livelog(log::livelog& live, std::uint32_t last_id, std::ostream& out)
{
    const std::uint64_t pause_after = live.max_entry_count() * 3 / 2;
    std::uint64_t visited = 0;
    std::uint64_t total = 0;
    bool writing = true;
    bool paused = false;
    for (log::entry::guard current = live.head(); current; current = current->next.raw_load()) {
        if (current->sentinel()) {
            continue;
        }
        if (visited >= pause_after && !paused) {
            live.pause();
            paused = true;
        }
        ++visited;
        total += current->log_size_bytes();
        if (writing) {
            out << '#' << current->id() << ' ' << current->ts() << " | " << current->text() << '\n';
            if (current->id() == last_id || total > session_log::log_size) {
                writing = false;
            }
        }
    }
    if (paused) {
        live.resume();
    }
}

event::event()
    : m_event_time(now_seconds())
{
    register_props();
}

event::event(const fs::path& folder)
    : event()
{
    m_folder = folder;
    json::value parsed = json::parse(util::read_file(folder / "event_info"));
    m_props.read_all(parsed.as_object());
    m_dump_file.resident_path(folder / "dump.dmp");
    m_log_file.resident_path(resolve_log_path());
    m_stacktrace_file.resident_path(folder / "stacktrace");
    m_sample_file.resident_path(folder / "sample");
    m_record = std::make_unique<session_info>(folder / "info.json");
}

event::~event() = default;

void event::register_props()
{
    m_props.reg(m_event_type);
    m_props.reg(m_identity);
    m_props.reg(m_sample_attr1);
    m_props.reg(m_sample_attr2);
    m_props.reg(m_sample_tag);
    m_props.reg(m_sample_filename);
    m_props.reg(m_sample_uuid);
}

event& event::type(const event_type& kind)
{
    m_event_type.set(event_type_ref(kind));
    return *this;
}

event& event::info(const session_info& record)
{
    m_record = std::cref(record);
    return *this;
}

event& event::date(long unixtime)
{
    m_event_time = unixtime;
    return *this;
}

event& event::issue_key(std::string_view key)
{
    m_issue_key = key;
    return *this;
}

event& event::linked_sample(unsigned long id)
{
    m_linked_sample_id = id;
    return *this;
}

event& event::dump(fs::path minidump)
{
    m_dump_file.sources({std::move(minidump)});
    return *this;
}

event& event::log_files(std::vector<fs::path> files)
{
    m_log_file.sources(std::move(files));
    return *this;
}

event& event::livelog(boost::shared_ptr<log::livelog> live, unsigned int last_id)
{
    m_log_file.source_callable([live, last_id](boost::iostreams::filtering_ostream& out) { write_livelog(*live, last_id, out); });
    return *this;
}

event& event::stacktrace(mapping::thread captured, mapping::collection_guard memory)
{
    m_captured_stack.reset();
    m_captured_stack.emplace(std::move(captured), std::move(memory));
    m_stacktrace_file.source_callable(
        [this](boost::iostreams::filtering_ostream& out) { out << json::serialize(json::value_from(*m_captured_stack)); });
    return *this;
}

event& event::sample(const fs::path& file, long attr1, long attr2, std::string_view tag)
{
    m_sample_file.sources({file});
    m_sample_attr1.set(attr1);
    m_sample_attr2.set(attr2);
    m_sample_tag.set(util::utf8_sanitize(tag));
    m_sample_filename.set(util::utf8_sanitize(file.filename() == "." ? std::string() : file.filename().generic_string()));
    m_sample_uuid.set(new_uuid_text());
    return *this;
}

const session_info& event::resolve_info() const
{
    if (const auto* borrowed = std::get_if<std::reference_wrapper<const session_info>>(&m_record)) {
        return borrowed->get();
    }
    return *std::get<std::unique_ptr<session_info>>(m_record);
}

fs::path event::resolve_before_send_path() const { return m_folder.empty() ? fs::path() : m_folder / "before_send"; }

bool event::ensure_log_appender()
{
    if (m_appender && m_appender->stream.is_open() && m_appender->stream.good()) {
        return true;
    }
    m_log_file.storage_preference(util::store_preference::raw);
    m_log_file.normalize_storage();
    m_appender = std::make_unique<log_appender>();
    const fs::path raw = m_log_file.raw();
    if (util::gzipped_file::exists(raw)) {
        std::ifstream in(raw.string(), std::ios::binary);
        std::string line;
        std::uint64_t lines = 0;
        while (std::getline(in, line)) {
            ++lines;
        }
        m_appender->next_record = 1 + lines;
        boost::system::error_code ec;
        const auto size = fs::file_size(raw, ec);
        m_appender->size_bytes = ec ? 0 : size;
    }
    m_appender->stream.open(raw.string(), std::ios::binary | std::ios::app);
    return m_appender->stream.is_open() && m_appender->stream.good();
}

std::int64_t event::log_remaining()
{
    ensure_log_appender();
    const std::uint64_t used = m_appender ? m_appender->size_bytes : 0;
    return static_cast<std::int64_t>(session_log::log_size) - static_cast<std::int64_t>(used);
}

bool event::append_str(std::string_view text, bool open_appender)
{
    if (open_appender && !ensure_log_appender()) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    if (!m_appender) {
        return false;
    }
    if (m_appender->size_bytes > session_log::log_size) {
        PELLIX_LOG(event_logger(), debug) << "attempting to append past logsize limits";
        return false;
    }
    const std::string record = "#" + std::to_string(m_appender->next_record) + " 0 | " + std::string(text) + "\n";
    m_appender->stream.write(record.data(), static_cast<std::streamsize>(record.size()));
    m_appender->stream.flush();
    if (!m_appender->stream) {
        return false;
    }
    ++m_appender->next_record;
    m_appender->size_bytes += record.size();
    return true;
}

bool event::append_file(const fs::path& path)
{
    if (!ensure_log_appender()) {
        return false;
    }
    std::ifstream in(path.string(), std::ios::binary);
    if (!in) {
        PELLIX_LOG(event_logger(), error) << "failed to open source file for copy";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        append_str(line, false);
    }
    return true;
}

bool event::clear_log()
{
    m_appender.reset();
    try {
        return m_log_file.erase();
    } catch (const std::exception&) {
        PELLIX_LOG(event_logger(), error) << "failed to remove logfile";
        return false;
    }
}

bool event::before_send_called() const
{
    const fs::path marker = resolve_before_send_path();
    if (marker.empty()) {
        return false;
    }
    try {
        return fs::exists(marker);
    } catch (const std::exception&) {
        PELLIX_LOG(event_logger(), error) << "failed to check if before_send was called on " << identity();
        return false;
    }
}

bool event::discard_storage()
{
    try {
        m_dump_file.erase();
        m_sample_file.erase();
        m_stacktrace_file.erase();
        m_log_file.erase();
        return true;
    } catch (const std::exception& e) {
        PELLIX_LOG(event_logger(), error) << "discard_storage() for " << identity() << " failed with " << e.what();
        return false;
    }
}

void event::finalize_for_upload()
{
    m_appender.reset();
    m_log_file.storage_preference(util::store_preference::compressed);
    m_log_file.normalize_storage();
    m_dump_file.normalize_storage();
    util::touch(resolve_before_send_path());
}

bool event::persist(const fs::path& folder)
{
    if (std::holds_alternative<std::monostate>(m_record)) {
        PELLIX_LOG(event_logger(), error) << "trying to persist an event with no session info, aborting";
        return false;
    }
    try {
        const std::pair<util::gzipped_file*, const char*> attachments[] = {
            {&m_dump_file, "dump.dmp"}, {&m_log_file, "log.txt"}, {&m_stacktrace_file, "stacktrace"}, {&m_sample_file, "sample"}};
        for (const auto& [file, name] : attachments) {
            file->resident_path(folder / name);
            file->normalize_storage();
            // A source that could not be opened leaves the attachment out; a write that failed
            // (full disk) leaves a report that must not be marked complete.
            if (file->write_failed()) {
                throw std::runtime_error(std::string("failed to write ") + name);
            }
        }
        const auto* borrowed = std::get_if<std::reference_wrapper<const session_info>>(&m_record);
        if (!borrowed) {
            throw std::logic_error("couldn't resolve old session info");
        }
        auto own = std::make_unique<session_info>(folder / "info.json", borrowed->get());
        m_record = std::move(own);
        session_info& record = *std::get<std::unique_ptr<session_info>>(m_record);
        const std::string time = boost::posix_time::to_iso_extended_string(boost::posix_time::from_time_t(m_event_time));
        PELLIX_LOG(event_logger(), debug) << "emitting time " << time << " for event " << folder;
        record.set_time(time);
        if (!m_issue_key.empty()) {
            record.set_issue_key(m_issue_key);
        }
        // The record writes through without reporting failures; check that the time reached the disk.
        const json::value written = json::parse(util::read_file(folder / "info.json"));
        if (written.at("properties").at("date") != json::value(time)) {
            throw std::runtime_error("failed to write info.json");
        }
        json::object description;
        m_props.write_all(description);
        util::write_file_atomic(folder / "event_info", json::serialize(description));
        if (!util::touch(folder / "comitted")) {
            throw std::runtime_error("failed to mark the event complete");
        }
        return true;
    } catch (const std::exception& e) {
        PELLIX_LOG(event_logger(), error) << "failed to persist an event @ " << folder << " , what: " << e.what();
        return false;
    }
}

} // namespace pellix::detail
