#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include "containers.h"
#include "event_type.h"
#include "file_utils.h"
#include "props.h"
#include "session_info.h"
#include "session_log.h"

namespace pellix::detail {

// The raw log of an event while text is appended to it before upload.
struct log_appender {
    std::ofstream stream;
    std::uint64_t next_record = 1;
    std::uint64_t size_bytes = 0;
};

// One report: built in memory, persisted into its folder, loaded again at upload.
class event {
public:
    event();
    // Raises when "event_info" cannot be used.
    explicit event(const boost::filesystem::path& folder);
    ~event();
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    event& type(const event_type& kind);
    event& info(const session_info& record);
    event& date(long unixtime);
    event& issue_key(std::string_view key);
    event& linked_sample(unsigned long id);
    event& dump(boost::filesystem::path minidump);
    event& log_files(std::vector<boost::filesystem::path> files);
    event& livelog(boost::shared_ptr<log::livelog> live, unsigned int last_id);
    event& stacktrace(mapping::thread captured, mapping::collection_guard memory);
    event& sample(const boost::filesystem::path& file, long attr1, long attr2, std::string_view tag);

    const session_info& resolve_info() const;
    boost::filesystem::path resolve_log_path() const { return m_folder / "log.txt"; }
    boost::filesystem::path resolve_before_send_path() const;
    bool ensure_log_appender();
    std::int64_t log_remaining();
    bool append_str(std::string_view text, bool open_appender);
    bool append_file(const boost::filesystem::path& path);
    bool clear_log();
    bool before_send_called() const;
    bool discard_storage();
    void finalize_for_upload();
    // Writes the event into the folder and marks it complete with "comitted". False (and no
    // marker) when anything could not be written.
    bool persist(const boost::filesystem::path& folder);

    const event_type& get_type() const { return m_event_type.value()->get(); }
    std::string identity() const { return m_identity.value().value_or(std::string()); }
    void set_identity(std::string id) { m_identity.set(std::move(id)); }
    std::uint64_t stored_id() const { return m_stored_id; }
    void set_stored_id(std::uint64_t id) { m_stored_id = id; }
    unsigned long linked_sample_id() const { return m_linked_sample_id; }
    const std::optional<std::string>& sample_uuid() const { return m_sample_uuid.value(); }
    void set_sample_uuid(std::string uuid) { m_sample_uuid.set(std::move(uuid)); }
    const std::optional<long>& sample_attr1() const { return m_sample_attr1.value(); }
    const std::optional<long>& sample_attr2() const { return m_sample_attr2.value(); }
    const std::optional<std::string>& sample_tag() const { return m_sample_tag.value(); }
    const std::optional<std::string>& sample_filename() const { return m_sample_filename.value(); }
    std::int64_t unixtime() const { return m_event_time; }
    const std::string& issue_key_text() const { return m_issue_key; }
    bool discarded() const { return m_discarded; }
    void mark_discard() { m_discarded = true; }
    const boost::filesystem::path& folder() const { return m_folder; }

    util::gzipped_file& dump_file() { return m_dump_file; }
    util::gzipped_file& log_file() { return m_log_file; }
    util::gzipped_file& sample_file() { return m_sample_file; }
    util::gzipped_file& stacktrace_file() { return m_stacktrace_file; }

private:
    void register_props();

    std::uint64_t m_stored_id = 0;
    props::registry m_props;
    std::variant<std::monostate, std::reference_wrapper<const session_info>, std::unique_ptr<session_info>> m_record;
    props::type_prop m_event_type{"event_type", event_type_ref(event_type::NON_FATAL)};
    boost::filesystem::path m_folder;
    util::gzipped_file m_dump_file;
    util::gzipped_file m_log_file;
    util::gzipped_file m_sample_file;
    props::text_prop m_identity{"identity"};
    props::int_prop m_sample_attr1{"sample_attr1"};
    props::int_prop m_sample_attr2{"sample_attr2"};
    props::text_prop m_sample_tag{"sample_tag"};
    props::text_prop m_sample_filename{"sample_filename"};
    props::text_prop m_sample_uuid{"sample_uuid"};
    unsigned long m_linked_sample_id = 0;
    std::optional<stacktrace::stacktrace_container> m_captured_stack;
    util::gzipped_file m_stacktrace_file;
    std::int64_t m_event_time;
    std::string m_issue_key;
    std::unique_ptr<log_appender> m_appender;
    bool m_discarded = false;
};

// Writes the live log's lines up to last_id, within the log size, to out.
void write_livelog(log::livelog& live, std::uint32_t last_id, std::ostream& out);

} // namespace pellix::detail
