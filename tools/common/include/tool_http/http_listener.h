#pragma once

#include "tool_http/connection_limits.h"
#include "tool_http/http_types.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace boost::asio::ssl {
class context;
}

namespace rudiv::toolhttp {

// Serves one HTTP request per connection, over TLS or (without a TLS context) plain.
class HttpListener {
public:
    using Handler = std::function<HttpReply(const HttpRequestData&)>;

    HttpListener(boost::asio::any_io_executor executor, const boost::asio::ip::tcp::endpoint& endpoint,
                 boost::asio::ssl::context* tls, Handler handler, ConnectionLimits limits);
    ~HttpListener();

    std::uint16_t port() const;
    void start();

    struct Shared;

private:
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::ssl::context* m_tls;
    std::shared_ptr<Shared> m_shared;
};

} // namespace rudiv::toolhttp
