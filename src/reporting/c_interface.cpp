#include <shared_mutex>
#include <thread>

#include "backend.h"
#include "crash_client.h"
#include "event.h"
#include "pellix/pellix.h"
#include "platform_info.h"

namespace fs = boost::filesystem;
using pellix::detail::event_type;
using pellix::detail::globals;

namespace {

pellix::detail::sdk_logger& c_logger()
{
    static pellix::detail::sdk_logger logger = pellix::detail::log_setup::create();
    return logger;
}

// The globals exist from library load on.
const bool loaded = (globals(), true);

// Nothing may cross the C boundary: every failure is logged and the call returns its neutral value.
template <typename F>
void guarded(const char* call, F&& body) noexcept
{
    try {
        pellix::detail::ensure_alternate_stack();
        body();
    } catch (const std::exception& e) {
        try {
            PELLIX_LOG(c_logger(), error) << call << "() failed, what: " << e.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            PELLIX_LOG(c_logger(), error) << call << "() failed";
        } catch (...) {
        }
    }
}

void lock_shared_retrying(std::shared_mutex& lock)
{
    for (;;) {
        try {
            lock.lock_shared();
            return;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::resource_unavailable_try_again) {
                throw;
            }
        }
    }
}

template <typename F>
void with_backend(const char* call, F&& body) noexcept
{
    guarded(call, [&] {
        auto& g = globals();
        lock_shared_retrying(g.backend_lock);
        std::shared_lock lock(g.backend_lock, std::adopt_lock);
        if (g.backend) {
            body(*g.backend);
        }
    });
}

template <typename F>
void with_crashclient(const char* call, F&& body) noexcept
{
    guarded(call, [&] {
        auto& g = globals();
        lock_shared_retrying(g.crashclient_lock);
        std::shared_lock lock(g.crashclient_lock, std::adopt_lock);
        if (g.crashclient) {
            body(*g.crashclient);
        }
    });
}

bool refuse_null(const char* call, const void* text)
{
    if (text) {
        return false;
    }
    PELLIX_LOG(c_logger(), error) << call << "(): NULL text, ignoring";
    return true;
}

std::optional<std::string_view> optional_key(const char* issue_key)
{
    return issue_key ? std::optional<std::string_view>(issue_key) : std::nullopt;
}

std::optional<unsigned long> optional_sample(unsigned long linked_sample)
{
    return linked_sample ? std::optional<unsigned long>(linked_sample) : std::nullopt;
}

pellix::detail::event_accessor* event_of(pellix_event_handle e) { return reinterpret_cast<pellix::detail::event_accessor*>(e); }

const pellix::detail::session_accessor* session_of(pellix_session_handle s)
{
    return reinterpret_cast<const pellix::detail::session_accessor*>(s);
}

void run_upload(const char* call)
{
    with_backend(call, [](pellix::backend& b) { b.upload(); });
}

} // namespace

