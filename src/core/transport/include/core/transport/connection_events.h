#pragma once

// What the transport tells the call metrics about its connections.

#include <cstdint>
#include <string>
#include <string_view>

namespace calls::transport {

// The numbering of WebRTC's peer connection states.
enum class ConnectionState : std::int32_t { New = 0, Connecting, Connected, Disconnected, Failed, Closed };

// Why the client asked for the server topology.
enum class SwitchTopologyReason : std::int32_t { UNKNOWN = 0, NO_CONNECTION_TIMEOUT, NO_DATA_TIMEOUT, CONNECTION_FAILED };

// What happened to the signaling WebSocket.
enum class WebSocketEvent : std::int32_t {
    UNKNOWN = 0,
    WEBSOCKET_CONNECTED,
    WEBSOCKET_RECONNECTED,
    WEBSOCKET_FAILED_PINGS,
    WEBSOCKET_FAILED_EXCEPTION,
    WEBSOCKET_TIMEOUT,
};

// "new", "connecting", "connected", "disconnected", "failed", "closed"; a value past them is a
// programming error (reported) and gives the empty text.
std::string toString(ConnectionState state);

// The enumerator's name; empty past the last value.
std::string_view enumName(SwitchTopologyReason reason);
std::string_view enumName(WebSocketEvent event);

} // namespace calls::transport
