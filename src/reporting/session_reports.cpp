// What a session turns into stored events, and how it is uploaded.
#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "backend.h"
#include "session.h"

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail {

namespace {

sdk_logger& walk_logger()
{
    static sdk_logger logger = log_setup::create();
    return logger;
}

bool is_minidump(const fs::directory_entry& entry)
{
    return !fs::is_directory(entry.status()) && entry.path().extension() == ".dmp";
}

} // namespace

std::optional<fs::path> find_first_minidump(const fs::path& folder)
{
    fs::recursive_directory_iterator it(folder);
    PELLIX_LOG(walk_logger(), debug) << "walking for crashes @ " << folder;
    try {
        for (fs::recursive_directory_iterator end; it != end; ++it) {
            if (is_minidump(*it)) {
                PELLIX_LOG(walk_logger(), debug) << "found crash: " << it->path();
                return it->path();
            }
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(walk_logger(), error) << "failed to walk for crashes @ " << folder << " with " << e.what();
    }
    return std::nullopt;
}

bool session::take_budget(std::atomic<std::int32_t>& count, std::int32_t limit)
{
    if (count.fetch_add(1) >= limit) {
        count.fetch_sub(1);
        return false;
    }
    return true;
}

fs::path session::get_local_crashes_path()
{
    const fs::path folder = m_session_root / "crashes";
    try {
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "couldnt create crashes path @ " << folder << " , what: " << e.what();
        m_outcome = session_outcome::broken;
    }
    return folder;
}

void session::append_logs(event& e)
{
    if (!m_log->has_logs()) {
        return;
    }
    if (m_log->has_active_livelog()) {
        e.livelog(m_log->livelog_handle(), m_log->active_livelog()->last_id());
    } else {
        e.log_files(m_log->logfiles());
    }
}

bool session::walk_folder_and_transform_crashes(const fs::path& folder)
{
    if (folder.empty()) {
        PELLIX_LOG(m_logger, debug) << "skipping empty path for walking";
        return false;
    }
    try {
        fs::recursive_directory_iterator it(folder);
        PELLIX_LOG(m_logger, debug) << "walking for crashes @ " << folder;
        for (fs::recursive_directory_iterator end; it != end; ++it) {
            if (!is_minidump(*it)) {
                continue;
            }
            const fs::path dump = it->path();
            PELLIX_LOG(m_logger, debug) << "found crash: " << dump;
            auto crash = std::make_unique<event>();
            crash->type(event_type::CRASH).dump(dump).info(*m_info).date(static_cast<long>(fs::last_write_time(dump)));
            append_logs(*crash);
            // The dump goes only once its event is on disk; otherwise a later pass tries again.
            if (m_events->store(std::move(crash)) != 0) {
                fs::remove(dump);
            }
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to walk / upload session @ " << m_session_root << " , what: " << e.what();
        return false;
    }
    return true;
}

bool session::transform_crash_to_event_if_present()
{
    walk_folder_and_transform_crashes(get_local_crashes_path());
    return walk_folder_and_transform_crashes(get_crashclient_crashes_path());
}

void session::report_error_capture_minidump(const event_type& kind, std::optional<std::string_view> issue_key,
                                            std::optional<unsigned long> linked_sample)
{
    PELLIX_LOG(m_logger, trace) << "reporting error w/ minidump";
    if (!take_budget(m_minidumps, max_minidumps)) {
        PELLIX_LOG(m_logger, error) << "too many minidumps captured in current session, ignoring";
        return;
    }
    if (m_outcome != session_outcome::running) {
        PELLIX_LOG(m_logger, error) << "trying to report nonfatal from an ended session";
        return;
    }
    PELLIX_LOG(m_logger, trace) << "requesting dump";
    std::optional<fs::path> dump;
    {
        auto& g = globals();
        std::shared_lock lock(g.crashclient_lock);
        if (g.crashclient) {
            dump = g.crashclient->create_dump_file();
        }
    }
    if (!dump) {
        PELLIX_LOG(m_logger, debug) << "no dump generated";
        return;
    }
    auto report = std::make_unique<event>();
    report->type(kind).dump(*dump).info(*m_info).issue_key(issue_key.value_or("")).linked_sample(linked_sample.value_or(0));
    append_logs(*report);
    if (m_events->store(std::move(report)) == 0) {
        return;
    }
    try {
        fs::remove(*dump);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to remove nonfatal dump with " << e.what();
    }
}

void session::report_error_capture_stacktrace(const event_type&, std::optional<std::string_view> issue_key,
                                              std::optional<unsigned long> linked_sample)
{
    if (!take_budget(m_stacktraces, max_stacktraces)) {
        PELLIX_LOG(m_logger, error) << "too many stacktraces captured in current session, ignoring";
        return;
    }
    if (!m_mapping->exists()) {
        PELLIX_LOG(m_logger, error) << "no memory mapping recorded, capturing here";
        m_mapping->update_from_process_mem();
    }
    auto report = std::make_unique<event>();
    report->type(event_type::JSON_NON_FATAL)
        .info(*m_info)
        .stacktrace(get_stacktrace(false), m_mapping->get_mapping())
        .linked_sample(linked_sample.value_or(0));
    append_logs(*report);
    if (issue_key) {
        report->issue_key(*issue_key);
    }
    m_events->store(std::move(report));
}

void session::collect_minidump(const fs::path& minidump, const event_type& kind, std::optional<std::string_view> issue_key,
                               std::optional<unsigned long> linked_sample)
{
    auto report = std::make_unique<event>();
    report->type(kind).dump(minidump).info(*m_info).issue_key(issue_key.value_or("")).linked_sample(linked_sample.value_or(0));
    append_logs(*report);
    m_events->store(std::move(report));
}

std::uint64_t session::collect_user_sample(const fs::path& sample, long attr1, long attr2, std::string_view tag)
{
    // Samples are whole files of the host's choosing; a session keeps at most this many.
    if (!take_budget(m_samples, max_samples)) {
        PELLIX_LOG(m_logger, error) << "too many user samples in current session, ignoring";
        return 0;
    }
    auto report = std::make_unique<event>();
    report->type(event_type::USER_SAMPLE).sample(sample, attr1, attr2, tag).info(*m_info);
    const std::uint64_t id = m_events->store(std::move(report));
    if (id == 0) {
        m_samples.fetch_sub(1);
    }
    return id;
}

bool session::report_crashfree(report_client& client, std::string_view app_key, const boost::uuids::uuid& device, bool fatal_seen)
{
    if (m_crashfree_reported) {
        PELLIX_LOG(m_logger, debug) << "attempting to re-report crashfree, ignoring.";
        return true;
    }
    const bool running = m_outcome == session_outcome::running;
    const fs::path marker = m_session_root / (running ? "crashfree_running_uploaded" : "crashfree_uploaded");
    boost::system::error_code ec;
    if (fs::exists(marker, ec)) {
        PELLIX_LOG(m_logger, debug) << "session already has crashfree uploaded";
        return true;
    }
    const char* status = running ? "RUNNING" : (fatal_seen ? "CRASH" : "BLANK");
    json::object entry = m_info->get_sysinfo();
    entry["sessionUuid"] = boost::uuids::to_string(m_identity);
    entry["isInBackground"] = false;
    entry["properties"] = m_info->get_properties();
    entry["status"] = status;
    json::object record;
    record["deviceId"] = boost::uuids::to_string(device);
    record["sessions"] = json::array{std::move(entry)};
    if (!client.report_crashfree(app_key, record)) {
        return false;
    }
    PELLIX_LOG(m_logger, debug) << "marking " << status << " crashfree as uploaded";
    util::touch(marker);
    m_crashfree_reported = true;
    return true;
}

bool session::upload(report_client& client, std::string_view app_key, const boost::uuids::uuid& device,
                     const before_send_callback& before_send)
{
    if (m_uploaded) {
        PELLIX_LOG(m_logger, debug) << "session already uploaded, refusing to upload";
        return false;
    }
    if (m_outcome == session_outcome::broken) {
        PELLIX_LOG(m_logger, debug) << "refusing to upload broken session @ " << m_session_root;
        return false;
    }
    const bool running = m_outcome == session_outcome::running;
    if (!running && !m_lock.try_lock()) {
        PELLIX_LOG(m_logger, debug) << "can't grab session file lock, assuming either the session or its upload is ongoing";
        return false;
    }
    struct unlock_after {
        session_lock_file& lock;
        bool active;
        ~unlock_after()
        {
            if (active) {
                lock.unlock();
            }
        }
    } unlock{m_lock, !running};

    PELLIX_LOG(m_logger, debug) << "uploading session @ " << m_session_root << ", is current: " << (running ? 1 : 0);
    event_store::upload_eval flags(true, false, false);
    if (!running) {
        transform_crash_to_event_if_present();
    }
    native_session_accessor accessor(*this);
    flags += m_events->upload_all(client, device, app_key, accessor, before_send, running);
    flags += event_store::upload_eval(report_crashfree(client, app_key, device, flags.fatal_seen), false, false);
    return flags.success;
}

} // namespace pellix::detail
