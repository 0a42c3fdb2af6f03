#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <shared_mutex>
#include <string_view>
#include <thread>

#include <boost/filesystem/path.hpp>
#include <boost/json/object.hpp>

#include "log_setup.h"

namespace pellix::detail {

struct crash_feature_tag {
    static constexpr std::string_view name = "crash";
};
struct crashfree_feature_tag {
    static constexpr std::string_view name = "crashfree";
};
struct sample_feature_tag {
    static constexpr std::string_view name = "samples";
};

// The reporting service's orders to stop uploading for a while, kept in the data folder's "commands".
class limits_store {
public:
    explicit limits_store(const boost::filesystem::path& file);

    // Reloads the file; one that cannot be read or parsed counts as no limits.
    void read();
    void flush();

    template <typename Tag>
    bool is_limited() const
    {
        return is_limited(Tag::name);
    }
    // Raises the JSON library's error for an order that is not a whole number.
    template <typename Tag>
    void store_response(const boost::json::object& commands)
    {
        store_response(Tag::name, commands);
    }

    bool is_limited(std::string_view feature) const;
    void store_response(std::string_view feature, const boost::json::object& commands);

private:
    mutable sdk_logger m_logger;
    boost::filesystem::path m_file;
    boost::json::object m_limits;
    mutable std::shared_mutex m_lock;
};

// Spaces requests: one token per period, at most one period saved up; lock-free.
template <typename Clock = std::chrono::steady_clock>
class TokenBucket {
public:
    TokenBucket(std::chrono::nanoseconds per_token, std::chrono::nanoseconds per_burst)
        : m_per_token(per_token.count())
        , m_per_burst(per_burst.count())
    {
    }

    bool consumeOrSleep(std::int64_t tokens)
    {
        const std::int64_t now = count(Clock::now());
        const std::int64_t need = tokens * m_per_token;
        const std::int64_t floor = now - m_per_burst;
        std::int64_t old = m_time.load();
        for (;;) {
            const std::int64_t next = std::max(old, floor) + need;
            if (next > now) {
                while (count(Clock::now()) < next) {
                    std::this_thread::sleep_for(std::chrono::nanoseconds(next - count(Clock::now())));
                }
            }
            if (m_time.compare_exchange_strong(old, next)) {
                return true;
            }
        }
    }

private:
    static std::int64_t count(typename Clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    std::atomic<std::int64_t> m_time{std::numeric_limits<std::int64_t>::min() / 2};
    std::int64_t m_per_token;
    std::int64_t m_per_burst;
};

} // namespace pellix::detail
