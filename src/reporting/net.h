#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/uuid/uuid.hpp>

#include "event_type.h"
#include "file_utils.h"

namespace pellix {
enum class proxy_behaviour : std::uint8_t { system = 0, custom = 1, disabled = 2 };
} // namespace pellix

namespace pellix::detail {

class session_info;

enum class net_failure_type : std::uint8_t {
    local_error = 0,
    transport_error = 1,
    feature_limited = 2,
    bad_response = 3,
    http_error = 4,
};

// A failed request; recoverable() says whether the same report may go through at a later pass.
class net_exception : public std::runtime_error {
public:
    net_exception(const std::string& message, net_failure_type type, std::int32_t http_status, bool recoverable)
        : std::runtime_error(message)
        , m_type(type)
        , m_http_status(http_status)
        , m_recoverable(recoverable)
    {
    }
    net_failure_type type() const { return m_type; }
    std::int32_t http_status_code() const { return m_http_status; }
    bool recoverable() const { return m_recoverable; }

private:
    net_failure_type m_type;
    std::int32_t m_http_status;
    bool m_recoverable;
};

// The reporting service's requests. Each returns true when the service took the report in and
// otherwise raises net_exception (or another exception for a local file that cannot be read).
class report_client {
public:
    virtual ~report_client() = default;

    virtual bool upload_crash(const boost::uuids::uuid& device, std::string_view app_key, util::gzipped_file& payload,
                              const session_info& info, util::gzipped_file& log, const event_type& type,
                              std::string_view linked_sample_uuid) = 0;
    virtual bool report_crashfree(std::string_view app_key, const boost::json::object& record) = 0;
    virtual bool upload_sample(const boost::uuids::uuid& device, std::string_view app_key, const session_info& info,
                               util::gzipped_file& sample, long attr1, long attr2, std::string_view tag,
                               std::string_view file_name, std::string_view sample_uuid) = 0;
};

} // namespace pellix::detail
