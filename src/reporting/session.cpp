#include "session.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <system_error>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/json/serialize.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "file_utils.h"

namespace fs = boost::filesystem;
namespace ipc = boost::interprocess;

namespace pellix::detail {

namespace {

boost::uuids::uuid random_uuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

[[noreturn]] void raise_lock_error(int error)
{
    throw ipc::interprocess_exception(ipc::error_info(static_cast<ipc::native_error_t>(error)));
}

bool is_uuid_text(const std::string& text)
{
    static const std::regex form("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return std::regex_match(text, form);
}

} // namespace

session_lock_file::session_lock_file(const fs::path& path)
{
    do {
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        raise_lock_error(errno);
    }
}

session_lock_file::~session_lock_file() { close(); }

session_lock_file& session_lock_file::operator=(session_lock_file&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_owned = std::exchange(other.m_owned, false);
    }
    return *this;
}

void session_lock_file::lock()
{
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    while (::fcntl(m_fd, F_SETLKW, &request) != 0) {
        if (errno != EINTR) {
            raise_lock_error(errno);
        }
    }
    m_owned = true;
}

bool session_lock_file::try_lock()
{
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    while (::fcntl(m_fd, F_SETLK, &request) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            return false;
        }
        if (errno != EINTR) {
            raise_lock_error(errno);
        }
    }
    m_owned = true;
    return true;
}

void session_lock_file::unlock()
{
    if (m_fd >= 0 && m_owned) {
        struct flock request {};
        request.l_type = F_UNLCK;
        request.l_whence = SEEK_SET;
        ::fcntl(m_fd, F_SETLK, &request);
    }
    m_owned = false;
}

