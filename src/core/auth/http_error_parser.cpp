#include "core/auth/http_error_parser.h"

#include <re2/re2.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace calls {

namespace {

// RE2 matches in linear time without recursion, so a long text cannot exhaust the stack.
const RE2* compiledPattern()
{
    static std::mutex mutex;
    static std::unique_ptr<RE2> pattern;
    const std::lock_guard lock(mutex);
    if (!pattern) {
        RE2::Options options;
        options.set_log_errors(false);
        // Bytes, as the failure texts come: a text that is not UTF-8 still matches.
        options.set_encoding(RE2::Options::EncodingLatin1);
        // "." stops at a line feed by default; a carriage return must not be matched either.
        auto candidate = std::make_unique<RE2>(R"(HTTP (\d+) (\w+) : ([^\r\n]+))", options);
        if (!candidate->ok()) {
            spdlog::warn("HttpErrorParser: regex not parsed: {}, code: {}", candidate->error(),
                         static_cast<int>(candidate->error_code()));
            return nullptr; // compiled again on the next call
        }
        pattern = std::move(candidate);
    }
    return pattern.get();
}

std::int32_t toCode(const std::string& digits)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("stoi: out of range: " + digits);
    }
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("stoi: no conversion: " + digits);
    }
    return value;
}

} // namespace

ParsedHttpError HttpErrorParser::parse(const std::string& text)
{
    ParsedHttpError result;
    try {
        const RE2* pattern = compiledPattern();
        if (!pattern) {
            return result;
        }
        std::string digits;
        std::string detail;
        if (!RE2::FullMatch(text, *pattern, &digits, nullptr, &detail)) {
            return result;
        }
        result.code = toCode(digits);
        result.message = std::move(detail);
    } catch (const std::exception& error) {
        spdlog::warn("HttpErrorParser: regex exception: {}", error.what());
    }
    return result;
}

} // namespace calls
