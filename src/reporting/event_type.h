#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <boost/json/fwd.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace pellix::detail {

// The report kinds, known by their stable ids on disk and in the C interface.
class event_type {
public:
    static const event_type CRASH;
    static const event_type NON_FATAL;
    static const event_type USER_SAMPLE;
    static const event_type JSON_FATAL;
    static const event_type JSON_NON_FATAL;

    static const event_type& from_stable_id(int id);

    std::uint16_t id() const { return m_id; }
    std::string_view format() const { return m_format; }
    std::string_view log_level() const { return m_log_level; }
    std::string_view type() const { return m_type; }
    std::string_view stacktrace_format() const { return m_stacktrace_format; }
    bool is_fatal_for_crashfree() const { return m_log_level == "CRASH"; }

    event_type(const event_type&) = delete;
    event_type& operator=(const event_type&) = delete;

private:
    constexpr event_type(std::uint16_t id, std::string_view format, std::string_view log_level, std::string_view type,
                         std::string_view stacktrace_format)
        : m_id(id)
        , m_format(format)
        , m_log_level(log_level)
        , m_type(type)
        , m_stacktrace_format(stacktrace_format)
    {
    }

    std::uint16_t m_id;
    std::string_view m_format;
    std::string_view m_log_level;
    std::string_view m_type;
    std::string_view m_stacktrace_format;
};

inline bool operator==(const event_type& a, const event_type& b) { return a.id() == b.id(); }

using event_type_ref = std::reference_wrapper<const event_type>;

void tag_invoke(boost::json::value_from_tag, boost::json::value& target, const event_type_ref& type);
event_type_ref tag_invoke(boost::json::value_to_tag<event_type_ref>, const boost::json::value& source);

} // namespace pellix::detail
