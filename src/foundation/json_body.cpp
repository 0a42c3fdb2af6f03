#include "foundation/json_body.h"

#include <fmt/format.h>

#include <array>

#include "foundation/assert.h"
#include "foundation/exception_log.h"

namespace calls {

namespace {

// RapidJSON's names of its parse errors, by code.
std::string_view errorName(rapidjson::ParseErrorCode code)
{
    static constexpr std::array<std::string_view, 18> kNames{
        "kParseErrorNone",
        "kParseErrorDocumentEmpty",
        "kParseErrorDocumentRootNotSingular",
        "kParseErrorValueInvalid",
        "kParseErrorObjectMissName",
        "kParseErrorObjectMissColon",
        "kParseErrorObjectMissCommaOrCurlyBracket",
        "kParseErrorArrayMissCommaOrSquareBracket",
        "kParseErrorStringUnicodeEscapeInvalidHex",
        "kParseErrorStringUnicodeSurrogateInvalid",
        "kParseErrorStringEscapeInvalid",
        "kParseErrorStringMissQuotationMark",
        "kParseErrorStringInvalidEncoding",
        "kParseErrorNumberTooBig",
        "kParseErrorNumberMissFraction",
        "kParseErrorNumberMissExponent",
        "kParseErrorTermination",
        "kParseErrorUnspecificSyntaxError",
    };
    const auto index = static_cast<std::size_t>(code);
    return index < kNames.size() ? kNames[index] : std::string_view();
}

} // namespace

JsonBody::JsonBody()
    : document(nullptr, kParseStackCapacity)
{
}

JsonBody::JsonBody(std::string text)
    : JsonBody()
{
    parse(std::move(text));
}

void JsonBody::parse(std::string text)
{
    rapidjson::Document parsed(nullptr, kParseStackCapacity);
    // Iterative: a deeply nested hostile text must not exhaust a small coroutine stack.
    parsed.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (!parsed.HasParseError()) {
        body = std::move(text);
        document = std::move(parsed);
        return;
    }
    const auto code = parsed.GetParseError();
    const auto offset = parsed.GetErrorOffset();
    const auto [line, underline] = getContextUnderlined(text, offset, 40);
    std_utils::throwWithTrace(JsonParseError(
        fmt::format("RapidJSON error {} at offset {}\n{}\n{}", errorName(code), offset, line, underline), code, offset));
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
