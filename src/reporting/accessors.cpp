#include "accessors.h"

#include <boost/uuid/uuid_io.hpp>

#include "event.h"
#include "session.h"

namespace pellix::detail {

const boost::filesystem::path event_accessor::empty_path;

std::string_view native_session_accessor::identity() const
{
    if (m_identity.empty()) {
        m_identity = boost::uuids::to_string(m_session.get_session_uuid());
    }
    return m_identity;
}

std::int64_t native_session_accessor::start_unixtime() const
{
    if (m_start == -1) {
        m_start = m_session.start_unixtime();
    }
    return m_start;
}

std::string_view native_event_accessor::identity() const
{
    m_identity = m_event.identity();
    return m_identity;
}

const event_type& native_event_accessor::type() const { return m_event.get_type(); }

std::int64_t native_event_accessor::unixtime() const { return m_event.unixtime(); }

const boost::filesystem::path& native_event_accessor::dump_path() const
{
    m_event.dump_file().ensure_raw();
    m_dump_path = m_event.dump_file().raw();
    return m_dump_path;
}

void native_event_accessor::mark_discard() { m_event.mark_discard(); }

void native_event_accessor::clear_log() { m_event.clear_log(); }

bool native_event_accessor::append_log_str(std::string_view text) { return m_event.append_str(text, true); }

bool native_event_accessor::append_log_file(boost::filesystem::path path) { return m_event.append_file(path); }

std::int64_t native_event_accessor::log_remaining_bytes() { return m_event.log_remaining(); }

bool native_event_accessor::before_send_called() { return m_event.before_send_called(); }

} // namespace pellix::detail
