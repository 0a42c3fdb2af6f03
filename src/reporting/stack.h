#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/json/fwd.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/stacktrace/stacktrace.hpp>

namespace pellix::detail::mapping {

struct frame {
    boost::filesystem::path source_file;
    std::string function_name;
    std::uint64_t code_line = 0;
    std::uint64_t memory_addr = 0;
};

bool operator==(const frame& a, const frame& b);
inline bool operator!=(const frame& a, const frame& b) { return !(a == b); }

// One captured thread; its raw stack is resolved into frames on first use.
class thread {
public:
    using raw_stack = boost::stacktrace::basic_stacktrace<>;

    thread(std::uint64_t tid, std::string name, raw_stack stack, bool with_source_info);
    thread(std::uint64_t tid, std::string name, std::vector<frame> frames);
    thread(std::uint64_t tid, std::string name);
    thread(thread&& other) noexcept = default;
    thread(const thread& other);
    thread& operator=(thread&& other) noexcept = default;

    std::uint64_t tid() const { return m_tid; }
    const std::string& name() const { return m_name; }
    bool with_source_info() const { return m_with_source_info; }
    const std::vector<frame>& frames() const;
    void ensure_frames() const;

private:
    std::uint64_t m_tid;
    mutable std::variant<std::monostate, std::vector<frame>, raw_stack> m_stack;
    std::string m_name;
    mutable bool m_with_source_info;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& target, const thread& captured);
thread tag_invoke(boost::json::value_to_tag<thread>, const boost::json::value& source);

} // namespace pellix::detail::mapping

namespace pellix::detail {
mapping::thread get_stacktrace(bool with_source_info);
} // namespace pellix::detail
