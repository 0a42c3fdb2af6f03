#include "event_type.h"

#include <boost/json/value.hpp>

namespace pellix::detail {

const event_type event_type::CRASH{0, "MINIDUMP", "CRASH", "NATIVE", "PLAIN"};
const event_type event_type::NON_FATAL{1, "MINIDUMP", "NON_FATAL", "NATIVE_NON_FATAL", "PLAIN"};
const event_type event_type::USER_SAMPLE{10, "SAMPLE", "NON_FATAL", "USER_SAMPLE", ""};
const event_type event_type::JSON_FATAL{20, "STACKTRACE", "CRASH", "NATIVE", "JSON"};
const event_type event_type::JSON_NON_FATAL{21, "STACKTRACE", "NON_FATAL", "NATIVE_NON_FATAL", "JSON"};

const event_type& event_type::from_stable_id(int id)
{
    switch (id) {
    case 0:
        return CRASH;
    case 10:
        return USER_SAMPLE;
    case 21:
        return JSON_NON_FATAL;
    default:
        return NON_FATAL;
    }
}

void tag_invoke(boost::json::value_from_tag, boost::json::value& target, const event_type_ref& type)
{
    target = static_cast<std::int64_t>(type.get().id());
}

event_type_ref tag_invoke(boost::json::value_to_tag<event_type_ref>, const boost::json::value& source)
{
    if (source.is_int64()) {
        return event_type::from_stable_id(static_cast<std::int32_t>(static_cast<std::uint32_t>(source.get_int64())));
    }
    if (source.is_uint64()) {
        return event_type::from_stable_id(static_cast<std::int32_t>(static_cast<std::uint32_t>(source.get_uint64())));
    }
    // Anything else was not written by the SDK; it reads as the non-fatal kind.
    return event_type::NON_FATAL;
}

} // namespace pellix::detail
