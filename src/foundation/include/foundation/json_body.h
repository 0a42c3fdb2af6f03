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

// A JSON text together with its parsed document.
class JsonBody {
public:
    // The document's pool grows in chunks of 64 KiB; the parser's stack starts at 1024 bytes.
    static constexpr std::size_t kParseStackCapacity = 1024;

    JsonBody();

    // Takes the text over and parses it. A text that is not exactly one JSON value throws
    // JsonParseError "RapidJSON error {} at offset {}\n{}\n{}" (the parser's error, the offset, the
    // line around it and a caret under it); the body then holds no document.
    void parse(std::string text);

    const rapidjson::Document& document() const noexcept { return m_document; }
    const std::string& text() const noexcept { return m_text; }

    // Moves the parsed document (with its memory pool) out; the body keeps an empty document.
    rapidjson::Document takeDocument();

private:
    std::string m_text;
    rapidjson::Document m_document;
};

// The line of `body` around `offset` (within `window` characters on each side) and an underline
// of "~" up to a "^" under the character at `offset`. An offset past the end is a programming
// error: it is reported as an assertion and then throws std::out_of_range.
std::pair<std::string_view, std::string> getContextUnderlined(std::string_view body, std::size_t offset, std::size_t window);

} // namespace calls
