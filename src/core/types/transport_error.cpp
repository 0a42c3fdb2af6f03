#include "core/types/transport_error.h"

#include "core/types/assert.h"

#include <fmt/format.h>

#include <array>

namespace calls::transport::errors {

namespace {

const char* suffixOf(server::Ws error)
{
    static constexpr std::array<const char*, 12> suffixes{
        "1:timeout",
        "100:invalid-token",
        "101:illegal-participant-state",
        "102:obsolete-client",
        "103:invalid-request",
        "105:conversation-not-found",
        "106:participant-not-found",
        "110:conversation-ended",
        "117:illegal-conversation-state",
        "118:no-call",
        "119:call-unfeasible",
        "120:service-unavailable",
    };
    const auto index = static_cast<std::uint32_t>(error);
    return index < suffixes.size() ? suffixes[index] : nullptr;
}

const char* suffixOf(network::Rtc error)
{
    return error == network::Rtc::ConnectionTimeout ? "1:RTC connection failed with timeout" : nullptr;
}

template <class Error>
std::string describe(const char* layer, Error error)
{
    const char* suffix = suffixOf(error);
    if (!detail::check(suffix != nullptr, "suffix != nullptr", "error description must exist")) {
        return {};
    }
    return fmt::format("{}{}", layer, suffix);
}

} // namespace

std::string toString(const TransportError& error)
{
    if (const auto* ws = std::get_if<server::Ws>(&error)) {
        return describe("server:ws:", *ws);
    }
    if (const auto* rtc = std::get_if<network::Rtc>(&error)) {
        return describe("network:rtc:", *rtc);
    }
    return {};
}

} // namespace calls::transport::errors
