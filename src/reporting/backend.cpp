#include "backend.h"

#include <algorithm>
#include <fstream>
#include <locale>

#include <boost/filesystem/operations.hpp>
#include <boost/nowide/utf8_codecvt.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "crash_client.h"
#include "file_utils.h"
#include "session.h"

namespace fs = boost::filesystem;

namespace pellix::detail {

native_backend::native_backend()
    : m_logger(log_setup::create())
    , m_https(std::make_unique<cpr_wrapper>())
{
    // Paths are UTF-8 everywhere in the SDK.
    fs::path::imbue(std::locale(std::locale(), new boost::nowide::utf8_codecvt<wchar_t>()));
}

native_backend::~native_backend() = default;

void native_backend::init(const std::string& app_key, const path& data_folder)
{
    std::lock_guard lock(m_backend_mutex);
    if (m_initialised) {
        PELLIX_LOG(m_logger, error) << "Pellix already inited, ignoring.";
        return;
    }
    PELLIX_LOG(m_logger, debug) << "Pellix intiializing to " << data_folder;
    m_app_key = app_key;
    m_data_folder = data_folder;
    fs::create_directories(data_folder);
    // The lock file is made for upload passes; the first session does not wait for it, since it
    // appears only when already locked (see the session).
    const path upload_lock = data_folder / "upload.lock";
    if (!util::touch_if_missing(upload_lock)) {
        throw std::runtime_error("failed to create " + upload_lock.string());
    }
    std::atomic_store(&m_current, std::make_shared<session>(data_folder, new_session_t{}));
    m_https->set_pellix_root(data_folder);
    write_current_session_as_last();
    PELLIX_LOG(m_logger, debug) << "Pellix initialized";
    m_initialised = true;
}

boost::uuids::uuid native_backend::get_deviceid()
{
    const path file = m_data_folder / "deviceid";
    boost::uuids::uuid id{};
    try {
        if (fs::exists(file)) {
            std::ifstream in(file.string());
            in >> id;
            PELLIX_LOG(m_logger, trace) << "read deviceid";
        } else {
            id = boost::uuids::random_generator()();
            util::write_file_atomic(file, boost::uuids::to_string(id));
            PELLIX_LOG(m_logger, trace) << "generated deviceid";
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "get deviceid failed, what: " << e.what();
    }
    PELLIX_LOG(m_logger, debug) << "deviceid: " << boost::uuids::to_string(id);
    return id;
}

void native_backend::write_current_session_as_last()
{
    try {
        const auto current = current_session();
        util::write_file_atomic(m_data_folder / "last_session", boost::uuids::to_string(current->get_session_uuid()));
        PELLIX_LOG(m_logger, trace) << "wrote current session as last";
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "write last session id failed, what: " << e.what();
    }
}

bool native_backend::cut_session()
{
    if (!m_initialised) {
        PELLIX_LOG(m_logger, error) << "call to pellix_cut_session() before pellix_init(), ignoring";
        return false;
    }
    std::lock_guard backend_lock(m_backend_mutex);
    std::lock_guard session_lock(m_session_mutex);
    const auto current = current_session();
    if (!current) {
        PELLIX_LOG(m_logger, error) << "current session somehow doesn't exist";
        return false;
    }
    PELLIX_LOG(m_logger, debug) << "cutting off old session @ session-" << boost::uuids::to_string(current->get_session_uuid());
    if (m_now() - current->start_time_point() < min_session_age) {
        PELLIX_LOG(m_logger, error) << "trying to start a new session too soon, ignoring";
        return false;
    }
    auto next = std::make_shared<session>(*current, m_data_folder, inheriting_new_session_t{});
    std::atomic_store(&m_current, next);
    PELLIX_LOG(m_logger, debug) << "installed new session @ session-" << boost::uuids::to_string(next->get_session_uuid());
    return true;
}

void native_backend::install_crash_handler()
{
    auto& g = globals();
    std::shared_lock client_lock(g.crashclient_lock);
    if (!g.crashclient) {
        return;
    }
    std::lock_guard lock(m_session_mutex);
    const auto current = current_session();
    if (!current) {
        return;
    }
    g.crashclient->install(current->get_crashclient_crashes_path());
}

std::shared_ptr<session> native_backend::session_or_log(const char* call)
{
    if (!m_initialised) {
        PELLIX_LOG(m_logger, error) << "call to " << call << "() before pellix_init(), ignoring";
        return nullptr;
    }
    return current_session();
}

void native_backend::set_key(const std::string& key, const std::string& value)
{
    if (auto current = session_or_log("pellix_set_key")) {
        current->set_tag(key, value);
    }
}

void native_backend::log(const std::string& line)
{
    if (auto current = session_or_log("pellix_log")) {
        current->log(line);
    }
}

void native_backend::set_crash_customprop(std::string_view key, std::string_view value)
{
    if (auto current = session_or_log("pellix_set_crash_customprop")) {
        current->info().set_crash_customprop(key, value);
    }
}

void native_backend::set_sample_customprop(std::string_view key, std::string_view value)
{
    if (auto current = session_or_log("pellix_set_sample_customprop")) {
        current->info().set_sample_customprop(key, value);
    }
}

void native_backend::set_userid(const std::string& user_id)
{
    if (auto current = session_or_log("pellix_set_userid")) {
        current->set_userid(user_id);
    }
}

void native_backend::set_environment(const std::string& environment)
{
    if (auto current = session_or_log("pellix_set_environment")) {
        current->set_environment(environment);
    }
}

void native_backend::set_platform_info(const std::string& version_name, int version_code, const std::string& device,
                                       const std::string& vendor, const std::string& os)
{
    if (auto current = session_or_log("pellix_set_platform_info")) {
        current->set_info(version_name, version_code, device, vendor, os);
    }
}

void native_backend::collect_mapping()
{
    if (auto current = session_or_log("pellix_collect_mapping")) {
        current->collect_mapping();
    }
}

void native_backend::report_nonfatal(const event_type& kind, std::optional<std::string_view> issue_key,
                                     std::optional<unsigned long> linked_sample)
{
    if (auto current = session_or_log("pellix_pellix_report_error_from_here")) {
        current->report_error_capture_minidump(kind, issue_key, linked_sample);
    }
}

void native_backend::stacktrace_from_here(const event_type& kind, std::optional<std::string_view> issue_key,
                                          std::optional<unsigned long> linked_sample)
{
    if (auto current = session_or_log("pellix_stacktrace_from_here")) {
        current->report_error_capture_stacktrace(kind, issue_key, linked_sample);
    }
}

void native_backend::add_minidump(path minidump, const event_type& kind, std::optional<std::string_view> issue_key,
                                  std::optional<unsigned long> linked_sample)
{
    if (auto current = session_or_log("pellix_add_minidump")) {
        current->collect_minidump(minidump, kind, issue_key, linked_sample);
    }
}

std::uint64_t native_backend::collect_user_sample(path sample, long attr1, long attr2, std::string_view tag)
{
    if (auto current = session_or_log("pellix_collect_user_sample")) {
        return current->collect_user_sample(sample, attr1, attr2, tag);
    }
    return 0;
}

void native_backend::set_report_client(std::unique_ptr<report_client> client)
{
    std::lock_guard lock(m_backend_mutex);
    m_client = std::move(client);
}

std::int64_t native_backend::now_unixtime() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(m_now().time_since_epoch()).count();
}

void native_backend::upload()
{
    std::lock_guard lock(m_backend_mutex);
    if (!m_initialised) {
        PELLIX_LOG(m_logger, error) << "call to pellix_upload() before pellix_init(), ignoring";
        return;
    }
    const path lock_path = m_data_folder / "upload.lock";
    util::touch_if_missing(lock_path);
    session_lock_file upload_lock(lock_path);
    upload_lock.lock();
    std::lock_guard session_lock(m_session_mutex);
    const auto current = current_session();
    if (!current) {
        PELLIX_LOG(m_logger, error) << "call to pellix_upload found no current session, this shouldn't happen";
        return;
    }
    m_https->read_limits();
    std::vector<retained_session_info> retained;
    try {
        upload_sessions(*current, retained);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "upload failed, what: " << e.what();
    }
    remove_abandoned_staging_folders();
    remove_stale_crash_folders();
    prune(retained);
}

void native_backend::upload_sessions(session& current, std::vector<retained_session_info>& retained)
{
    report_client& client = m_client ? *m_client : static_cast<report_client&>(*m_https);
    const before_send_fn before_send = before_send_callback();
    fs::directory_iterator it(m_data_folder);
    const boost::uuids::uuid device = get_deviceid();
    const std::int64_t now = now_unixtime();
    for (fs::directory_iterator end; it != end; ++it) {
        const path folder = it->path();
        PELLIX_LOG(m_logger, debug) << "peeking " << folder;
        boost::system::error_code ec;
        if (!fs::is_directory(folder, ec) || folder.filename().string().rfind("session-", 0) != 0) {
            continue;
        }
        PELLIX_LOG(m_logger, debug) << "Found session: " << folder;
        // One session's failure (a damaged folder, a refused request) never ends the pass.
        try {
            if (folder == current.get_session_root_path() || session::session_folder_in_use(folder)) {
                PELLIX_LOG(m_logger, debug) << "found session is in use, continuing";
                continue;
            }
            session finished(m_data_folder, folder, existing_session_t{});
            if (finished.get_session_uuid() == current.get_session_uuid()) {
                PELLIX_LOG(m_logger, debug) << "found session is current, skipping. this should never happen.";
                continue;
            }
            bool uploaded = false;
            if (m_upload_disabled) {
                finished.mark_uploaded();
            } else {
                uploaded = finished.upload(client, m_app_key, device, before_send);
            }
            PELLIX_LOG(m_logger, debug) << "all uploaded: " << (uploaded ? 1 : 0);
            const std::int64_t start = finished.start_unixtime();
            const bool stale = start != 0 && start < now - stale_after_seconds;
            if ((!m_keep_processed && uploaded) || finished.is_broken() || stale) {
                finished.mark_for_deletion();
            } else if (retained.size() < max_retained) {
                retained.push_back({folder, start});
            }
        } catch (const std::exception& e) {
            PELLIX_LOG(m_logger, error) << "upload failed, what: " << e.what();
        }
    }
    try {
        current.upload(client, m_app_key, device, before_send);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "upload failed, what: " << e.what();
    }
}

void native_backend::remove_abandoned_staging_folders()
{
    // A process that died while making its first session leaves its staging folder behind.
    try {
        for (fs::directory_iterator it(m_data_folder), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            if (name.rfind(".session-", 0) != 0 || !fs::is_directory(it->path())) {
                continue;
            }
            // An hour old and unlocked: its process is gone, not just starting.
            const std::int64_t modified = static_cast<std::int64_t>(fs::last_write_time(it->path()));
            if (modified < now_unixtime() - 3600 && !session::session_folder_in_use(it->path())) {
                fs::remove_all(it->path());
            }
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "maintenance pass failed, what: " << e.what();
    }
}

void native_backend::remove_stale_crash_folders()
{
    const std::int64_t now = now_unixtime();
    try {
        for (fs::directory_iterator it(m_data_folder), end; it != end; ++it) {
            if (!fs::is_directory(it->path()) || it->path().filename().string().rfind("crash-", 0) != 0) {
                continue;
            }
            const std::int64_t modified = static_cast<std::int64_t>(fs::last_write_time(it->path()));
            if (modified != 0 && modified < now - stale_after_seconds) {
                PELLIX_LOG(m_logger, debug) << it->path() << " considered stale, removing";
                boost::system::error_code ec;
                fs::remove_all(it->path(), ec);
            }
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "maintenance pass failed, what: " << e.what();
    }
}

namespace {

std::uintmax_t folder_bytes(const fs::path& folder)
{
    std::uintmax_t total = 0;
    boost::system::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (fs::is_regular_file(it->symlink_status())) {
            total += fs::file_size(it->path(), ec);
            ec.clear();
        }
    }
    return total;
}

} // namespace

void native_backend::prune(std::vector<retained_session_info>& retained)
{
    try {
        std::sort(retained.begin(), retained.end(),
                  [](const auto& a, const auto& b) { return a.start_unixtime < b.start_unixtime; });
        std::vector<bool> remove(retained.size(), retained.size() > max_kept_sessions);
        if (retained.size() <= max_kept_sessions) {
            // Within the count, the folder's size still has a bound: the oldest go first.
            std::uintmax_t total = 0;
            std::vector<std::uintmax_t> sizes;
            for (const auto& kept : retained) {
                sizes.push_back(folder_bytes(kept.folder));
                total += sizes.back();
            }
            for (std::size_t i = 0; i < retained.size() && total > max_sessions_bytes; ++i) {
                remove[i] = true;
                total -= sizes[i];
            }
        }
        for (std::size_t i = 0; i < retained.size(); ++i) {
            if (!remove[i]) {
                continue;
            }
            if (session::session_folder_in_use(retained[i].folder)) {
                PELLIX_LOG(m_logger, debug) << "found session is in use, continuing";
                continue;
            }
            session old(m_data_folder, retained[i].folder, existing_session_t{});
            PELLIX_LOG(m_logger, debug) << "marking session @ " << retained[i].folder
                                        << " for deletion due to too many sessions stored";
            old.mark_for_deletion();
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "maintenance pass failed, what: " << e.what();
    }
}

void native_backend::disable_upload(bool flag)
{
    std::lock_guard lock(m_backend_mutex);
    m_upload_disabled = flag;
}

void native_backend::keep_processed_crashes(bool flag)
{
    std::lock_guard lock(m_backend_mutex);
    m_keep_processed = flag;
}

void native_backend::set_ssl_cainfo(const path& ca_file, const path& ca_dir)
{
    std::lock_guard lock(m_backend_mutex);
    m_https->set_ca_cert(ca_file);
    m_https->set_ca_path(ca_dir);
}

void native_backend::set_api_endpoint(std::string url)
{
    std::lock_guard lock(m_backend_mutex);
    m_https->set_endpoint(std::move(url));
}

void native_backend::set_proxy(proxy_behaviour behaviour, std::string proxy, bool tunnel, path proxy_ca_file, path proxy_ca_dir)
{
    m_https->set_proxy(behaviour, std::move(proxy), tunnel, std::move(proxy_ca_file), std::move(proxy_ca_dir));
}

void native_backend::set_use_russian_trusted_root(bool use)
{
    if (!m_initialised) {
        PELLIX_LOG(m_logger, error) << "call to pellix_set_use_russian_trusted_root() before pellix_init(), ignoring";
        return;
    }
    m_https->set_use_russian_trusted_root(use);
}

void native_backend::rodozi_copy_crash(const path&, const path&)
{
    // Crashes are collected from a cache folder only on another platform.
    std::lock_guard lock(m_backend_mutex);
}

void native_backend::set_before_send_callback(before_send_fn callback)
{
    PELLIX_LOG(m_logger, debug) << "setting before_send callback";
    std::lock_guard lock(m_callback_lock);
    m_before_send = std::move(callback);
}

before_send_fn native_backend::before_send_callback() const
{
    std::lock_guard lock(m_callback_lock);
    return m_before_send;
}

std::unique_ptr<backend> create_backend() { return std::make_unique<native_backend>(); }

std::unique_ptr<crashclient> create_crashclient() { return std::make_unique<native_crashclient>(); }

namespace {

struct unload_marker {
    ~unload_marker() { is_in_global_shutdown.store(true, std::memory_order_seq_cst); }
};

} // namespace

globals_t& globals()
{
    static globals_t* const made = [] {
        auto* g = new globals_t();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        {
            std::unique_lock lock(g->backend_lock);
            g->backend = create_backend();
        }
        {
            std::unique_lock lock(g->crashclient_lock);
            g->crashclient = create_crashclient();
        }
        return g;
    }();
    // Silences the SDK's log once static destruction of the library begins; the globals stay.
    static unload_marker marker;
    return *made;
}

} // namespace pellix::detail
