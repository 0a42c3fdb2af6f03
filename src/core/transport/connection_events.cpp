#include "core/transport/connection_events.h"

#include "foundation/assert.h"

#include <array>

namespace calls::transport {

namespace {

template <class E, std::size_t N>
std::string_view nameOf(E value, const std::array<std::string_view, N>& names)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view();
}

} // namespace

std::string toString(ConnectionState state)
{
    static constexpr std::array<std::string_view, 6> kTexts{"new", "connecting", "connected", "disconnected", "failed", "closed"};
    const auto text = nameOf(state, kTexts);
    if (text.empty()) {
        CALLS_UNREACHABLE();
    }
    return std::string(text);
}

std::string_view enumName(SwitchTopologyReason reason)
{
    static constexpr std::array<std::string_view, 4> kNames{"UNKNOWN", "NO_CONNECTION_TIMEOUT", "NO_DATA_TIMEOUT",
                                                            "CONNECTION_FAILED"};
    return nameOf(reason, kNames);
}

std::string_view enumName(WebSocketEvent event)
{
    static constexpr std::array<std::string_view, 6> kNames{"UNKNOWN",
                                                            "WEBSOCKET_CONNECTED",
                                                            "WEBSOCKET_RECONNECTED",
                                                            "WEBSOCKET_FAILED_PINGS",
                                                            "WEBSOCKET_FAILED_EXCEPTION",
                                                            "WEBSOCKET_TIMEOUT"};
    return nameOf(event, kNames);
}

} // namespace calls::transport
