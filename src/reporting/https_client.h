#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>
#include <boost/json/object.hpp>

#include "limits_store.h"
#include "log_setup.h"
#include "net.h"

namespace pellix::detail {

// Limits of every request of the HTTPS client.
struct https_bounds {
    std::chrono::seconds connect{10};

    std::chrono::seconds total{60};
    // A transfer slower than this many bytes per second for low_speed_time ends.
    long low_speed_bytes = 64;
    std::chrono::seconds low_speed_time{20};
    std::size_t max_answer_bytes = 64 * 1024;
};

// The one HTTPS client of the SDK, over libcurl: configuration, request spacing, the service's
// rate limits, and the three requests of the reporting service.
class cpr_wrapper : public report_client {
public:
    using bounds = https_bounds;

    static const char* const default_api_url;
    static const char* const second_api_url;

    explicit cpr_wrapper(std::chrono::nanoseconds request_spacing = std::chrono::seconds(1),
                         https_bounds limits = https_bounds());
    ~cpr_wrapper() override;

    void set_endpoint(std::string endpoint);
    std::string resolve_endpoint() const;
    void set_appid(std::string_view app_id);
    std::string user_agent() const;
    void set_use_russian_trusted_root(bool use);
    void set_ca_cert(boost::filesystem::path file);
    void set_ca_path(boost::filesystem::path folder);
    void clear_ca_cert();
    void clear_ca_path();
    void set_proxy(proxy_behaviour mode, std::string proxy, bool tunnel, boost::filesystem::path proxy_ca_file,
                   boost::filesystem::path proxy_ca_dir);
    // Keeps the rate limits in "commands" of the data folder.
    void set_pellix_root(const boost::filesystem::path& root);
    // Reloads the rate limits; called at the start of every upload pass, which also lifts a stop
    // that the previous pass's failures ordered.
    void read_limits();

    bool upload_crash(const boost::uuids::uuid& device, std::string_view app_key, util::gzipped_file& payload,
                      const session_info& info, util::gzipped_file& log, const event_type& type,
                      std::string_view linked_sample_uuid) override;
    bool report_crashfree(std::string_view app_key, const boost::json::object& record) override;
    bool upload_sample(const boost::uuids::uuid& device, std::string_view app_key, const session_info& info,
                       util::gzipped_file& sample, long attr1, long attr2, std::string_view tag, std::string_view file_name,
                       std::string_view sample_uuid) override;

    struct part {
        std::string name;
        std::string data;                     // in-memory content
        boost::filesystem::path file;         // or a file sent from disk
        std::optional<std::string> file_name; // the part's file name
    };
    struct response {
        long status = 0;
        std::string body;
        int error = 0; // libcurl's code; 0 when an answer came
        std::string error_text;
    };

private:
    response post(const std::string& path, const std::string& query_name, std::string_view query_value,
                  const std::vector<part>* parts, const std::string* body, const char* content_type);
    template <typename Tag>
    boost::json::object consume_response(const response& answer, std::string_view name);
    template <typename Tag>
    void refuse_if_limited();
    void resolve();
    std::string calculate_ua() const;

    sdk_logger m_logger;
    mutable std::recursive_mutex m_mutex;
    boost::filesystem::path m_ca_cert;
    std::string m_found_ca_cert;
    boost::filesystem::path m_ca_path;
    std::string m_found_ca_path;
    boost::filesystem::path m_root;
    proxy_behaviour m_proxy_mode = proxy_behaviour::system;
    std::string m_proxy;
    bool m_proxy_tunnel = false;
    boost::filesystem::path m_proxy_ca_cert;
    boost::filesystem::path m_proxy_ca_path;
    std::string m_endpoint;
    std::string m_app_id;
    std::string m_user_agent;
    std::optional<limits_store> m_limits;
    TokenBucket<> m_request_limiter;
    bool m_ca_resolved = false;
    bool m_use_russian_trusted_root = true;
    bounds m_bounds;
    // Set by a transport error or a server error: nothing more is sent until the next pass.
    std::atomic<bool> m_stopped{false};
};

// libcurl's verbose line with the values of the three token parameters masked.
std::string mask_tokens(std::string_view text);

} // namespace pellix::detail
