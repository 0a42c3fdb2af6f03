#pragma once

// cereal decides how RapidJSON reports its internal failures (it throws instead of aborting) and
// which parse flags are the default; every user of RapidJSON must see the same settings.
#include <rapidjson/document.h>

#include <cereal/archives/json.hpp>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace calls {

// A text that is not JSON: the error of the parser and where it stopped.
class JsonParseError : public std::invalid_argument {
public:
    JsonParseError(const std::string& what, rapidjson::ParseErrorCode code, std::size_t offset)
        : std::invalid_argument(what)
        , m_code(code)
        , m_offset(offset)
    {
    }

    rapidjson::ParseErrorCode code() const noexcept { return m_code; }
    std::size_t offset() const noexcept { return m_offset; }

private:
    rapidjson::ParseErrorCode m_code;
    std::size_t m_offset;
};

// A JSON text from outside together with its parsed document. The document's values live in its
// own pool (64 KiB chunks), so it may be moved out and outlive `body`.
struct JsonBody {
    static constexpr std::size_t kParseStackCapacity = 1024;

    JsonBody();
    // Parses at once; throws as parse() does.
    explicit JsonBody(std::string text);

    // Any single JSON value is a document. A text that is not throws JsonParseError "RapidJSON error
    // {} at offset {}\n{}\n{}" (the parser's error name, the offset, the line around it and a caret
    // under it) and leaves the body as it was.
    void parse(std::string text);

    std::string body;
    rapidjson::Document document;
};

// The line of `body` around `offset` (within `window` characters on each side) and an underline
// of "~" up to a "^" under the character at `offset`. An offset past the end is a programming
// error: it is reported as an assertion and then throws std::out_of_range.
std::pair<std::string_view, std::string> getContextUnderlined(std::string_view body, std::size_t offset, std::size_t window);

} // namespace calls
