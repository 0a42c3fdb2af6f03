#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include "accessors.h"
#include "event.h"
#include "log_setup.h"
#include "net.h"

namespace pellix::detail {

using before_send_callback = std::function<void(session_accessor*, event_accessor*)>;

// The stored reports of one session, one "event-<uuid>" folder each.
class event_store {
public:
    static constexpr std::uint64_t first_id = 1024;
    // Files outside the SDK (minidumps, samples) are copied in; larger ones are refused.
    static constexpr std::uintmax_t max_source_bytes = 64ull * 1024 * 1024;

    struct upload_eval {
        bool success = true;
        bool fatal_seen = false;
        bool drop = false;

        upload_eval(bool success, bool fatal_seen, bool drop)
            : success(success)
            , fatal_seen(fatal_seen)
            , drop(drop)
        {
        }
        upload_eval& operator+=(const upload_eval& other)
        {
            success = success && other.success;
            fatal_seen = fatal_seen || other.fatal_seen;
            drop = drop && other.drop;
            return *this;
        }
    };

    explicit event_store(const boost::filesystem::path& folder);

    // The event's number, 0 when nothing was stored.
    std::uint64_t store(std::unique_ptr<event> e);

    upload_eval upload_all(report_client& client, const boost::uuids::uuid& device, std::string_view app_key,
                           session_accessor& session, const before_send_callback& before_send, bool is_current);
    upload_eval upload_one(report_client& client, const boost::uuids::uuid& device, std::string_view app_key, event& e,
                           const boost::filesystem::path& folder, session_accessor& session,
                           const before_send_callback& before_send, bool is_current);

    const boost::filesystem::path& folder() const { return m_folder; }

private:
    bool sources_within_cap(event& e);

    sdk_logger m_logger;
    boost::filesystem::path m_folder;
    std::atomic<std::uint64_t> m_next_id{first_id};
    mutable std::shared_mutex m_events_lock;
    // What later reports need to link to a stored sample: its number and its UUID (empty for
    // events that are no sample). The events themselves are not kept.
    std::map<std::uint64_t, std::string> m_sample_links;
};

} // namespace pellix::detail
