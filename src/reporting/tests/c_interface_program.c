/* Calls every function of the C interface, as a host written in C would. Exits with 0 when the
 * SDK's lines and files are as expected; prints what differed otherwise. */
#include <pellix/pellix.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char lines[64][512];
static int line_count;
static int raw_count;
static int failures;

static void on_line(const char* line)
{
    if (line_count < 64) {
        strncpy(lines[line_count], line, sizeof lines[0] - 1);
        ++line_count;
    }
}

static void on_raw(int level, uint64_t thread_id, uint64_t seconds, const char* message)
{
    (void)thread_id;
    (void)seconds;
    if (level == 3 && strstr(message, "before pellix_init()")) {
        ++raw_count;
    }
}

static int logged(const char* text)
{
    for (int i = 0; i < line_count; ++i) {
        const char* found = strstr(lines[i], text);
        /* The message follows two blanks after the bracketed thread id. */
        if (found && found - lines[i] >= 2 && strncmp(found - 2, "  ", 2) == 0) {
            return 1;
        }
    }
    return 0;
}

static void expect(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static void before_send(pellix_session_handle session, pellix_event_handle event)
{
    (void)session;
    (void)event;
}

static int callback_calls;
static int dumps_read;
static int appended;
static int identities;

/* Reads the dump, adds a line to the report's log, then keeps the report from being sent. */
static void read_append_and_discard(pellix_session_handle session, pellix_event_handle event)
{
    ++callback_calls;
    const char* dump = pellix_event_get_minidump_path(event);
    FILE* file = dump ? fopen(dump, "rb") : NULL;
    if (file) {
        char magic[4] = {0};
        if (fread(magic, 1, 4, file) == 4 && memcmp(magic, "MDMP", 4) == 0 && pellix_event_get_report_type(event) == 0 &&
            pellix_event_get_severity(event) == 1) {
            ++dumps_read;
        }
        fclose(file);
    }
    if (pellix_event_log_append_str(event, "added by the host") && pellix_event_log_remaining(event) < 500000) {
        ++appended;
    }
    const char* identity = pellix_session_get_identity(session);
    if (identity && strlen(identity) == 36 && pellix_event_get_identity(event) &&
        strlen(pellix_event_get_identity(event)) == 36) {
        ++identities;
    }
    pellix_event_mark_discard(event);
}

static void* report_from_a_thread(void* unused)
{
    (void)unused;
    pellix_report_nonfatal_from_here();
    return NULL;
}

static long read_file(const char* path, char* buffer, long size)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        return -1;
    }
    long n = (long)fread(buffer, 1, (size_t)size - 1, file);
    buffer[n < 0 ? 0 : n] = '\0';
    fclose(file);
    return n;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const char* data = argv[1];

    pellix_enable_logging_to_callable(on_line);

    /* Before initialisation: each call that needs it says so and does nothing. */
    pellix_set_userid("u");
    pellix_set_environment("release");
    pellix_set_platform_info("1.2.3", 10200300, "device", "vendor", "os");
    pellix_set_platform_info2("1.2.3", 10200300);
    pellix_set_key("device_id", "d");
    pellix_set_error_custom_property("k", "v");
    pellix_set_user_sample_custom_property("k", "v");
    pellix_log("line");
    pellix_collect_memory_mapping();
    expect(!pellix_cut_session(), "a cut before init is refused");
    pellix_report_nonfatal_from_here();
    pellix_report_error_from_here(1, "key", 0);
    pellix_report_lightweight_from_here(1, NULL, 0);
    pellix_report_error_with_external_minidump("/nonexistent.dmp", 0, NULL, 0);
    expect(pellix_collect_user_sample("/nonexistent", 0, 0, NULL) == 0, "no sample before init");
    pellix_upload();
    pellix_upload_crashes();
    pellix_set_use_russian_trusted_root(true);
    pellix_install_crash_handler();

    expect(logged("call to pellix_set_userid() before pellix_init(), ignoring"), "set_userid line");
    expect(logged("call to pellix_set_environment() before pellix_init(), ignoring"), "set_environment line");
    expect(logged("call to pellix_set_platform_info() before pellix_init(), ignoring"), "set_platform_info line");
    expect(logged("call to pellix_set_key() before pellix_init(), ignoring"), "set_key line");
    expect(logged("call to pellix_set_crash_customprop() before pellix_init(), ignoring"), "crash customprop line");
    expect(logged("call to pellix_set_sample_customprop() before pellix_init(), ignoring"), "sample customprop line");
    expect(logged("call to pellix_log() before pellix_init(), ignoring"), "log line");
    expect(logged("call to pellix_collect_mapping() before pellix_init(), ignoring"), "collect_mapping line");
    expect(logged("call to pellix_cut_session() before pellix_init(), ignoring"), "cut_session line");
    expect(logged("call to pellix_upload() before pellix_init(), ignoring"), "upload line");
    expect(logged("call to pellix_set_use_russian_trusted_root() before pellix_init(), ignoring"), "root line");
    expect(strstr(lines[0], "[error]") != NULL, "lines carry their severity");

    /* The raw form replaces the formatted one. */
    pellix_enable_logging_to_callable_raw(on_raw);
    const int formatted_before = line_count;
    pellix_set_userid("u");
    expect(raw_count == 1 && line_count == formatted_before, "raw callback replaced the formatted one");
    pellix_enable_logging_to_callable(on_line);

    /* A forbidden NULL is refused with a line, not a crash. */
    pellix_log(NULL);
    expect(logged("pellix_log(): NULL text, ignoring"), "NULL refused");

    /* Configuration works before initialisation. */
    /* Port 9 on loopback refuses: no request leaves the machine. */
    pellix_set_api_endpoint("https://127.0.0.1:9");
    pellix_set_ssl_cainfo(NULL, NULL);
    pellix_set_proxy_info(1, NULL, false, NULL, NULL);
    pellix_set_before_send_callback(before_send);
    pellix_set_before_send_callback(NULL);
    pellix_crashpad_set_handler_path("/nonexistent/handler");
    pellix_hardfix_crashclient();
    (void)pellix_supports_arbitrary_dump();
    pellix_rodozi_collect_minidump_from_cachedir("/nonexistent", "/nonexistent");

    pellix_init("application-key", data);
    pellix_init("other-key", data);
    expect(logged("Pellix already inited, ignoring."), "second init refused");

    pellix_set_userid("user-1");
    pellix_set_environment("release");
    pellix_set_platform_info("1.2.3", 10200300, "rudiv", "vendor", "Debian");
    pellix_set_platform_info2("1.2.3", 10200300);
    pellix_set_key("device_id", "device-1");
    pellix_set_error_custom_property("k", "v");
    pellix_set_user_sample_custom_property("k", "v");
    pellix_log("host line");
    pellix_collect_memory_mapping();
    expect(!pellix_cut_session(), "a cut right after init is refused");
    expect(logged("trying to start a new session too soon, ignoring"), "too-soon line");
    pellix_report_nonfatal_from_here();
    pellix_report_error_from_here(20, "k", 0);
    pellix_report_lightweight_from_here(0, NULL, 0);
    pellix_report_error_with_external_minidump("/nonexistent.dmp", 1, NULL, 0);
    (void)pellix_collect_user_sample("/nonexistent", 1, 2, "tag");
    pellix_upload();
    pellix_upload_crashes();
    pellix_upload_async();
    pellix_install_crash_handler();
    pellix_set_use_russian_trusted_root(false);

    /* A dump taken on request from another thread, seen and discarded by the host's callback. */
    expect(pellix_supports_arbitrary_dump(), "dumps on request once the handler is installed");
    pthread_t reporter;
    pthread_create(&reporter, NULL, report_from_a_thread, NULL);
    pthread_join(reporter, NULL);
    pellix_set_before_send_callback(read_append_and_discard);
    pellix_upload();
    expect(callback_calls >= 1, "the callback saw the reports");
    expect(dumps_read == 1, "the callback read the dump of the non-fatal report");
    expect(appended >= 1, "the callback appended to a report's log");
    expect(identities == callback_calls, "session and event identities");

    /* The handle functions answer for NULL handles. */
    expect(pellix_session_get_identity(NULL) == NULL, "NULL session identity");
    expect(pellix_session_get_start_unixtime(NULL) == 0, "NULL session start");
    expect(pellix_event_get_identity(NULL) == NULL, "NULL event identity");
    expect(pellix_event_get_severity(NULL) == 1, "NULL severity");
    expect(pellix_event_get_report_type(NULL) == -1, "NULL report type");
    expect(pellix_event_get_unixtime(NULL) == 0, "NULL time");
    expect(pellix_event_get_minidump_path(NULL) == NULL, "NULL dump path");
    pellix_event_mark_discard(NULL);
    pellix_event_log_clear(NULL);
    expect(pellix_event_log_remaining(NULL) == 0, "NULL remaining");
    expect(!pellix_event_log_append_str(NULL, "x"), "NULL append");
    expect(!pellix_event_log_append_file(NULL, "/x"), "NULL append file");
    expect(!pellix_event_before_send_called(NULL), "NULL before send");

    /* The data folder: "upload.lock", "last_session" and the session folder with its record. */
    char path[4096];
    char content[65536];
    snprintf(path, sizeof path, "%s/upload.lock", data);
    expect(read_file(path, content, sizeof content) == 0, "upload.lock is an empty file");
    snprintf(path, sizeof path, "%s/last_session", data);
    expect(read_file(path, content, sizeof content) == 36, "last_session holds a 36-character uuid");
    char uuid[37];
    memcpy(uuid, content, 36);
    uuid[36] = '\0';
    snprintf(path, sizeof path, "%s/session-%s/uuid", data, uuid);
    expect(read_file(path, content, sizeof content) == 36 && strcmp(content, uuid) == 0, "uuid file");
    snprintf(path, sizeof path, "%s/session-%s/info.json", data, uuid);
    expect(read_file(path, content, sizeof content) > 0, "info.json exists");
    expect(strncmp(content, "{\"sysinfo\":{", 12) == 0, "info.json starts with sysinfo");
    expect(strstr(content, "\"versionName\":\"1.2.3\"") != NULL, "version name stored");
    expect(strstr(content, "\"environment\":\"release\"") != NULL, "environment stored");
    expect(strstr(content, "\"device_id\":\"device-1\"") != NULL, "tag stored");
    expect(strstr(content, "\"userId\":\"user-1\"") != NULL, "user id stored");
    expect(strstr(content, "\"properties_crash\":{\"k\":\"v\"}") != NULL, "crash property stored");
    expect(strstr(content, "\"properties_sample\":{\"k\":\"v\"}") != NULL, "sample property stored");
    snprintf(path, sizeof path, "%s/session-%s/session.lock", data, uuid);
    expect(read_file(path, content, sizeof content) == 0, "session.lock exists");
    snprintf(path, sizeof path, "%s/session-%s/mem_mapping", data, uuid);
    expect(read_file(path, content, sizeof content) > 0 && strstr(content, "\"symbolFormat\":\"elf\""), "memory mapping stored");
    for (int i = 0; i < line_count; ++i) {
        expect(strstr(lines[i], "application-key") == NULL, "the application key never reaches the log");
        expect(strstr(lines[i], "device-1") == NULL, "tag values never reach the log");
    }

    if (failures) {
        for (int i = 0; i < line_count; ++i) {
            fprintf(stderr, "  %s\n", lines[i]);
        }
    }
    return failures ? 1 : 0;
}
