#include "stack.h"

#include <boost/json.hpp>

#include "platform_info.h"

namespace json = boost::json;

namespace pellix::detail::mapping {

bool operator==(const frame& a, const frame& b)
{
    return a.source_file == b.source_file && a.function_name == b.function_name && a.code_line == b.code_line &&
        a.memory_addr == b.memory_addr;
}

thread::thread(std::uint64_t tid, std::string name, raw_stack stack, bool with_source_info)
    : m_tid(tid)
    , m_stack(std::move(stack))
    , m_name(std::move(name))
    , m_with_source_info(with_source_info)
{
}

thread::thread(std::uint64_t tid, std::string name, std::vector<frame> frames)
    : m_tid(tid)
    , m_stack(std::move(frames))
    , m_name(std::move(name))
    , m_with_source_info(false)
{
}

thread::thread(std::uint64_t tid, std::string name)
    : m_tid(tid)
    , m_stack(std::monostate{})
    , m_name(std::move(name))
    , m_with_source_info(false)
{
}

thread::thread(const thread& other)
    : m_tid(other.m_tid)
    , m_stack(other.frames())
    , m_name(other.m_name)
    , m_with_source_info(false)
{
}

void thread::ensure_frames() const
{
    if (auto* raw = std::get_if<raw_stack>(&m_stack)) {
        std::vector<frame> resolved;
        resolved.reserve(raw->size());
        for (const boost::stacktrace::frame& f : *raw) {
            frame out;
            out.memory_addr = reinterpret_cast<std::uint64_t>(f.address());
            if (m_with_source_info) {
                out.code_line = f.source_line();
                out.function_name = f.name();
                out.source_file = f.source_file();
            }
            resolved.push_back(std::move(out));
        }
        m_stack = std::move(resolved);
    } else if (std::holds_alternative<std::monostate>(m_stack)) {
        m_stack = std::vector<frame>{};
    }
}

const std::vector<frame>& thread::frames() const
{
    ensure_frames();
    return std::get<std::vector<frame>>(m_stack);
}

void tag_invoke(json::value_from_tag, json::value& target, const thread& captured)
{
    json::array stack;
    for (const frame& f : captured.frames()) {
        // Repeated separators are written as one.
        std::string source;
        for (const char c : f.source_file.generic_string()) {
            if (!(c == '/' && !source.empty() && source.back() == '/')) {
                source += c;
            }
        }
        stack.push_back(json::object{
            {"sourceFile", source}, {"functionName", f.function_name}, {"codeLine", f.code_line}, {"memoryAddr", f.memory_addr}});
    }
    target = json::object{{"tid", captured.tid()}, {"name", captured.name()}, {"stacktrace", std::move(stack)}};
}

namespace {
std::string up_to_nul(const json::string& text) { return std::string(text.c_str()); }
} // namespace

thread tag_invoke(json::value_to_tag<thread>, const json::value& source)
{
    const json::object& root = source.as_object();
    const auto tid = root.at("tid").to_number<std::uint64_t>();
    std::string name;
    if (const json::value* value = root.if_contains("name")) {
        name = std::string(value->as_string());
    }
    std::vector<frame> frames;
    for (const json::value& element : root.at("stacktrace").as_array()) {
        const json::object& f = element.as_object();
        frames.push_back(frame{up_to_nul(f.at("sourceFile").as_string()), up_to_nul(f.at("functionName").as_string()),
                               f.at("codeLine").to_number<std::uint64_t>(), f.at("memoryAddr").to_number<std::uint64_t>()});
    }
    return thread(tid, std::move(name), std::move(frames));
}

} // namespace pellix::detail::mapping

namespace pellix::detail {

mapping::thread get_stacktrace(bool with_source_info)
{
    mapping::thread::raw_stack stack;
    return mapping::thread(static_cast<std::uint64_t>(static_cast<std::uint32_t>(thread_id())), thread_name(), std::move(stack),
                           with_source_info);
}

} // namespace pellix::detail
