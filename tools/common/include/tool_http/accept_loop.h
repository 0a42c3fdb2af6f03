#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <string_view>

namespace rudiv::toolhttp {

// Hands every accepted connection to serve until the acceptor closes. Past the limit of open
// connections a new one is closed at once; active counts the open ones and is kept by serve.
template <class Serve>
boost::asio::awaitable<void> acceptConnections(boost::asio::ip::tcp::acceptor& acceptor, const std::size_t& active,
                                               std::size_t limit, std::string_view owner, Serve serve)
{
    namespace asio = boost::asio;
    for (;;) {
        boost::system::error_code error;
        asio::ip::tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (error)
            continue;
        if (active >= limit) {
            spdlog::warn("{}::acceptConnections(): {} connections open, a new one is closed", owner, active);
            socket.close(error);
            continue;
        }
        serve(std::move(socket));
    }
}

} // namespace rudiv::toolhttp
