#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "event_type.h"

namespace pellix::detail {

class event;
class session;

// What the host's before-send callback sees of the session being uploaded.
class session_accessor {
public:
    virtual ~session_accessor() = default;
    virtual std::string_view identity() const { return {}; }
    virtual std::int64_t start_unixtime() const { return 0; }
};

// What the host's before-send callback sees of, and may change in, an event about to be sent.
class event_accessor {
public:
    static const boost::filesystem::path empty_path;

    virtual ~event_accessor() = default;
    virtual std::string_view identity() const { return {}; }
    virtual const event_type& type() const { return event_type::NON_FATAL; }
    virtual std::int64_t unixtime() const { return 0; }
    virtual const boost::filesystem::path& dump_path() const { return empty_path; }
    virtual void mark_discard() {}
    virtual void clear_log() {}
    virtual bool append_log_str(std::string_view) { return false; }
    virtual bool append_log_file(boost::filesystem::path) { return false; }
    virtual std::int64_t log_remaining_bytes() { return 0; }
    virtual bool before_send_called() { return false; }
};

class native_session_accessor : public session_accessor {
public:
    explicit native_session_accessor(session& viewed)
        : m_session(viewed)
    {
    }
    std::string_view identity() const override;
    std::int64_t start_unixtime() const override;

private:
    session& m_session;
    mutable std::string m_identity;
    mutable std::int64_t m_start = -1;
};

class native_event_accessor : public event_accessor {
public:
    explicit native_event_accessor(event& viewed)
        : m_event(viewed)
    {
    }
    std::string_view identity() const override;
    const event_type& type() const override;
    std::int64_t unixtime() const override;
    const boost::filesystem::path& dump_path() const override;
    void mark_discard() override;
    void clear_log() override;
    bool append_log_str(std::string_view text) override;
    bool append_log_file(boost::filesystem::path path) override;
    std::int64_t log_remaining_bytes() override;
    bool before_send_called() override;

private:
    event& m_event;
    mutable std::string m_identity;
    mutable boost::filesystem::path m_dump_path;
};

} // namespace pellix::detail
