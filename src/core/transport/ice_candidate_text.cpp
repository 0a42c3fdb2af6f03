#include "core/transport/ice_candidate_text.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <string_view>
#include <utility>

namespace calls::transport {

std::optional<std::string> serializeCandidate(const cricket::Candidate& candidate)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types = {
        {{"local", "host"}, {"stun", "srflx"}, {"relay", "relay"}, {"prflx", "prflx"}}};
    std::string_view sdpType;
    for (const auto& [internal, sdp] : types) {
        if (candidate.type() == internal)
            sdpType = sdp;
    }
    if (sdpType.empty())
        return std::nullopt;

    const auto& address = candidate.address();
    const std::string host = address.ipaddr().IsNil() ? address.hostname() : address.ipaddr().ToString();
    std::string text;
    auto out = std::back_inserter(text);
    fmt::format_to(out, "candidate:{} {} {} {} {} {} typ {} ", candidate.foundation(), candidate.component(),
                   candidate.protocol(), candidate.priority(), host, address.port(), sdpType);
    const auto& related = candidate.related_address();
    if (!related.IsNil())
        fmt::format_to(out, "raddr {} rport {} ", related.ipaddr().ToString(), related.port());
    if (candidate.protocol() == "tcp" && !candidate.tcptype().empty())
        fmt::format_to(out, "tcptype {} ", candidate.tcptype());
    fmt::format_to(out, "generation {}", candidate.generation());
    if (candidate.network_id() != 0)
        fmt::format_to(out, " network-id {}", candidate.network_id());
    if (candidate.network_cost() != 0)
        fmt::format_to(out, " network-cost {}", candidate.network_cost());
    return text;
}

} // namespace calls::transport
