#pragma once

#include <chrono>
#include <cstddef>

namespace rudiv::toolhttp {

// Every connection is bounded in size and time, so that a stuck or hostile client costs little.
struct ConnectionLimits {
    // TLS handshake, HTTP request or WebSocket upgrade.
    std::chrono::milliseconds handshakeTimeout{10000};
    // A whole HTTP exchange, from the accept to the answer written.
    std::chrono::milliseconds exchangeTimeout{30000};
    std::size_t headerLimit = 16 * 1024;
    std::size_t bodyLimit = 8 * 1024 * 1024;
    // Open connections per listener; more are closed at once.
    std::size_t maxConnections = 256;
    // Signaling: the largest message read, the silence after which a connection is closed, the
    // period of the "ping" that keeps clients inside their own idle limit (11 s), and the most that
    // may wait to be written to one slow client.
    std::size_t messageLimit = 1024 * 1024;
    std::chrono::milliseconds idleTimeout{30000};
    std::chrono::milliseconds pingInterval{4000};
    std::size_t outboxLimit = 8 * 1024 * 1024;
};

} // namespace rudiv::toolhttp
