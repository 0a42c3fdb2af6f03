#pragma once

// An HTTP proxy that only tunnels (CONNECT), on 127.0.0.1 with a port of its own, for tests of
// clients that reach their server through a proxy.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rudiv::test_support {

class ConnectProxy {
public:
    enum class Behaviour {
        Tunnel, // "200 Connection established", then bytes both ways to the requested host and port
        Refuse, // "403 Forbidden" and the connection is closed
        Hangup, // the connection is closed without an answer
    };

    explicit ConnectProxy(Behaviour behaviour = Behaviour::Tunnel);
    ~ConnectProxy();

    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::uint16_t port() const;

    // The request heads received so far (start line and fields, as sent), in arrival order.
    std::vector<std::string> requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace rudiv::test_support
