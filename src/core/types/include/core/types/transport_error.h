#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace calls::transport::errors {

namespace server {
// Errors of the signaling WebSocket connection as the server reports them; the value is the
// position in the server's table, not its code.
enum class Ws : std::int32_t {
    Timeout = 0,
    InvalidToken,
    IllegalParticipantState,
    ObsoleteClient,
    InvalidRequest,
    ConversationNotFound,
    ParticipantNotFound,
    ConversationEnded,
    IllegalConversationState,
    NoCall,
    CallUnfeasible,
    ServiceUnavailable,
};
} // namespace server

namespace network {
enum class Rtc : std::int32_t { ConnectionTimeout = 0 };
} // namespace network

using TransportError = std::variant<std::monostate, server::Ws, network::Rtc>;

// "server:ws:<code>:<name>" or "network:rtc:<code>:<text>"; empty for no error.
std::string toString(const TransportError& error);

} // namespace calls::transport::errors
