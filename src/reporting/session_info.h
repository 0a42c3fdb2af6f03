#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>
#include <boost/json/object.hpp>

#include "log_setup.h"

namespace pellix::detail {

namespace util {
// At most max_bytes of text, cut on a character boundary, with every invalid UTF-8 sequence
// replaced by U+FFFD, so that the strict JSON reader of a later start accepts it.
std::string utf8_sanitize(std::string_view text, std::size_t max_bytes = std::string::npos);
// "1KB (1536b)": the figure in the largest unit not above it, and the bytes.
std::string human_readable_mem(std::uint64_t bytes);
} // namespace util

// The descriptive record of one session, kept in "info.json" and written through on every change.
class session_info {
public:
    static constexpr std::size_t max_tags = 30;
    static constexpr std::size_t max_tag_value_bytes = 64;
    static constexpr std::size_t max_customprop_bytes = 100;
    static constexpr std::size_t max_customprops = 64;

    explicit session_info(const boost::filesystem::path& file);
    session_info(const boost::filesystem::path& file, const session_info& other);
    session_info(const session_info&) = delete;
    session_info& operator=(const session_info&) = delete;

    boost::json::object get_sysinfo() const;
    bool has_sysinfo() const;
    boost::json::object get_tags() const;
    boost::json::object get_properties() const;
    boost::json::object get_crash_customprops() const;
    boost::json::object get_sample_customprops() const;
    const boost::filesystem::path& file() const { return m_file; }

    void set_userid(std::string_view value);
    void set_time(std::string_view value);
    void set_issue_key(std::string_view value);
    void set_environment(std::string_view value);
    void set_sysinfo(std::string_view version_name, std::int32_t version_code, std::string_view device, std::string_view vendor,
                     std::string_view osver);
    void set_tag(std::string_view key, std::string_view value);
    void set_crash_customprop(std::string_view key, std::string_view value);
    void set_sample_customprop(std::string_view key, std::string_view value);

private:
    void flush_locked();
    void set_prop(const char* section, std::string_view key, std::string_view value, bool flush);
    void clear_prop(const char* section, std::string_view key, bool flush);
    void process_customprop(const char* section, std::string_view key, std::string_view value);
    void collect_default_props(bool flush);
    boost::json::object section_copy(const char* section) const;

    mutable sdk_logger m_logger;
    mutable std::mutex m_lock;
    boost::json::object m_contents;
    boost::filesystem::path m_file;
};

} // namespace pellix::detail
