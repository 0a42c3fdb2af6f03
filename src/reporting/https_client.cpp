#include "https_client.h"

#include <curl/curl.h>

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "file_utils.h"
#include "session_info.h"

#ifndef PELLIX_DEFAULT_API_URL
#define PELLIX_DEFAULT_API_URL "https://reports.pellix.invalid"
#endif
#ifndef PELLIX_SECOND_API_URL
#define PELLIX_SECOND_API_URL "https://reports-ru.pellix.invalid"
#endif

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail {

const char* const cpr_wrapper::default_api_url = PELLIX_DEFAULT_API_URL;
const char* const cpr_wrapper::second_api_url = PELLIX_SECOND_API_URL;

namespace {

sdk_logger& curl_logger()
{
    static sdk_logger logger = log_setup::create();
    return logger;
}

sdk_logger& upload_logger()
{
    static sdk_logger logger = log_setup::create();
    return logger;
}

void global_curl_init()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

struct transfer {
    std::string body;
    std::size_t limit;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<transfer*>(user);
    const std::size_t bytes = size * count;
    if (t->body.size() + bytes > t->limit) {
        t->too_large = true;
        return 0; // ends the transfer
    }
    t->body.append(data, bytes);
    return bytes;
}

int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void*)
{
    // Bodies and TLS bytes are never logged; headers and libcurl's own text are, masked.
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    std::string_view text(data, size);
    if (text.size() >= 4096) {
        text = text.substr(0, text[4095] == '\n' ? 4095 : 4096);
    } else if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    PELLIX_LOG(curl_logger(), trace) << mask_tokens(text);
    return 0;
}

std::string escape(std::string_view text)
{
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

// Sets or replaces a member, keeping the place of an existing one.
template <typename T>
void put(json::object& target, std::string_view key, T&& value)
{
    target[key] = json::value_from(std::forward<T>(value));
}

bool recoverable_status(long status) { return status == 408 || status == 429 || status >= 500; }

} // namespace

std::string mask_tokens(std::string_view text)
{
    std::string out(text);
    for (const char* name : {"crashToken=", "sampleToken=", "uploadToken="}) {
        std::size_t at = 0;
        while ((at = out.find(name, at)) != std::string::npos) {
            const std::size_t start = at + std::strlen(name);
            std::size_t end = start;
            while (end < out.size() && out[end] != '&' && out[end] != ' ' && out[end] != '\r' && out[end] != '\n') {
                ++end;
            }
            out.replace(start, end - start, "***");
            at = start + 3;
        }
    }
    return out;
}

cpr_wrapper::cpr_wrapper(std::chrono::nanoseconds request_spacing, bounds limits)
    : m_logger(log_setup::create())
    , m_request_limiter(request_spacing, request_spacing)
    , m_bounds(limits)
{
    m_user_agent = calculate_ua();
}

cpr_wrapper::~cpr_wrapper() = default;

std::string cpr_wrapper::calculate_ua() const
{
    std::string agent = "PellixSDK/0.1.36-NATIVE-CRASHPAD ";
    if (!m_app_id.empty()) {
        agent += "App/" + m_app_id + " ";
    }
    return agent + "curl/" + curl_version_info(CURLVERSION_NOW)->version;
}

void cpr_wrapper::set_endpoint(std::string endpoint)
{
    std::lock_guard lock(m_mutex);
    m_endpoint = std::move(endpoint);
}

std::string cpr_wrapper::resolve_endpoint() const
{
    std::lock_guard lock(m_mutex);
    if (!m_endpoint.empty()) {
        return m_endpoint;
    }
    return m_use_russian_trusted_root ? second_api_url : default_api_url;
}

void cpr_wrapper::set_appid(std::string_view app_id)
{
    std::lock_guard lock(m_mutex);
    m_app_id = app_id;
    m_user_agent = calculate_ua();
}

std::string cpr_wrapper::user_agent() const
{
    std::lock_guard lock(m_mutex);
    return m_user_agent;
}

void cpr_wrapper::set_use_russian_trusted_root(bool use)
{
    std::lock_guard lock(m_mutex);
    m_use_russian_trusted_root = use;
}

void cpr_wrapper::set_ca_cert(fs::path file)
{
    std::lock_guard lock(m_mutex);
    m_ca_cert = std::move(file);
}

void cpr_wrapper::set_ca_path(fs::path folder)
{
    std::lock_guard lock(m_mutex);
    m_ca_path = std::move(folder);
}

void cpr_wrapper::clear_ca_cert()
{
    std::lock_guard lock(m_mutex);
    m_ca_cert.clear();
}

void cpr_wrapper::clear_ca_path()
{
    std::lock_guard lock(m_mutex);
    m_ca_path.clear();
}

void cpr_wrapper::set_proxy(proxy_behaviour mode, std::string proxy, bool tunnel, fs::path proxy_ca_file, fs::path proxy_ca_dir)
{
    std::lock_guard lock(m_mutex);
    m_proxy_mode = mode;
    m_proxy = std::move(proxy);
    m_proxy_tunnel = tunnel;
    m_proxy_ca_cert = std::move(proxy_ca_file);
    m_proxy_ca_path = std::move(proxy_ca_dir);
}

void cpr_wrapper::set_pellix_root(const fs::path& root)
{
    std::lock_guard lock(m_mutex);
    m_root = root;
    m_limits.reset();
    m_limits.emplace(root / "commands");
}

void cpr_wrapper::read_limits()
{
    m_stopped = false;
    std::lock_guard lock(m_mutex);
    if (m_limits) {
        m_limits->read();
    }
}

void cpr_wrapper::resolve()
{
    std::lock_guard lock(m_mutex);
    if (m_ca_resolved) {
        return;
    }
    m_ca_resolved = true;
    PELLIX_LOG(m_logger, trace) << "resolving cainfo / capath";
    if (m_ca_cert.empty()) {
        for (const char* candidate :
             {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/usr/share/ssl/certs/ca-bundle.crt",
              "/usr/local/share/certs/ca-root-nss.crt", "/etc/ssl/cert.pem"}) {
            try {
                if (fs::exists(candidate)) {
                    PELLIX_LOG(m_logger, debug) << "found cacert at " << fs::path(candidate);
                    m_found_ca_cert = candidate;
                    break;
                }
            } catch (const std::exception& e) {
                PELLIX_LOG(m_logger, error) << "failed to check cacert path for exists, what: " << e.what();
            }
        }
    }
    if (m_ca_path.empty()) {
        try {
            if (fs::exists("/etc/ssl/certs")) {
                PELLIX_LOG(m_logger, debug) << "found capath at " << fs::path("/etc/ssl/certs");
                m_found_ca_path = "/etc/ssl/certs";
            }
        } catch (const std::exception& e) {
            PELLIX_LOG(m_logger, error) << "failed to check capath for exists, what: " << e.what();
        }
    }
}

cpr_wrapper::response cpr_wrapper::post(const std::string& path, const std::string& query_name, std::string_view query_value,
                                        const std::vector<part>* parts, const std::string* body, const char* content_type)
{
    m_request_limiter.consumeOrSleep(1);
    // Only when a request is made: the library is loaded into hosts that set up TLS themselves.
    global_curl_init();
    resolve();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        throw net_exception("failed to create a request", net_failure_type::local_error, 0, true);
    }
    CURL* curl = handle.get();
    std::string url;
    {
        std::lock_guard lock(m_mutex);
        url = resolve_endpoint() + "/" + path;
        // Verification stays on. A configured CA file wins; the built-in national root is not in
        // this build, so the system bundle stands in for it.
        if (!m_ca_cert.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_ca_cert.c_str());
        } else if (!m_found_ca_cert.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_found_ca_cert.c_str());
        }
        if (!m_ca_path.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAPATH, m_ca_path.c_str());
        } else if (!m_found_ca_path.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAPATH, m_found_ca_path.c_str());
        }
        if (m_proxy_mode == proxy_behaviour::disabled) {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        } else if (m_proxy_mode == proxy_behaviour::custom) {
            PELLIX_LOG(m_logger, debug) << "using proxy: " << m_proxy;
            curl_easy_setopt(curl, CURLOPT_PROXY, m_proxy.c_str());
            const std::string proxy_ca = !m_proxy_ca_cert.empty() ? m_proxy_ca_cert.string()
                : !m_ca_cert.empty()                              ? m_ca_cert.string()
                                                                  : m_found_ca_cert;
            PELLIX_LOG(m_logger, debug) << "proxy cainfo: " << proxy_ca;
            if (!proxy_ca.empty()) {
                curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, proxy_ca.c_str());
            }
            const std::string proxy_path = !m_proxy_ca_path.empty() ? m_proxy_ca_path.string()
                : !m_ca_path.empty()                                ? m_ca_path.string()
                                                                    : m_found_ca_path;
            PELLIX_LOG(m_logger, debug) << "proxy capath: " << proxy_path;
            if (!proxy_path.empty()) {
                curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, proxy_path.c_str());
            }
            if (m_proxy_tunnel) {
                curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
            }
        }
        curl_easy_setopt(curl, CURLOPT_USERAGENT, m_user_agent.c_str());
    }
    PELLIX_LOG(m_logger, trace) << "firing request to: " << url;
    url += "?" + query_name + "=" + escape(query_value);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_bounds.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_bounds.total.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_bounds.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_bounds.low_speed_time.count()));
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &on_debug);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    transfer received{{}, m_bounds.max_answer_bytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);

    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(nullptr, &curl_mime_free);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    if (parts) {
        mime.reset(curl_mime_init(curl));
        for (const part& p : *parts) {
            curl_mimepart* field = curl_mime_addpart(mime.get());
            curl_mime_name(field, p.name.c_str());
            if (!p.file.empty()) {
                curl_mime_filedata(field, p.file.c_str());
            } else {
                curl_mime_data(field, p.data.data(), p.data.size());
            }
            if (p.file_name) {
                curl_mime_filename(field, p.file_name->c_str());
            }
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    } else {
        const std::string header = std::string("Content-Type: ") + content_type;
        headers.reset(curl_slist_append(nullptr, header.c_str()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }

    response answer;
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        answer.error = code;
        answer.error_text = received.too_large ? "answer too large" : curl_easy_strerror(code);
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        answer.body = std::move(received.body);
    }
    return answer;
}

template <typename Tag>
void cpr_wrapper::refuse_if_limited()
{
    if (m_stopped) {
        throw net_exception("sending stopped for this pass", net_failure_type::transport_error, 0, true);
    }
    std::lock_guard lock(m_mutex);
    if (m_limits && m_limits->is_limited<Tag>()) {
        throw net_exception("feature limited", net_failure_type::feature_limited, 0, true);
    }
}

template <typename Tag>
json::object cpr_wrapper::consume_response(const response& answer, std::string_view name)
{
    PELLIX_LOG(upload_logger(), trace) << "response code: " << answer.status;
    if (answer.error != 0) {
        PELLIX_LOG(upload_logger(), debug) << name << " failed";
        PELLIX_LOG(upload_logger(), debug) << "error: " << answer.error_text;
        m_stopped = true;
        throw net_exception(answer.error_text, net_failure_type::transport_error, 0, true);
    }
    // The service's orders count in every answer, whatever its status.
    std::optional<json::object> parsed;
    std::string parse_error;
    try {
        json::value value = json::parse(answer.body);
        parsed = std::move(value.as_object());
        if (const json::value* commands = parsed->if_contains("commands")) {
            std::lock_guard lock(m_mutex);
            if (m_limits) {
                m_limits->store_response<Tag>(commands->as_object());
            }
        }
    } catch (const std::exception& e) {
        parse_error = e.what();
    }
    const auto status = static_cast<std::int32_t>(answer.status);
    if (answer.status >= 400) {
        PELLIX_LOG(upload_logger(), error) << name << " failed, " << answer.status;
        if (answer.status >= 500) {
            m_stopped = true;
        }
        throw net_exception("http status " + std::to_string(answer.status), net_failure_type::http_error, status,
                            recoverable_status(answer.status));
    }
    if (!parse_error.empty() || !parsed) {
        PELLIX_LOG(upload_logger(), error) << "failed to parse response json, what: " << parse_error;
        throw net_exception(parse_error, net_failure_type::bad_response, status, false);
    }
    return std::move(*parsed);
}

bool cpr_wrapper::upload_crash(const boost::uuids::uuid& device, std::string_view app_key, util::gzipped_file& payload,
                               const session_info& info, util::gzipped_file& log, const event_type& type,
                               std::string_view linked_sample_uuid)
{
    PELLIX_LOG(upload_logger(), debug) << "uploading minidump @ " << payload.compressed() << " wtih tp: " << type.type();
    refuse_if_limited<crash_feature_tag>();
    json::object record = info.get_sysinfo();
    json::array tags;
    for (const auto& tag : info.get_tags()) {
        tags.emplace_back(std::string(tag.key()) + "=" + std::string(tag.value().as_string()));
    }
    put(record, "tags", std::move(tags));
    put(record, "deviceId", boost::uuids::to_string(device));
    json::object properties = info.get_crash_customprops();
    for (const auto& property : info.get_properties()) {
        properties[property.key()] = property.value();
    }
    properties["sampleUuid"] = linked_sample_uuid;
    put(record, "properties", std::move(properties));
    put(record, "stacktraceFormat", type.stacktrace_format());

    payload.ensure_compressed();
    std::vector<part> parts{{"compressType", "GZIP", {}, std::nullopt},
                            {"uploadBean", json::serialize(record), {}, std::nullopt},
                            {"type", std::string(type.type()), {}, std::nullopt},
                            {"format", std::string(type.format()), {}, std::nullopt},
                            {"logLevel", std::string(type.log_level()), {}, std::nullopt},
                            {"file", util::read_file(payload.compressed()), {}, std::string("dump.dmp.gz")}};
    if (log.exists()) {
        log.ensure_compressed();
        parts.push_back({"logs", util::read_file(log.compressed()), {}, std::string("logs.txt.gz")});
    }
    const response answer = post("api/crash/uploadNative", "crashToken", app_key, &parts, nullptr, nullptr);
    consume_response<crash_feature_tag>(answer, "uploadNative");
    return true;
}

bool cpr_wrapper::report_crashfree(std::string_view app_key, const json::object& record)
{
    refuse_if_limited<crashfree_feature_tag>();
    const std::string body = json::serialize(record);
    const response answer = post("api/crash/trackSession", "crashToken", app_key, nullptr, &body, "application/json");
    consume_response<crashfree_feature_tag>(answer, "trackSession");
    return true;
}

bool cpr_wrapper::upload_sample(const boost::uuids::uuid&, std::string_view app_key, const session_info& info,
                                util::gzipped_file& sample, long attr1, long attr2, std::string_view tag,
                                std::string_view file_name, std::string_view sample_uuid)
{
    refuse_if_limited<sample_feature_tag>();
    if (!sample.ensure_raw()) {
        throw net_exception("can't calculate size of sample", net_failure_type::local_error, 0, false);
    }
    const std::uintmax_t size = fs::file_size(sample.raw());
    json::object record = info.get_sysinfo();
    json::object properties = info.get_sample_customprops();
    for (const auto& property : info.get_properties()) {
        properties[property.key()] = property.value();
    }
    put(record, "properties", std::move(properties));
    put(record, "feature", "USER_SAMPLE");
    put(record, "sampleSize", static_cast<std::uint64_t>(size));
    put(record, "sampleFileName", file_name);
    put(record, "tag", tag);
    put(record, "attr1", static_cast<std::int64_t>(attr1));
    put(record, "attr2", static_cast<std::int64_t>(attr2));
    if (!sample_uuid.empty()) {
        put(record, "sampleUuid", sample_uuid);
    }
    const std::string body = json::serialize(record);
    const response init =
        post("api/sample/initUpload", "sampleToken", app_key, nullptr, &body, "application/json; charset=utf-8");
    const json::object answer = consume_response<sample_feature_tag>(init, "initUpload");
    const json::value* token = answer.if_contains("uploadToken");
    if (!token || !token->is_string()) {
        throw net_exception("initUpload succeeded but no upload token found", net_failure_type::http_error, 0, false);
    }
    if (!sample.ensure_compressed()) {
        throw net_exception("gzipping of sample failed", net_failure_type::local_error, 0, false);
    }
    refuse_if_limited<sample_feature_tag>();
    std::vector<part> parts{{"file", {}, sample.compressed(), std::string(file_name)}};
    const response uploaded = post("api/sample/upload", "uploadToken", std::string(token->as_string()), &parts, nullptr, nullptr);
    consume_response<sample_feature_tag>(uploaded, "upload");
    return true;
}

} // namespace pellix::detail