extern "C" {

void pellix_enable_logging_to_console(void)
{
    guarded("pellix_enable_logging_to_console", [] { globals().logs.to_console(); });
}

void pellix_enable_logging_to_callable(pellix_log_callback fn)
{
    guarded("pellix_enable_logging_to_callable", [fn] { globals().logs.to_callable(fn); });
}

void pellix_enable_logging_to_callable_raw(pellix_log_raw_callback fn)
{
    guarded("pellix_enable_logging_to_callable_raw", [fn] { globals().logs.to_callable_raw(fn); });
}

void pellix_init(const char* app_key, const char* data_path)
{
    if (refuse_null("pellix_init", app_key) || refuse_null("pellix_init", data_path)) {
        return;
    }
    with_backend("pellix_init", [&](pellix::backend& b) { b.init(app_key, fs::path(data_path)); });
}

void pellix_set_api_endpoint(const char* base_url)
{
    if (refuse_null("pellix_set_api_endpoint", base_url)) {
        return;
    }
    with_backend("pellix_set_api_endpoint", [&](pellix::backend& b) { b.set_api_endpoint(base_url); });
}

void pellix_set_ssl_cainfo(const char* ca_file, const char* ca_dir)
{
    with_backend("pellix_set_ssl_cainfo",
                 [&](pellix::backend& b) { b.set_ssl_cainfo(fs::path(ca_file ? ca_file : ""), fs::path(ca_dir ? ca_dir : "")); });
}

void pellix_set_proxy_info(uint8_t type, const char* proxy, bool tunnel, const char* proxy_ca_file, const char* proxy_ca_dir)
{
    const auto behaviour = type == 1 ? pellix::proxy_behaviour::disabled
        : type == 2                  ? pellix::proxy_behaviour::custom
                                     : pellix::proxy_behaviour::system;
    with_backend("pellix_set_proxy_info", [&](pellix::backend& b) {
        b.set_proxy(behaviour, proxy ? proxy : "", tunnel, fs::path(proxy_ca_file ? proxy_ca_file : ""),
                    fs::path(proxy_ca_dir ? proxy_ca_dir : ""));
    });
}

void pellix_set_use_russian_trusted_root(bool use)
{
    with_backend("pellix_set_use_russian_trusted_root", [&](pellix::backend& b) { b.set_use_russian_trusted_root(use); });
}

void pellix_set_userid(const char* user_id)
{
    if (refuse_null("pellix_set_userid", user_id)) {
        return;
    }
    with_backend("pellix_set_userid", [&](pellix::backend& b) { b.set_userid(user_id); });
}

void pellix_set_environment(const char* environment)
{
    if (refuse_null("pellix_set_environment", environment)) {
        return;
    }
    with_backend("pellix_set_environment", [&](pellix::backend& b) { b.set_environment(environment); });
}

void pellix_set_platform_info(const char* version_name, int version_code, const char* device_name, const char* vendor_name,
                              const char* os_name)
{
    for (const char* text : {version_name, device_name, vendor_name, os_name}) {
        if (refuse_null("pellix_set_platform_info", text)) {
            return;
        }
    }
    with_backend("pellix_set_platform_info",
                 [&](pellix::backend& b) { b.set_platform_info(version_name, version_code, device_name, vendor_name, os_name); });
}

void pellix_set_platform_info2(const char* version_name, int version_code)
{
    if (refuse_null("pellix_set_platform_info2", version_name)) {
        return;
    }
    with_backend("pellix_set_platform_info2", [&](pellix::backend& b) {
        b.set_platform_info(version_name, version_code, pellix::detail::os_name(), pellix::detail::platform_name(),
                            pellix::detail::os_version());
    });
}

void pellix_set_key(const char* key, const char* value)
{
    if (refuse_null("pellix_set_key", key) || refuse_null("pellix_set_key", value)) {
        return;
    }
    with_backend("pellix_set_key", [&](pellix::backend& b) { b.set_key(key, value); });
}

void pellix_set_error_custom_property(const char* key, const char* value)
{
    with_backend("pellix_set_error_custom_property",
                 [&](pellix::backend& b) { b.set_crash_customprop(key ? key : "", value ? value : ""); });
}

void pellix_set_user_sample_custom_property(const char* key, const char* value)
{
    with_backend("pellix_set_user_sample_custom_property",
                 [&](pellix::backend& b) { b.set_sample_customprop(key ? key : "", value ? value : ""); });
}

void pellix_log(const char* line)
{
    if (refuse_null("pellix_log", line)) {
        return;
    }
    with_backend("pellix_log", [&](pellix::backend& b) { b.log(line); });
}

void pellix_collect_memory_mapping(void)
{
    with_backend("pellix_collect_memory_mapping", [](pellix::backend& b) { b.collect_mapping(); });
}

bool pellix_cut_session(void)
{
    bool result = false;
    with_backend("pellix_cut_session", [&](pellix::backend& b) { result = b.cut_session(); });
    return result;
}

void pellix_report_nonfatal_from_here(void)
{
    with_backend("pellix_report_nonfatal_from_here",
                 [](pellix::backend& b) { b.report_nonfatal(event_type::NON_FATAL, std::nullopt, std::nullopt); });
}

void pellix_report_error_from_here(int kind_id, const char* issue_key, unsigned long linked_sample)
{
    with_backend("pellix_report_error_from_here", [&](pellix::backend& b) {
        b.report_nonfatal(event_type::from_stable_id(kind_id), optional_key(issue_key), optional_sample(linked_sample));
    });
}

void pellix_report_lightweight_from_here(int non_fatal, const char* issue_key, unsigned long linked_sample)
{
    with_backend("pellix_report_lightweight_from_here", [&](pellix::backend& b) {
        b.stacktrace_from_here(non_fatal ? event_type::JSON_NON_FATAL : event_type::JSON_FATAL, optional_key(issue_key),
                               optional_sample(linked_sample));
    });
}

void pellix_report_error_with_external_minidump(const char* minidump_path, int kind_id, const char* issue_key,
                                                unsigned long linked_sample)
{
    if (refuse_null("pellix_report_error_with_external_minidump", minidump_path)) {
        return;
    }
    with_backend("pellix_report_error_with_external_minidump", [&](pellix::backend& b) {
        b.add_minidump(fs::path(minidump_path), event_type::from_stable_id(kind_id), optional_key(issue_key),
                       optional_sample(linked_sample));
    });
}

uint64_t pellix_collect_user_sample(const char* sample_path, int64_t attr1, int64_t attr2, const char* tag)
{
    if (refuse_null("pellix_collect_user_sample", sample_path)) {
        return 0;
    }
    uint64_t id = 0;
    with_backend("pellix_collect_user_sample", [&](pellix::backend& b) {
        id = b.collect_user_sample(fs::path(sample_path), static_cast<long>(attr1), static_cast<long>(attr2), tag ? tag : "");
    });
    return id;
}

void pellix_upload(void) { run_upload("pellix_upload"); }

void pellix_upload_crashes(void) { run_upload("pellix_upload_crashes"); }

void pellix_upload_async(void)
{
    with_backend("pellix_upload_async", [](pellix::backend& b) {
        // The backend is never freed, so the detached thread may outlive main.
        std::thread([backend = &b] {
            try {
                backend->upload();
            } catch (...) {
                // Nothing may escape the upload thread.
            }
        }).detach();
    });
}

void pellix_rodozi_collect_minidump_from_cachedir(const char* cache_dir, const char* target_dir)
{
    if (refuse_null("pellix_rodozi_collect_minidump_from_cachedir", cache_dir) ||
        refuse_null("pellix_rodozi_collect_minidump_from_cachedir", target_dir)) {
        return;
    }
    with_backend("pellix_rodozi_collect_minidump_from_cachedir",
                 [&](pellix::backend& b) { b.rodozi_copy_crash(fs::path(cache_dir), fs::path(target_dir)); });
}

void pellix_install_crash_handler(void)
{
    with_backend("pellix_install_crash_handler", [](pellix::backend& b) { b.install_crash_handler(); });
}

void pellix_hardfix_crashclient(void)
{
    with_crashclient("pellix_hardfix_crashclient", [](pellix::crashclient& c) { c.hardfix_crashclient(); });
}

bool pellix_supports_arbitrary_dump(void)
{
    bool result = false;
    with_crashclient("pellix_supports_arbitrary_dump", [&](pellix::crashclient& c) { result = c.supports_dump(); });
    return result;
}

void pellix_crashpad_set_handler_path(const char* handler_path)
{
    if (refuse_null("pellix_crashpad_set_handler_path", handler_path)) {
        return;
    }
    with_crashclient("pellix_crashpad_set_handler_path",
                     [&](pellix::crashclient& c) { c.crashpad_set_handler_path(fs::path(handler_path)); });
}

void pellix_set_before_send_callback(pellix_before_send_callback fn)
{
    with_backend("pellix_set_before_send_callback", [fn](pellix::backend& b) {
        if (fn) {
            b.set_before_send_callback([fn](pellix::detail::session_accessor* s, pellix::detail::event_accessor* e) {
                fn(reinterpret_cast<pellix_session_handle>(s), reinterpret_cast<pellix_event_handle>(e));
            });
        } else {
            b.set_before_send_callback([](pellix::detail::session_accessor*, pellix::detail::event_accessor*) {});
        }
    });
}

const char* pellix_session_get_identity(pellix_session_handle s)
{
    const char* result = nullptr;
    if (s) {
        guarded("pellix_session_get_identity", [&] { result = session_of(s)->identity().data(); });
    }
    return result;
}

int64_t pellix_session_get_start_unixtime(pellix_session_handle s)
{
    int64_t result = 0;
    if (s) {
        guarded("pellix_session_get_start_unixtime", [&] { result = session_of(s)->start_unixtime(); });
    }
    return result;
}

const char* pellix_event_get_identity(pellix_event_handle e)
{
    const char* result = nullptr;
    if (e) {
        guarded("pellix_event_get_identity", [&] { result = event_of(e)->identity().data(); });
    }
    return result;
}

int pellix_event_get_severity(pellix_event_handle e)
{
    if (!e) {
        return 1;
    }
    switch (event_of(e)->type().id()) {
    case 0:
    case 20:
        return 0;
    case 1:
    case 21:
        return 1;
    case 10:
        return -2;
    default:
        return -1;
    }
}

int pellix_event_get_report_type(pellix_event_handle e)
{
    if (!e) {
        return -1;
    }
    switch (event_of(e)->type().id()) {
    case 0:
    case 1:
        return 0;
    case 10:
        return 1;
    case 20:
    case 21:
        return 2;
    default:
        return -1;
    }
}

int64_t pellix_event_get_unixtime(pellix_event_handle e) { return e ? event_of(e)->unixtime() : 0; }

const char* pellix_event_get_minidump_path(pellix_event_handle e)
{
    const char* result = nullptr;
    if (e) {
        guarded("pellix_event_get_minidump_path", [&] {
            const fs::path& path = event_of(e)->dump_path();
            result = path.empty() ? nullptr : path.c_str();
        });
    }
    return result;
}

void pellix_event_mark_discard(pellix_event_handle e)
{
    if (e) {
        event_of(e)->mark_discard();
    }
}

void pellix_event_log_clear(pellix_event_handle e)
{
    if (e) {
        guarded("pellix_event_log_clear", [&] { event_of(e)->clear_log(); });
    }
}

int64_t pellix_event_log_remaining(pellix_event_handle e)
{
    int64_t result = 0;
    if (e) {
        guarded("pellix_event_log_remaining", [&] { result = event_of(e)->log_remaining_bytes(); });
    }
    return result;
}

bool pellix_event_log_append_str(pellix_event_handle e, const char* text)
{
    bool result = false;
    if (e) {
        if (!text) {
            return true;
        }
        guarded("pellix_event_log_append_str", [&] { result = event_of(e)->append_log_str(text); });
    }
    return result;
}

bool pellix_event_log_append_file(pellix_event_handle e, const char* path)
{
    bool result = false;
    if (e && !refuse_null("pellix_event_log_append_file", path)) {
        guarded("pellix_event_log_append_file", [&] { result = event_of(e)->append_log_file(fs::path(path)); });
    }
    return result;
}

bool pellix_event_before_send_called(pellix_event_handle e)
{
    bool result = false;
    if (e) {
        guarded("pellix_event_before_send_called", [&] { result = event_of(e)->before_send_called(); });
    }
    return result;
}

} // extern "C"
