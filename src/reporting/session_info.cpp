#include "session_info.h"

#include <boost/filesystem/operations.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "file_utils.h"
#include "platform_info.h"

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail {

namespace util {

namespace {

// Length of the valid UTF-8 sequence at the start of text, 0 when it is not one.
std::size_t utf8_sequence(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string utf8_sanitize(std::string_view text, std::size_t max_bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(std::min(text.size(), max_bytes));
    while (!text.empty()) {
        const std::size_t length = utf8_sequence(text);
        const std::string_view piece = length ? text.substr(0, length) : replacement;
        if (out.size() + piece.size() > max_bytes) {
            break;
        }
        out.append(piece);
        text.remove_prefix(length ? length : 1);
    }
    return out;
}

std::string human_readable_mem(std::uint64_t bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    std::uint64_t value = bytes;
    int index = 0;
    while (value > 1024 && index < 5) {
        value /= 1024;
        ++index;
    }
    return std::to_string(value) + units[index] + " (" + std::to_string(bytes) + "b)";
}

} // namespace util

namespace {

constexpr const char* kSections[] = {"sysinfo", "tags", "properties", "properties_crash", "properties_sample"};

std::string clean(std::string_view text) { return util::utf8_sanitize(text); }

} // namespace

session_info::session_info(const fs::path& file)
    : m_logger(log_setup::create())
    , m_file(file)
{
    std::lock_guard lock(m_lock);
    try {
        boost::system::error_code ec;
        const fs::file_status status = fs::status(m_file, ec);
        if (ec && ec != boost::system::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("status", m_file, ec);
        }
        if (!fs::exists(status)) {
            PELLIX_LOG(m_logger, debug) << "didn't find sysinfo @ " << m_file;
            for (const char* section : kSections) {
                m_contents.emplace(section, json::object());
            }
            collect_default_props(false);
            flush_locked();
        } else {
            PELLIX_LOG(m_logger, debug) << "parsing from " << m_file;
            json::parse_options options;
            options.max_depth = 32;
            json::value parsed = json::parse(util::read_file(m_file), {}, options);
            m_contents = std::move(parsed.as_object());
            PELLIX_LOG(m_logger, debug) << "parsed info @ " << m_file << " , repr: " << json::serialize(m_contents);
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to check sysinfo @ " << m_file << " , what: " << e.what();
    }
}

session_info::session_info(const fs::path& file, const session_info& other)
    : m_logger(log_setup::create())
    , m_file(file)
{
    std::scoped_lock lock(m_lock, other.m_lock);
    m_contents = other.m_contents;
    flush_locked();
}

json::object session_info::section_copy(const char* section) const
{
    std::lock_guard lock(m_lock);
    return m_contents.at(section).as_object();
}

json::object session_info::get_sysinfo() const { return section_copy("sysinfo"); }

bool session_info::has_sysinfo() const
{
    std::lock_guard lock(m_lock);
    const json::value* sysinfo = m_contents.if_contains("sysinfo");
    return sysinfo && sysinfo->is_object() && !sysinfo->get_object().empty();
}

json::object session_info::get_tags() const { return section_copy("tags"); }

json::object session_info::get_properties() const { return section_copy("properties"); }

json::object session_info::get_crash_customprops() const
{
    std::lock_guard lock(m_lock);
    const json::value* section = m_contents.if_contains("properties_crash");
    return section ? section->as_object() : json::object();
}

json::object session_info::get_sample_customprops() const
{
    std::lock_guard lock(m_lock);
    const json::value* section = m_contents.if_contains("properties_sample");
    return section ? section->as_object() : json::object();
}

void session_info::set_userid(std::string_view value)
{
    std::lock_guard lock(m_lock);
    PELLIX_LOG(m_logger, debug) << "writing userid";
    set_prop("properties", "userId", value, true);
}

void session_info::set_time(std::string_view value)
{
    std::lock_guard lock(m_lock);
    PELLIX_LOG(m_logger, debug) << "writing time";
    set_prop("properties", "date", value, true);
}

void session_info::set_issue_key(std::string_view value)
{
    std::lock_guard lock(m_lock);
    PELLIX_LOG(m_logger, debug) << "writing issue_key";
    set_prop("properties", "issueKey", value, true);
}

void session_info::set_environment(std::string_view value)
{
    std::lock_guard lock(m_lock);
    m_contents.at("sysinfo").as_object()["environment"] = clean(value);
    PELLIX_LOG(m_logger, debug) << "writing environment";
    flush_locked();
}

void session_info::set_sysinfo(std::string_view version_name, std::int32_t version_code, std::string_view device,
                               std::string_view vendor, std::string_view osver)
{
    std::lock_guard lock(m_lock);
    json::object& sysinfo = m_contents.at("sysinfo").as_object();
    sysinfo["versionName"] = clean(version_name);
    sysinfo["versionCode"] = version_code;
    sysinfo["device"] = clean(device);
    sysinfo["vendor"] = clean(vendor);
    sysinfo["osVersion"] = clean(osver);
    PELLIX_LOG(m_logger, debug) << "System info: version_name: " << version_name << " , version_code: " << version_code
                                << " , device: " << device << " , vendor: " << vendor << " , osver: " << osver;
    flush_locked();
}

void session_info::set_tag(std::string_view key, std::string_view value)
{
    std::lock_guard lock(m_lock);
    const std::string name = clean(key);
    // Tag values may be identities (the user id); only the key reaches the log.
    PELLIX_LOG(m_logger, debug) << "writing tag, k: " << name;
    json::object& tags = m_contents.at("tags").as_object();
    if (tags.size() < max_tags || tags.contains(name)) {
        tags[name] = util::utf8_sanitize(value, max_tag_value_bytes);
        flush_locked();
    } else {
        PELLIX_LOG(m_logger, error) << "too many tags, ignoring";
    }
}

void session_info::set_crash_customprop(std::string_view key, std::string_view value)
{
    std::lock_guard lock(m_lock);
    process_customprop("properties_crash", key, value);
}

void session_info::set_sample_customprop(std::string_view key, std::string_view value)
{
    std::lock_guard lock(m_lock);
    process_customprop("properties_sample", key, value);
}

void session_info::process_customprop(const char* section, std::string_view key, std::string_view value)
{
    const std::string name = util::utf8_sanitize(key, max_customprop_bytes);
    const std::string text = util::utf8_sanitize(value, max_customprop_bytes);
    if (text.empty()) {
        clear_prop(section, name, true);
        return;
    }
    if (m_contents.at(section).as_object().size() <= max_customprops) {
        set_prop(section, name, text, true);
        return;
    }
    PELLIX_LOG(m_logger, error) << "trying to add too many custom props into " << section << ", ignoring";
}

void session_info::set_prop(const char* section, std::string_view key, std::string_view value, bool flush)
{
    m_contents.at(section).as_object()[clean(key)] = clean(value);
    if (flush) {
        flush_locked();
    }
}

void session_info::clear_prop(const char* section, std::string_view key, bool flush)
{
    m_contents.at(section).as_object().erase(key);
    if (flush) {
        flush_locked();
    }
}

void session_info::collect_default_props(bool flush)
{
    PELLIX_LOG(m_logger, debug) << "collecting default props";
    json::object& properties = m_contents.at("properties").as_object();
    properties["processName"] = clean(executable_path().filename().generic_string());
    properties["cpuABI"] = cpu_arch();
    properties["brand"] = clean(cpu_vendor().value_or("unknown"));
    properties["board"] = clean(cpu_brandstring().value_or("unknown"));
    const int gpus = std::min(gpu_count(), 2);
    for (int i = 0; i < gpus; ++i) {
        properties["gpu" + std::to_string(i) + "_vendor"] = clean(gpu_vendor(i).value_or("unknown"));
        properties["gpu" + std::to_string(i) + "_name"] = clean(gpu_brandstring(i).value_or("unknown"));
    }
    const auto memory = mem_total_bytes();
    properties["memoryTotal"] =
        memory && *memory > 0 ? util::human_readable_mem(static_cast<std::uint64_t>(*memory)) : std::string("unknown");
    properties["osVersionSdkInt"] = clean(os_version());
    properties["osVersionRelease"] = clean(os_name());
    PELLIX_LOG(m_logger, debug) << "flushing default props";
    if (flush) {
        flush_locked();
    }
}

void session_info::flush_locked()
{
    try {
        boost::system::error_code ec;
        if (!fs::exists(m_file, ec)) {
            fs::create_directories(m_file.parent_path());
        }
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to check/create dirs for session info @ " << m_file << " , what: " << e.what();
    }
    // A replaced file, never a truncated one: a crash mid-write must leave a readable record.
    try {
        util::write_file_atomic(m_file, json::serialize(m_contents));
        PELLIX_LOG(m_logger, debug) << "wrote info";
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to write session info @ " << m_file << " , what: " << e.what();
    }
}

} // namespace pellix::detail
