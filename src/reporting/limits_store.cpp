#include "limits_store.h"

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>

#include "file_utils.h"

namespace fs = boost::filesystem;
namespace json = boost::json;

namespace pellix::detail {

namespace {

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// now + ms, saturating instead of wrapping.
std::int64_t deadline_after(std::int64_t now, std::int64_t ms)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    if (ms > (max - now) / 1000000) {
        return max;
    }
    return now + ms * 1000000;
}

} // namespace

limits_store::limits_store(const fs::path& file)
    : m_logger(log_setup::create())
    , m_file(file)
{
    read();
}

void limits_store::read()
{
    // The file is shared with other processes and may be damaged: then no limits hold, rather
    // than no uploads ever again.
    try {
        if (!fs::exists(m_file)) {
            return;
        }
        PELLIX_LOG(m_logger, debug) << "reading limits from " << m_file;
        json::parse_options options;
        options.max_depth = 32;
        json::value parsed = json::parse(util::read_file(m_file), {}, options);
        std::unique_lock lock(m_lock);
        m_limits = std::move(parsed.as_object());
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to read limits from " << m_file << " , what: " << e.what();
        std::unique_lock lock(m_lock);
        m_limits.clear();
    }
}

void limits_store::flush()
{
    PELLIX_LOG(m_logger, debug) << "flushing limits to " << m_file;
    try {
        util::write_file_atomic(m_file, json::serialize(m_limits));
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to write limits to " << m_file << " , what: " << e.what();
    }
}

bool limits_store::is_limited(std::string_view feature) const
{
    std::shared_lock lock(m_lock);
    const std::int64_t now = now_ns();
    PELLIX_LOG(m_logger, trace) << "now: " << now;
    if (const json::value* global = m_limits.if_contains("global"); global && global->is_int64()) {
        PELLIX_LOG(m_logger, trace) << "global limit: " << global->get_int64();
        if (global->get_int64() > now) {
            return true;
        }
    }
    if (const json::value* limit = m_limits.if_contains(feature); limit && limit->is_int64()) {
        PELLIX_LOG(m_logger, trace) << "feature: " << feature << " limit: " << limit->get_int64();
        return limit->get_int64() > now;
    }
    return false;
}

void limits_store::store_response(std::string_view feature, const json::object& commands)
{
    PELLIX_LOG(m_logger, trace) << "updating limits with " << json::serialize(commands);
    const std::int64_t now = now_ns();
    std::optional<std::int64_t> global;
    std::optional<std::int64_t> own;
    if (const json::value* value = commands.if_contains("globalShutdownMs")) {
        global = value->to_number<std::int64_t>();
    }
    if (const json::value* value = commands.if_contains("featureShutdownMs")) {
        own = value->to_number<std::int64_t>();
    }
    // A duration of zero or less orders nothing.
    bool changed = false;
    std::unique_lock lock(m_lock);
    if (global && *global > 0) {
        m_limits["global"] = deadline_after(now, *global);
        PELLIX_LOG(m_logger, trace) << "has global shutdown for " << m_limits["global"].get_int64();
        changed = true;
    }
    if (own && *own > 0) {
        m_limits[feature] = deadline_after(now, *own);
        PELLIX_LOG(m_logger, trace) << "has feature shutdown for " << m_limits[feature].get_int64();
        changed = true;
    }
    if (changed) {
        flush();
    }
}

} // namespace pellix::detail
