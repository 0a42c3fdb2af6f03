#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include "accessors.h"
#include "event_type.h"
#include "log_setup.h"
#include "https_client.h"
#include "net.h"

namespace pellix {

using before_send_fn = std::function<void(detail::session_accessor*, detail::event_accessor*)>;

// The one process-wide backend behind the C interface.
class backend {
public:
    using path = boost::filesystem::path;

    virtual ~backend() = default;
    virtual void init(const std::string& app_key, const path& data_folder) {}
    virtual void set_key(const std::string& key, const std::string& value) {}
    virtual void log(const std::string& line) {}
    virtual void set_crash_customprop(std::string_view key, std::string_view value) {}
    virtual void set_sample_customprop(std::string_view key, std::string_view value) {}
    virtual void set_userid(const std::string& user_id) {}
    virtual void set_environment(const std::string& environment) {}
    virtual void set_platform_info(const std::string& version_name, int version_code, const std::string& device,
                                   const std::string& vendor, const std::string& os)
    {
    }
    virtual void upload() {}
    virtual void install_crash_handler() {}
    virtual void disable_upload(bool) {}
    virtual void keep_processed_crashes(bool) {}
    virtual void set_ssl_cainfo(const path& ca_file, const path& ca_dir) {}
    virtual void set_api_endpoint(std::string url) {}
    virtual void set_proxy(proxy_behaviour behaviour, std::string proxy, bool tunnel, path proxy_ca_file, path proxy_ca_dir) {}
    virtual void rodozi_copy_crash(const path&, const path&) {}
    virtual void report_nonfatal(const detail::event_type& kind, std::optional<std::string_view> issue_key,
                                 std::optional<unsigned long> linked_sample)
    {
    }
    virtual void add_minidump(path minidump, const detail::event_type& kind, std::optional<std::string_view> issue_key,
                              std::optional<unsigned long> linked_sample)
    {
    }
    virtual std::uint64_t collect_user_sample(path sample, long attr1, long attr2, std::string_view tag) { return 0; }
    virtual bool cut_session() { return false; }
    virtual void collect_mapping() {}
    virtual void stacktrace_from_here(const detail::event_type& kind, std::optional<std::string_view> issue_key,
                                      std::optional<unsigned long> linked_sample)
    {
    }
    virtual void set_before_send_callback(before_send_fn callback) {}
    virtual void set_use_russian_trusted_root(bool use) {}
};

// The crash handler of the process.
class crashclient {
public:
    virtual ~crashclient() = default;
    virtual void install(boost::filesystem::path folder) {}
    virtual void uninstall() {}
    virtual bool create_dump() { return false; }
    // The dump's path, or none when no dump was written.
    virtual std::optional<boost::filesystem::path> create_dump_file() { return std::nullopt; }
    virtual bool supports_dump() { return false; }
    virtual void hardfix_crashclient() {}
    virtual void crashpad_set_handler_path(boost::filesystem::path path) {}
};

namespace detail {

class session;

class native_backend : public backend {
public:
    // A cut is refused until the current session is this old.
    static constexpr std::chrono::seconds min_session_age{1680};

    native_backend();
    ~native_backend() override;

    void init(const std::string& app_key, const path& data_folder) override;
    void set_key(const std::string& key, const std::string& value) override;
    void log(const std::string& line) override;
    void set_crash_customprop(std::string_view key, std::string_view value) override;
    void set_sample_customprop(std::string_view key, std::string_view value) override;
    void set_userid(const std::string& user_id) override;
    void set_environment(const std::string& environment) override;
    void set_platform_info(const std::string& version_name, int version_code, const std::string& device,
                           const std::string& vendor, const std::string& os) override;
    void upload() override;
    void install_crash_handler() override;
    void disable_upload(bool flag) override;
    void keep_processed_crashes(bool flag) override;
    void set_ssl_cainfo(const path& ca_file, const path& ca_dir) override;
    void set_api_endpoint(std::string url) override;
    void set_proxy(proxy_behaviour behaviour, std::string proxy, bool tunnel, path proxy_ca_file, path proxy_ca_dir) override;
    void rodozi_copy_crash(const path& from, const path& to) override;
    void report_nonfatal(const event_type& kind, std::optional<std::string_view> issue_key,
                         std::optional<unsigned long> linked_sample) override;
    void add_minidump(path minidump, const event_type& kind, std::optional<std::string_view> issue_key,
                      std::optional<unsigned long> linked_sample) override;
    std::uint64_t collect_user_sample(path sample, long attr1, long attr2, std::string_view tag) override;
    void stacktrace_from_here(const event_type& kind, std::optional<std::string_view> issue_key,
                              std::optional<unsigned long> linked_sample) override;
    bool cut_session() override;
    void collect_mapping() override;
    void set_before_send_callback(before_send_fn callback) override;
    void set_use_russian_trusted_root(bool use) override;

    boost::uuids::uuid get_deviceid();
    void write_current_session_as_last();
    std::shared_ptr<session> current_session() const { return std::atomic_load(&m_current); }
    bool initialised() const { return m_initialised.load(); }
    before_send_fn before_send_callback() const;
    // Another client of the reporting service in place of the HTTPS one.
    void set_report_client(std::unique_ptr<report_client> client);
    cpr_wrapper& https_client() { return *m_https; }
    // For tests: the clock a cut and the retention rules compare ages with.
    void set_clock(std::function<std::chrono::system_clock::time_point()> now) { m_now = std::move(now); }

    struct retained_session_info {
        boost::filesystem::path folder;
        std::int64_t start_unixtime;
    };
    static constexpr std::size_t max_retained = 256;
    static constexpr std::size_t max_kept_sessions = 32;
    static constexpr std::int64_t stale_after_seconds = 2592000;
    // Finished sessions beyond this many bytes on disk go, oldest first.
    static constexpr std::uintmax_t max_sessions_bytes = 300ull * 1024 * 1024;

private:
    std::shared_ptr<session> session_or_log(const char* call);
    void upload_sessions(session& current, std::vector<retained_session_info>& retained);
    void remove_stale_crash_folders();
    void remove_abandoned_staging_folders();
    void prune(std::vector<retained_session_info>& retained);
    std::int64_t now_unixtime() const;

    sdk_logger m_logger;
    std::string m_app_key;
    path m_data_folder;
    std::mutex m_backend_mutex;
    std::shared_ptr<session> m_current;
    std::mutex m_session_mutex;
    mutable std::mutex m_callback_lock;
    before_send_fn m_before_send;
    std::atomic<bool> m_initialised{false};
    bool m_upload_disabled = false;
    bool m_keep_processed = false;
    std::unique_ptr<cpr_wrapper> m_https;
    // Replaces the HTTPS client (tests give a fake service).
    std::unique_ptr<report_client> m_client;
    std::function<std::chrono::system_clock::time_point()> m_now = [] { return std::chrono::system_clock::now(); };
};

std::unique_ptr<backend> create_backend();
std::unique_ptr<crashclient> create_crashclient();

struct globals_t {
    std::shared_mutex backend_lock;
    std::unique_ptr<pellix::backend> backend;
    std::shared_mutex crashclient_lock;
    std::unique_ptr<pellix::crashclient> crashclient;
    log_setup logs;
};

// Made when the library loads and never freed: detached upload threads may still use the backend
// while the process exits.
globals_t& globals();

} // namespace detail

} // namespace pellix
