#include "backend.h"

#include <fstream>
#include <locale>

#include <boost/filesystem/operations.hpp>
#include <boost/nowide/utf8_codecvt.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "file_utils.h"
#include "session.h"

namespace fs = boost::filesystem;

namespace pellix::detail {

native_backend::native_backend()
    : m_logger(log_setup::create())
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
    if (!fs::exists(upload_lock) && !util::touch(upload_lock)) {
        throw std::runtime_error("failed to create " + upload_lock.string());
    }
    std::atomic_store(&m_current, std::make_shared<session>(data_folder, new_session_t{}));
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

void native_backend::upload()
{
    std::lock_guard lock(m_backend_mutex);
    if (!m_initialised) {
        PELLIX_LOG(m_logger, error) << "call to pellix_upload() before pellix_init(), ignoring";
        return;
    }
    // The upload pass needs the HTTPS client, which this build does not have yet.
    PELLIX_LOG(m_logger, debug) << "no upload client, keeping every session for a later pass";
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
    std::lock_guard config(m_config_lock);
    m_config.ca_file = ca_file;
    m_config.ca_dir = ca_dir;
}

void native_backend::set_api_endpoint(std::string url)
{
    std::lock_guard lock(m_backend_mutex);
    std::lock_guard config(m_config_lock);
    m_config.api_endpoint = std::move(url);
}

void native_backend::set_proxy(proxy_behaviour behaviour, std::string proxy, bool tunnel, path proxy_ca_file, path proxy_ca_dir)
{
    std::lock_guard config(m_config_lock);
    m_config.proxy = behaviour;
    m_config.proxy_address = std::move(proxy);
    m_config.proxy_tunnel = tunnel;
    m_config.proxy_ca_file = std::move(proxy_ca_file);
    m_config.proxy_ca_dir = std::move(proxy_ca_dir);
}

void native_backend::set_use_russian_trusted_root(bool use)
{
    if (!m_initialised) {
        PELLIX_LOG(m_logger, error) << "call to pellix_set_use_russian_trusted_root() before pellix_init(), ignoring";
        return;
    }
    std::lock_guard config(m_config_lock);
    m_config.use_russian_trusted_root = use;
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

upload_config native_backend::config() const
{
    std::lock_guard lock(m_config_lock);
    return m_config;
}

std::unique_ptr<backend> create_backend() { return std::make_unique<native_backend>(); }

// No crash handler is built yet: the slot stays empty and the crash-client calls answer as for none.
std::unique_ptr<crashclient> create_crashclient() { return nullptr; }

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
