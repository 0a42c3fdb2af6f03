#pragma once

#include "tool_http/connection_limits.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

namespace boost::asio::ssl {
class context;
}

namespace rudiv::callsserver {

using toolhttp::ConnectionLimits;

class SignalingHub;

// Accepts signaling WebSockets over TLS and hands them to the hub. Each connection is pinged with
// a text "ping" and closed after a silence, a message over the limit or a client that stops reading.
class SignalingListener {
public:
    SignalingListener(boost::asio::any_io_executor executor, const boost::asio::ip::tcp::endpoint& endpoint,
                      boost::asio::ssl::context& tls, SignalingHub& hub, ConnectionLimits limits);
    ~SignalingListener();

    std::uint16_t port() const;
    void start();

    struct Shared;

private:
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::ssl::context& m_tls;
    std::shared_ptr<Shared> m_shared;
};

} // namespace rudiv::callsserver
