#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>

namespace pellix::detail {

// Set while the library's globals are torn down: log statements then write nothing.
extern std::atomic<bool> is_in_global_shutdown;

inline bool in_global_shutdown() noexcept { return is_in_global_shutdown.load(std::memory_order_acquire); }

namespace log {
enum class log_target : std::uint8_t { internal = 0, session = 1 };
} // namespace log

using sdk_logger = boost::log::sources::severity_logger_mt<boost::log::trivial::severity_level>;

class callable_log_backend
    : public boost::log::sinks::basic_formatted_sink_backend<char, boost::log::sinks::synchronized_feeding> {
public:
    using raw_callback = std::function<void(std::int8_t, std::uint64_t, std::uint64_t, const char*)>;

    explicit callable_log_backend(void (*callback)(const char*))
        : m_callback(callback)
    {
    }
    explicit callable_log_backend(raw_callback raw)
        : m_raw(std::move(raw))
    {
    }

    void consume(const boost::log::record_view& rec, const string_type& formatted);

    // The host's raw level for a record severity.
    static int host_level(int severity) noexcept;

private:
    void (*m_callback)(const char*) = nullptr;
    raw_callback m_raw;
};

class log_setup {
public:
    static const char* const log_format;

    log_setup();
    ~log_setup();
    log_setup(const log_setup&) = delete;
    log_setup& operator=(const log_setup&) = delete;

    static sdk_logger create();

    void to_console();
    void to_file(const boost::filesystem::path& folder);
    void to_callable(void (*fn)(const char*));
    void to_callable_raw(void (*fn)(int, std::uint64_t, std::uint64_t, const char*));

private:
    void install_callable(boost::shared_ptr<callable_log_backend> backend);

    boost::shared_ptr<boost::log::sinks::synchronous_sink<boost::log::sinks::text_file_backend>> m_file_sink;
    boost::shared_ptr<boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>> m_console_sink;
    boost::shared_ptr<boost::log::sinks::synchronous_sink<callable_log_backend>> m_callable_sink;
};

// Lines of the SDK's own log; silent while the library is being unloaded.
#define PELLIX_LOG(logger, sev)                                                                                                  \
    if (::pellix::detail::in_global_shutdown()) {                                                                                \
    } else                                                                                                                       \
        BOOST_LOG_SEV(logger, ::boost::log::trivial::sev)

} // namespace pellix::detail
