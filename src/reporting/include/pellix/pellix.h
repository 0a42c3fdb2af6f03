#ifndef PELLIX_PELLIX_H
#define PELLIX_PELLIX_H

/* libpellixcore: crash and performance reporting. Texts are NUL-terminated UTF-8 and are copied
 * before a call returns. No function reports an error to the caller; failures go to the SDK log. */

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PELLIX_API __attribute__((visibility("default")))
#else
#define PELLIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pellix_session_opaque* pellix_session_handle;
typedef struct pellix_event_opaque* pellix_event_handle;

/* Runs on the uploading thread, once per event about to be sent; both handles and every text read
 * through them are valid only until the callback returns. */
typedef void (*pellix_before_send_callback)(pellix_session_handle session, pellix_event_handle event);
/* One formatted SDK log line, no line end. */
typedef void (*pellix_log_callback)(const char* line);
/* level: trace 0, debug 1, warning 2, error 3, anything else -1. */
typedef void (*pellix_log_raw_callback)(int level, uint64_t thread_id, uint64_t seconds, const char* message);

/* Set-up and the SDK's own log (meant for start-up, one thread). */
PELLIX_API void pellix_enable_logging_to_console(void);
PELLIX_API void pellix_enable_logging_to_callable(pellix_log_callback fn);
PELLIX_API void pellix_enable_logging_to_callable_raw(pellix_log_raw_callback fn);
PELLIX_API void pellix_init(const char* app_key, const char* data_path);

/* Upload configuration (works before pellix_init, except the trusted-root switch). */
PELLIX_API void pellix_set_api_endpoint(const char* base_url);
PELLIX_API void pellix_set_ssl_cainfo(const char* ca_file, const char* ca_dir);
/* type: 1 no proxy, 2 the given proxy, anything else the system's proxy settings. */
PELLIX_API void pellix_set_proxy_info(uint8_t type, const char* proxy, bool tunnel, const char* proxy_ca_file,
                                      const char* proxy_ca_dir);
PELLIX_API void pellix_set_use_russian_trusted_root(bool use);

/* Session data (after pellix_init). */
PELLIX_API void pellix_set_userid(const char* user_id);
PELLIX_API void pellix_set_environment(const char* environment);
PELLIX_API void pellix_set_platform_info(const char* version_name, int version_code, const char* device_name,
                                         const char* vendor_name, const char* os_name);
PELLIX_API void pellix_set_platform_info2(const char* version_name, int version_code);
PELLIX_API void pellix_set_key(const char* key, const char* value);
PELLIX_API void pellix_set_error_custom_property(const char* key, const char* value);
PELLIX_API void pellix_set_user_sample_custom_property(const char* key, const char* value);
PELLIX_API void pellix_log(const char* line);
PELLIX_API void pellix_collect_memory_mapping(void);
PELLIX_API bool pellix_cut_session(void);

/* Reports. kind_id: 0 crash, 1 non-fatal, 10 user sample, 21 stack-trace non-fatal, else non-fatal.
 * issue_key may be NULL (none); linked_sample 0 means none. */
PELLIX_API void pellix_report_nonfatal_from_here(void);
PELLIX_API void pellix_report_error_from_here(int kind_id, const char* issue_key, unsigned long linked_sample);
PELLIX_API void pellix_report_lightweight_from_here(int non_fatal, const char* issue_key, unsigned long linked_sample);
PELLIX_API void pellix_report_error_with_external_minidump(const char* minidump_path, int kind_id, const char* issue_key,
                                                           unsigned long linked_sample);
/* Returns the stored sample's id for linking later reports, 0 when nothing was stored. */
PELLIX_API uint64_t pellix_collect_user_sample(const char* sample_path, int64_t attr1, int64_t attr2, const char* tag);

/* Upload. */
PELLIX_API void pellix_upload(void);
PELLIX_API void pellix_upload_crashes(void);
PELLIX_API void pellix_upload_async(void);
PELLIX_API void pellix_rodozi_collect_minidump_from_cachedir(const char* cache_dir, const char* target_dir);

/* Crash client. */
PELLIX_API void pellix_install_crash_handler(void);
PELLIX_API void pellix_hardfix_crashclient(void);
PELLIX_API bool pellix_supports_arbitrary_dump(void);
PELLIX_API void pellix_crashpad_set_handler_path(const char* handler_path);

/* Before-send callback and its handles. */
PELLIX_API void pellix_set_before_send_callback(pellix_before_send_callback fn);
PELLIX_API const char* pellix_session_get_identity(pellix_session_handle s);
PELLIX_API int64_t pellix_session_get_start_unixtime(pellix_session_handle s);
PELLIX_API const char* pellix_event_get_identity(pellix_event_handle e);
/* 0 fatal, 1 non-fatal (also for NULL), -2 user sample, -1 other. */
PELLIX_API int pellix_event_get_severity(pellix_event_handle e);
/* 0 minidump, 1 user sample, 2 stack trace, -1 other or NULL. */
PELLIX_API int pellix_event_get_report_type(pellix_event_handle e);
PELLIX_API int64_t pellix_event_get_unixtime(pellix_event_handle e);
PELLIX_API const char* pellix_event_get_minidump_path(pellix_event_handle e);
PELLIX_API void pellix_event_mark_discard(pellix_event_handle e);
PELLIX_API void pellix_event_log_clear(pellix_event_handle e);
PELLIX_API int64_t pellix_event_log_remaining(pellix_event_handle e);
PELLIX_API bool pellix_event_log_append_str(pellix_event_handle e, const char* text);
PELLIX_API bool pellix_event_log_append_file(pellix_event_handle e, const char* path);
PELLIX_API bool pellix_event_before_send_called(pellix_event_handle e);

#ifdef __cplusplus
}
#endif

#endif
