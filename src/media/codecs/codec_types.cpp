#include "calls/codecs/codec_types.h"

#include <foundation/assert.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <fmt/format.h>

#include <locale>

namespace calls::codecs {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) { return boost::algorithm::iequals(a, b, std::locale()); }

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    boost::algorithm::split(parts, text, boost::algorithm::is_from_range(separator, separator));
    return parts;
}

void appendDelimiterError(std::string& errors, std::string_view delimiter, std::string_view where)
{
    fmt::format_to(std::back_inserter(errors), "unexpected delimiters {} in {}\n", delimiter, where);
}

} // namespace

std::string_view toCodecName(Codec codec)
{
    switch (codec) {
    case Codec::VP8:
        return "VP8";
    case Codec::VP9:
        return "VP9";
    case Codec::H264:
        return "H264";
    }
    CALLS_UNREACHABLE();
    return {};
}

Codec codecFromName(std::string_view name)
{
    if (equalsNoCase(name, "VP8")) {
        return Codec::VP8;
    }
    if (equalsNoCase(name, "VP9")) {
        return Codec::VP9;
    }
    return Codec::H264;
}

std::string_view toCodecProviderName(CodecProvider provider)
{
    switch (provider) {
    case CodecProvider::Native:
        return "native";
    case CodecProvider::Hardware:
        return "hardware";
    default:
        return "default";
    }
}

std::optional<CodecProvider> parseCodecProvider(std::string_view text)
{
    if (text.empty() || equalsNoCase(text, "default")) {
        return CodecProvider::Default;
    }
    if (equalsNoCase(text, "hardware")) {
        return CodecProvider::Hardware;
    }
    if (equalsNoCase(text, "native")) {
        return CodecProvider::Native;
    }
    return std::nullopt;
}

std::optional<CodecProvider> restrictCodecProvider(std::optional<CodecProvider> provider,
                                                   const CodecProviderPermissions& permissions)
{
    if (!provider || (*provider == CodecProvider::Hardware && !permissions.hardware) ||
        (*provider == CodecProvider::Native && !permissions.native)) {
        return CodecProvider::Default;
    }
    return provider;
}

BackendPriorities parseBackendPriorities(std::string_view text)
{
    BackendPriorities result;
    auto items = splitKeepingEmpty(text, ';');
    if (items.back().empty()) {
        items.pop_back();
    }
    for (const auto item : items) {
        const auto parts = splitKeepingEmpty(item, ':');
        if (parts.size() != 2) {
            appendDelimiterError(result.errors, ":", item);
            continue;
        }
        const auto names = splitKeepingEmpty(parts[1], '#');
        if (names.front().empty()) {
            appendDelimiterError(result.errors, "#", parts[1]);
            continue;
        }
        auto& entries = result.priorities[codecFromName(parts[0])];
        BackendPriority priority = 1;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            entries.push_back({std::string(*name), priority++});
        }
    }
    return result;
}

HardwareCodecPriorityMap parseHardwareCodecPriorityMap(std::string_view text)
{
    HardwareCodecPriorityMap map;
    const auto equals = text.find('=');
    map.provider = parseCodecProvider(text.substr(0, equals)).value_or(CodecProvider::Default);
    if (equals == std::string_view::npos || equals + 1 == text.size()) {
        return map;
    }
    auto parsed = parseBackendPriorities(text.substr(equals + 1));
    map.priorities = std::move(parsed.priorities);
    map.errors = std::move(parsed.errors);
    return map;
}

} // namespace calls::codecs
