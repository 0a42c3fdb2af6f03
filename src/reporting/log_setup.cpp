#include "log_setup.h"

#include <boost/core/null_deleter.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_process_id.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <iostream>
#include <mutex>

#include <boost/log/sinks/unlocked_frontend.hpp>

namespace pellix::detail {

std::atomic<bool> is_in_global_shutdown{false};

namespace logging = boost::log;
namespace expr = boost::log::expressions;
namespace sinks = boost::log::sinks;

const char* const log_setup::log_format = "[%TimeStamp%] [%Severity%] [%ThreadID%]  %Message%";

namespace {

logging::formatter internal_formatter()
{
    static const bool registered = [] {
        logging::register_simple_formatter_factory<logging::trivial::severity_level, char>("Severity");
        return true;
    }();
    (void)registered;
    return logging::parse_formatter(log_setup::log_format);
}

// Boost.Log prints to the console while its core has no sink at all; this one takes every record
// and keeps none, so the core is never without a sink.
class discard_backend : public sinks::basic_sink_backend<sinks::concurrent_feeding> {
public:
    void consume(const logging::record_view&) {}
};

void add_discard_sink()
{
    auto sink = boost::make_shared<sinks::unlocked_sink<discard_backend>>();
    sink->set_filter([](const logging::attribute_value_set&) { return false; });
    logging::core::get()->add_sink(sink);
}

void ensure_core_has_a_sink()
{
    static std::once_flag once;
    std::call_once(once, add_discard_sink);
}

auto internal_filter() { return expr::attr<log::log_target>("Target") == log::log_target::internal; }

} // namespace

int callable_log_backend::host_level(int severity) noexcept
{
    switch (severity) {
    case logging::trivial::trace:
        return 0;
    case logging::trivial::debug:
        return 1;
    case logging::trivial::warning:
        return 2;
    case logging::trivial::error:
        return 3;
    default:
        return -1;
    }
}

void callable_log_backend::consume(const logging::record_view& rec, const string_type& formatted)
{
    if (m_callback) {
        m_callback(formatted.c_str());
    }
    if (!m_raw) {
        return;
    }
    auto severity = logging::extract<logging::trivial::severity_level>("Severity", rec);
    auto stamp = logging::extract<boost::posix_time::ptime>("TimeStamp", rec);
    auto thread = logging::extract<logging::attributes::current_thread_id::value_type>("ThreadID", rec);
    auto message = logging::extract<std::string>("Message", rec);
    if (!severity || !stamp || !thread || !message) {
        return;
    }
    // The stamp is local wall-clock time; it is counted from the epoch without a zone correction.
    const auto since = *stamp - boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1));
    const auto seconds = static_cast<std::uint64_t>(since.total_microseconds() / 1000000);
    const std::string text = *message;
    m_raw(static_cast<std::int8_t>(*severity), static_cast<std::uint64_t>(thread->native_id()), seconds, text.c_str());
}

log_setup::log_setup()
{
    auto core = logging::core::get();
    core->add_global_attribute("LineID", logging::attributes::counter<std::uint32_t>(1, 1));
    core->add_global_attribute("TimeStamp", logging::attributes::local_clock());
    core->add_global_attribute("ProcessID", logging::attributes::current_process_id());
    core->add_global_attribute("ThreadID", logging::attributes::current_thread_id());
    core->remove_all_sinks();
    add_discard_sink();
    core->set_logging_enabled(false);
}

log_setup::~log_setup() = default;

sdk_logger log_setup::create()
{
    ensure_core_has_a_sink();
    sdk_logger logger;
    logger.add_attribute("Target", logging::attributes::constant<log::log_target>(log::log_target::internal));
    return logger;
}

void log_setup::to_console()
{
    auto core = logging::core::get();
    core->set_logging_enabled(true);
    if (m_console_sink) {
        core->remove_sink(m_console_sink);
    }
    auto backend = boost::make_shared<sinks::text_ostream_backend>();
    backend->add_stream(boost::shared_ptr<std::ostream>(&std::clog, boost::null_deleter()));
    backend->auto_flush(true);
    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>(backend);
    sink->set_filter(internal_filter());
    sink->set_formatter(internal_formatter());
    core->add_sink(sink);
    m_console_sink = sink;
}

void log_setup::to_file(const boost::filesystem::path& folder)
{
    auto core = logging::core::get();
    core->set_logging_enabled(true);
    if (m_file_sink) {
        core->remove_sink(m_file_sink);
    }
    auto backend = boost::make_shared<sinks::text_file_backend>(logging::keywords::file_name = "pellix_internal.log",
                                                                logging::keywords::target = folder);
    backend->auto_flush(true);
    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_file_backend>>(backend);
    sink->locked_backend()->scan_for_files();
    sink->set_filter(internal_filter());
    sink->set_formatter(internal_formatter());
    core->add_sink(sink);
    m_file_sink = sink;
}

void log_setup::install_callable(boost::shared_ptr<callable_log_backend> backend)
{
    auto core = logging::core::get();
    core->set_logging_enabled(true);
    if (m_callable_sink) {
        core->remove_sink(m_callable_sink);
    }
    auto sink = boost::make_shared<sinks::synchronous_sink<callable_log_backend>>(backend);
    sink->set_filter(internal_filter());
    sink->set_formatter(internal_formatter());
    core->add_sink(sink);
    m_callable_sink = sink;
}

void log_setup::to_callable(void (*fn)(const char*)) { install_callable(boost::make_shared<callable_log_backend>(fn)); }

void log_setup::to_callable_raw(void (*fn)(int, std::uint64_t, std::uint64_t, const char*))
{
    install_callable(boost::make_shared<callable_log_backend>(callable_log_backend::raw_callback(
        [fn](std::int8_t severity, std::uint64_t thread, std::uint64_t seconds, const char* message) {
            if (fn) {
                fn(callable_log_backend::host_level(severity), thread, seconds, message);
            }
        })));
}

} // namespace pellix::detail
