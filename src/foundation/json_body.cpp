#include "foundation/json_body.h"

#include <fmt/format.h>
#include <rapidjson/error/en.h>

#include "foundation/assert.h"
#include "foundation/exception_log.h"

namespace calls {

JsonBody::JsonBody()
    : m_document(nullptr, kParseStackCapacity)
{
}

void JsonBody::parse(std::string text)
{
    m_text = std::move(text);
    m_document = rapidjson::Document(nullptr, kParseStackCapacity);
    // Iterative: a deeply nested hostile text must not exhaust a small coroutine stack.
    m_document.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag>(m_text.data(), m_text.size());
    if (!m_document.HasParseError()) {
        return;
    }
    const auto code = m_document.GetParseError();
    const auto offset = m_document.GetErrorOffset();
    m_document = rapidjson::Document(nullptr, kParseStackCapacity);
    const auto [line, underline] = getContextUnderlined(m_text, offset, 40);
    std_utils::throwWithTrace(JsonParseError(
        fmt::format("RapidJSON error {} at offset {}\n{}\n{}", rapidjson::GetParseError_En(code), offset, line, underline), code,
        offset));
}

rapidjson::Document JsonBody::takeDocument()
{
    rapidjson::Document taken(std::move(m_document));
    m_document = rapidjson::Document(nullptr, kParseStackCapacity);
    return taken;
}

std::pair<std::string_view, std::string> getContextUnderlined(std::string_view body, std::size_t offset, std::size_t window)
{
    CALLS_ASSERT(offset <= body.size());
    if (offset > body.size()) {
        throw std::out_of_range(fmt::format("getContextUnderlined: offset {} beyond text of {}", offset, body.size()));
    }
    const std::size_t before = offset > window ? offset - window : 0;
    std::size_t begin = before;
    if (const auto feed = body.substr(before, offset - before).rfind('\n'); feed != std::string_view::npos) {
        begin = before + feed + 1;
    }
    const std::size_t after = std::min(body.size(), offset + window);
    std::size_t end = after;
    if (const auto feed = body.substr(offset, after - offset).find('\n'); feed != std::string_view::npos) {
        end = offset + feed;
    }
    std::string underline(offset - begin, '~');
    underline.push_back('^');
    return {body.substr(begin, end - begin), std::move(underline)};
}

} // namespace calls