void session_lock_file::close()
{
    unlock();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

session::session(const fs::path& data_folder, new_session_t)
    : m_logger(log_setup::create())
{
    make_running(data_folder);
    make_members(true, nullptr);
}

session::session(session& previous, const fs::path& data_folder, inheriting_new_session_t)
    : m_logger(log_setup::create())
{
    make_running(data_folder);
    make_members(true, &previous.info());
    m_crashclient_crashes_path = previous.m_crashclient_crashes_path;
    try {
        fs::copy_file(previous.m_session_root / "crashpath", m_session_root / "crashpath");
        fs::remove(previous.m_session_root / "crashpath");
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to move crashpath reference for session " << boost::uuids::to_string(m_identity)
                                    << ", what: " << e.what();
    }
    previous.m_crashclient_crashes_path.clear();
    if (previous.mapping().file_exists()) {
        m_mapping->copy(previous.mapping());
    }
}

void session::make_running(const fs::path& data_folder)
{
    m_identity = random_uuid();
    const std::string uuid = boost::uuids::to_string(m_identity);
    m_data_folder = data_folder;
    m_session_root = data_folder / ("session-" + uuid);
    m_outcome = session_outcome::running;
    m_start = std::chrono::system_clock::now();
    PELLIX_LOG(m_logger, debug) << "creating new session @ " << m_session_root;

    // The folder is made and locked under a name that no upload pass picks up, then renamed into
    // place: another process never sees this session unlocked, and nobody waits for "upload.lock".
    const fs::path staging = data_folder / (".session-" + uuid + ".new");
    try {
        fs::create_directories(staging);
        util::write_file_atomic(staging / "uuid", uuid);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to create directories for session @ " << m_session_root << ", what: " << e.what();
        m_outcome = session_outcome::broken;
    }
    util::touch(staging / "session.lock");
    m_lock = session_lock_file(staging / "session.lock");
    m_lock.lock();
    boost::system::error_code ec;
    fs::rename(staging, m_session_root, ec);
    if (ec) {
        PELLIX_LOG(m_logger, error) << "failed to create directories for session @ " << m_session_root
                                    << ", what: " << ec.message();
        m_outcome = session_outcome::broken;
    }
}

void session::make_members(bool write_mode, const session_info* inherited)
{
    if (inherited) {
        m_info = std::make_unique<session_info>(m_session_root / "info.json", *inherited);
    } else {
        m_info = std::make_unique<session_info>(m_session_root / "info.json");
    }
    if (write_mode) {
        m_log = std::make_unique<session_log>(m_session_root / "logs", write_log_t{});
    } else {
        m_log = std::make_unique<session_log>(m_session_root / "logs", read_log_t{});
    }
    m_events = std::make_unique<event_store>(m_session_root / "events");
    m_mapping = std::make_unique<mapping_container>(m_session_root / "mem_mapping");
}

session::session(const fs::path& data_folder, const fs::path& folder, existing_session_t)
    : m_logger(log_setup::create())
    , m_data_folder(data_folder)
    , m_session_root(folder)
{
    m_outcome = session_outcome::existing;
    m_start = std::chrono::system_clock::now();
    make_members(false, nullptr);
    PELLIX_LOG(m_logger, debug) << "created existing session for " << m_session_root;
    try {
        m_uploaded = fs::exists(m_session_root / "uploaded");
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to check if session @ " << m_session_root << " was uploaded, what: " << e.what();
        m_outcome = session_outcome::broken;
    }
    try {
        if (fs::exists(m_session_root / "uuid")) {
            std::string text = util::read_file(m_session_root / "uuid");
            if (!is_uuid_text(text)) {
                throw std::runtime_error("not a uuid");
            }
            m_identity = boost::uuids::string_generator()(text);
        } else {
            PELLIX_LOG(m_logger, error) << "exisiting session, yet has no uuid file @ " << m_session_root;
            m_outcome = session_outcome::broken;
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to check uuid for session @ " << m_session_root << " , what: " << e.what();
        m_outcome = session_outcome::broken;
    }
    if (!m_info->has_sysinfo()) {
        PELLIX_LOG(m_logger, error) << "session @ " << m_session_root << " has no sysinfo, presumed broken";
        m_outcome = session_outcome::broken;
    }
    util::touch(m_session_root / "session.lock");
    m_lock = session_lock_file(m_session_root / "session.lock");
}

session::~session()
{
    PELLIX_LOG(m_logger, debug) << "session destructor called , session: " << boost::uuids::to_string(m_identity)
                                << ", outcome: " << static_cast<int>(m_outcome);
    if (!m_marked_for_deletion) {
        return;
    }
    if (m_outcome == session_outcome::running) {
        PELLIX_LOG(m_logger, error) << "trying to delete ongoing session, ignoring";
        return;
    }
    PELLIX_LOG(m_logger, debug) << "deleting session " << m_session_root;
    m_lock.close();
    try {
        const fs::path crashes = get_crashclient_crashes_path();
        if (!crashes.empty()) {
            fs::remove_all(crashes);
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to delete session's crashpath @ " << m_session_root << " , what: " << e.what();
        m_outcome = session_outcome::broken;
    }
    try {
        fs::remove_all(m_session_root);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to delete session @ " << m_session_root << " , what: " << e.what();
        m_outcome = session_outcome::broken;
    }
}

bool session::session_folder_in_use(const fs::path& folder)
{
    const fs::path lock_path = folder / "session.lock";
    if (!fs::exists(lock_path)) {
        util::touch(lock_path);
    }
    session_lock_file file(lock_path);
    return !file.try_lock();
}

std::int64_t session::start_unixtime() const
{
    switch (m_outcome) {
    case session_outcome::broken:
        return 0;
    case session_outcome::running:
        return std::chrono::duration_cast<std::chrono::nanoseconds>(m_start.time_since_epoch()).count() / 1000000000;
    case session_outcome::existing: {
        boost::system::error_code ec;
        const std::time_t modified = fs::last_write_time(m_session_root / "uuid", ec);
        return ec ? 0 : static_cast<std::int64_t>(modified);
    }
    }
    return 0;
}

void session::mark_uploaded()
{
    m_uploaded = true;
    util::touch(m_session_root / "uploaded");
}

void session::set_info(std::string_view version_name, int version_code, std::string_view device, std::string_view vendor,
                       std::string_view os)
{
    m_info->set_sysinfo(version_name, version_code, device, vendor, os);
}

void session::set_tag(std::string_view key, std::string_view value) { m_info->set_tag(key, value); }

void session::set_userid(std::string_view user_id) { m_info->set_userid(user_id); }

void session::set_environment(std::string_view environment) { m_info->set_environment(environment); }

void session::log(std::string_view line) { m_log->log(line); }

void session::collect_mapping() { m_mapping->update_from_process_mem(); }

void session::update_mapping()
{
    if (m_outcome != session_outcome::running) {
        PELLIX_LOG(m_logger, error) << "trying to update mem mapping on non-running session, ignoring";
        return;
    }
    m_mapping->update_from_process_mem();
}

void session::dump()
{
    std::string sysinfo;
    try {
        sysinfo = boost::json::serialize(m_info->get_sysinfo());
    } catch (const std::exception&) {
    }
    PELLIX_LOG(m_logger, debug) << "session " << boost::uuids::to_string(m_identity)
                                << ", outcome: " << static_cast<int>(m_outcome) << ", sysinfo: " << sysinfo;
    PELLIX_LOG(m_logger, debug) << "tags: ";
    try {
        for (const auto& tag : m_info->get_tags()) {
            // Values may identify the user; the key says which tags are set.
            PELLIX_LOG(m_logger, debug) << "  " << std::string_view(tag.key());
        }
    } catch (const std::exception&) {
    }
}

fs::path session::checked_crashpath(const std::string& name)
{
    // "crashpath" comes from disk and its folder is deleted with the session: only a crash client
    // folder of this data folder is accepted.
    const std::string prefix = "crash-";
    if (name.rfind(prefix, 0) != 0 || !is_uuid_text(name.substr(prefix.size()))) {
        PELLIX_LOG(m_logger, error) << "crashpath of session @ " << m_session_root << " names no crash folder, presumed broken";
        m_outcome = session_outcome::broken;
        return {};
    }
    return m_data_folder / name;
}

fs::path session::get_crashclient_crashes_path()
{
    if (!m_crashclient_crashes_path.empty()) {
        return m_crashclient_crashes_path;
    }
    if (m_outcome == session_outcome::broken) {
        return {};
    }
    if (m_outcome == session_outcome::running) {
        const std::string name = "crash-" + boost::uuids::to_string(random_uuid());
        m_crashclient_crashes_path = m_data_folder / name;
        try {
            fs::create_directories(m_crashclient_crashes_path);
            util::write_file_atomic(m_session_root / "crashpath", name + "\n");
        } catch (const std::exception& e) {
            PELLIX_LOG(m_logger, error) << "couldnt create crashes path @ " << m_crashclient_crashes_path
                                        << " , what: " << e.what();
            m_outcome = session_outcome::broken;
        }
        return m_crashclient_crashes_path;
    }
    const fs::path file = m_session_root / "crashpath";
    try {
        if (!fs::exists(file)) {
            PELLIX_LOG(m_logger, debug) << "crashpath file doesn't exist for " << m_session_root << ", could be cutoff";
            return {};
        }
        std::ifstream in(file.string());
        std::string name;
        std::getline(in, name);
        const fs::path path = checked_crashpath(name);
        if (path.empty()) {
            return {};
        }
        m_crashclient_crashes_path = path;
        PELLIX_LOG(m_logger, debug) << "found crashfile in session " << boost::uuids::to_string(m_identity) << " pointing to "
                                    << path;
        if (!fs::exists(path)) {
            PELLIX_LOG(m_logger, error) << "read crashclient crashes path @ " << path << " but it doesn't exist";
            m_outcome = session_outcome::broken;
        }
    } catch (const std::exception&) {
        PELLIX_LOG(m_logger, error) << "failed to read crashpath";
        m_outcome = session_outcome::broken;
    }
    return m_crashclient_crashes_path;
}

} // namespace pellix::detail
