#pragma once

// What the metrics read of the call's aggregated RTP statistics; the session engine fills the
// snapshot and the metrics pass it on whole.

#include "core/signaling/enums.h"

#include <optional>
#include <string>

namespace calls {

struct ConversationStat {
    std::optional<std::string> conversationId;

    bool operator==(const ConversationStat&) const = default;
};

struct NetworkStats {
    std::optional<std::string> remoteAddress;
    std::optional<std::string> transport;
    std::optional<std::string> remoteConnectionType;
    std::optional<std::string> localConnectionType;
    std::optional<std::string> localAddress;
    std::optional<std::string> networkType;
    std::optional<std::string> relayProtocol;
    bool isRelay = false;

    bool operator==(const NetworkStats&) const = default;
};

struct RtpMediaStats {
    ConversationStat conversationStat;
    signaling::Topology topology = signaling::Topology::UNKNOWN;
    std::optional<NetworkStats> network;
    bool isP2pRelay = false;

    bool operator==(const RtpMediaStats&) const = default;
};

} // namespace calls
