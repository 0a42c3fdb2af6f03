#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include "containers.h"
#include "event_store.h"
#include "log_setup.h"
#include "session_info.h"
#include "session_log.h"

namespace pellix::detail {

struct new_session_t {};
struct existing_session_t {};
struct inheriting_new_session_t {};

enum class session_outcome : std::uint8_t { existing = 0, running = 1, broken = 2 };

// A POSIX record lock on a session's "session.lock"; it excludes other processes only.
class session_lock_file {
public:
    session_lock_file() = default;
    explicit session_lock_file(const boost::filesystem::path& path); // opens; raises when it cannot
    ~session_lock_file();
    session_lock_file(const session_lock_file&) = delete;
    session_lock_file& operator=(const session_lock_file&) = delete;
    session_lock_file& operator=(session_lock_file&& other) noexcept;

    void lock();     // waits; raises on failure
    bool try_lock(); // false when another process holds it; raises on other failures
    void unlock();
    bool owns() const { return m_owned; }
    void close();

private:
    int m_fd = -1;
    bool m_owned = false;
};

// One run of the host process, kept in "session-<uuid>" under the data folder.
// The first ".dmp" file below the folder, in walk order.
std::optional<boost::filesystem::path> find_first_minidump(const boost::filesystem::path& folder);

class session {
public:
    session(const boost::filesystem::path& data_folder, new_session_t);
    session(session& previous, const boost::filesystem::path& data_folder, inheriting_new_session_t);
    session(const boost::filesystem::path& data_folder, const boost::filesystem::path& folder, existing_session_t);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    static bool session_folder_in_use(const boost::filesystem::path& folder);

    const boost::uuids::uuid& get_session_uuid() const { return m_identity; }
    const boost::filesystem::path& get_session_root_path() const { return m_session_root; }
    bool is_broken() const { return m_outcome == session_outcome::broken; }
    session_outcome outcome() const { return m_outcome; }
    bool is_uploaded() const { return m_uploaded; }
    std::chrono::system_clock::time_point start_time_point() const { return m_start; }
    std::int64_t start_unixtime() const;
    void mark_uploaded();
    void mark_for_deletion() { m_marked_for_deletion = true; }

    void set_info(std::string_view version_name, int version_code, std::string_view device, std::string_view vendor,
                  std::string_view os);
    void set_tag(std::string_view key, std::string_view value);
    void set_userid(std::string_view user_id);
    void set_environment(std::string_view environment);
    void log(std::string_view line);
    void collect_mapping();
    void update_mapping();
    void dump();

    // The crash client folder: made on first use for a running session, read from "crashpath"
    // for an existing one. Only "crash-<uuid>" directly under the data folder is accepted.
    boost::filesystem::path get_crashclient_crashes_path();

    boost::filesystem::path get_local_crashes_path();
    bool walk_folder_and_transform_crashes(const boost::filesystem::path& folder);
    bool transform_crash_to_event_if_present();
    void report_error_capture_minidump(const event_type& kind, std::optional<std::string_view> issue_key,
                                       std::optional<unsigned long> linked_sample);
    void report_error_capture_stacktrace(const event_type& kind, std::optional<std::string_view> issue_key,
                                         std::optional<unsigned long> linked_sample);
    void collect_minidump(const boost::filesystem::path& minidump, const event_type& kind,
                          std::optional<std::string_view> issue_key, std::optional<unsigned long> linked_sample);
    std::uint64_t collect_user_sample(const boost::filesystem::path& sample, long attr1, long attr2, std::string_view tag);
    void append_logs(event& e);
    bool report_crashfree(report_client& client, std::string_view app_key, const boost::uuids::uuid& device, bool fatal_seen);
    // True when everything of the session was sent.
    bool upload(report_client& client, std::string_view app_key, const boost::uuids::uuid& device,
                const before_send_callback& before_send);

    session_info& info() { return *m_info; }
    session_log& session_logs() { return *m_log; }
    event_store& events() { return *m_events; }
    mapping_container& mapping() { return *m_mapping; }

private:
    void make_running(const boost::filesystem::path& data_folder);
    void make_members(bool write_mode, const session_info* inherited);
    boost::filesystem::path checked_crashpath(const std::string& name);
    static bool take_budget(std::atomic<std::int32_t>& count, std::int32_t limit);

    sdk_logger m_logger;
    session_lock_file m_lock;
    bool m_marked_for_deletion = false;
    bool m_uploaded = false;
    bool m_crashfree_reported = false;
    boost::uuids::uuid m_identity{};
    boost::filesystem::path m_data_folder;
    boost::filesystem::path m_crashclient_crashes_path;
    boost::filesystem::path m_session_root;
    std::unique_ptr<session_info> m_info;
    std::unique_ptr<session_log> m_log;
    std::unique_ptr<event_store> m_events;
    static constexpr std::int32_t max_samples = 20;
    static constexpr std::int32_t max_minidumps = 20;
    static constexpr std::int32_t max_stacktraces = 100;
    std::atomic<std::int32_t> m_samples{0};
    std::atomic<std::int32_t> m_minidumps{0};
    std::atomic<std::int32_t> m_stacktraces{0};
    session_outcome m_outcome = session_outcome::running;
    std::chrono::system_clock::time_point m_start;
    std::unique_ptr<mapping_container> m_mapping;
};

} // namespace pellix::detail
