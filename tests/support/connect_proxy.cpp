#include "test_support/connect_proxy.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <array>
#include <istream>
#include <mutex>
#include <sstream>
#include <thread>

namespace rudiv::test_support {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct ConnectProxy::State {
    explicit State(Behaviour mode)
        : behaviour(mode)
        , acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
        , port(acceptor.local_endpoint().port())
    {
    }

    void acceptLoop()
    {
        while (true) {
            auto client = std::make_shared<tcp::socket>(io);
            boost::system::error_code error;
            acceptor.accept(*client, error);
            if (error) {
                return; // closed by the destructor
            }
            const std::lock_guard lock(mutex);
            sockets.push_back(client);
            workers.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(const std::shared_ptr<tcp::socket>& client)
    {
        boost::system::error_code error;
        asio::streambuf buffer;
        asio::read_until(*client, buffer, "\r\n\r\n", error);
        if (error) {
            return;
        }
        std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
        head.resize(head.find("\r\n\r\n") + 4);
        buffer.consume(head.size());
        {
            const std::lock_guard lock(mutex);
            heads.push_back(head);
        }
        if (behaviour == Behaviour::Hangup) {
            client->close(error);
            return;
        }
        if (behaviour == Behaviour::Refuse) {
            asio::write(*client, asio::buffer(std::string_view("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")), error);
            client->close(error);
            return;
        }
        // "CONNECT host:port HTTP/1.1"
        std::istringstream line(head.substr(0, head.find("\r\n")));
        std::string method;
        std::string target;
        line >> method >> target;
        const auto colon = target.rfind(':');
        auto upstream = std::make_shared<tcp::socket>(io);
        tcp::resolver resolver(io);
        const auto endpoints = resolver.resolve(target.substr(0, colon), target.substr(colon + 1), error);
        if (method != "CONNECT" || colon == std::string::npos || error || (asio::connect(*upstream, endpoints, error), error)) {
            asio::write(*client, asio::buffer(std::string_view("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")), error);
            client->close(error);
            return;
        }
        {
            const std::lock_guard lock(mutex);
            sockets.push_back(upstream);
        }
        asio::write(*client, asio::buffer(std::string_view("HTTP/1.1 200 Connection established\r\n\r\n")), error);
        if (buffer.size() > 0) {
            asio::write(*upstream, buffer.data(), error);
        }
        std::thread back([client, upstream] { pump(*upstream, *client); });
        pump(*client, *upstream);
        back.join();
    }

    // Copies until either side ends, then ends both.
    static void pump(tcp::socket& from, tcp::socket& to)
    {
        std::array<char, 16 * 1024> chunk{};
        boost::system::error_code error;
        while (true) {
            const auto read = from.read_some(asio::buffer(chunk), error);
            if (error) {
                break;
            }
            asio::write(to, asio::buffer(chunk.data(), read), error);
            if (error) {
                break;
            }
        }
        to.shutdown(tcp::socket::shutdown_both, error);
        from.shutdown(tcp::socket::shutdown_both, error);
    }

    Behaviour behaviour;
    asio::io_context io;
    tcp::acceptor acceptor;
    std::uint16_t port;
    mutable std::mutex mutex;
    std::vector<std::string> heads;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    std::vector<std::thread> workers;
    std::thread acceptThread;
};

ConnectProxy::ConnectProxy(Behaviour behaviour)
    : m_state(std::make_unique<State>(behaviour))
{
    m_state->acceptThread = std::thread([state = m_state.get()] { state->acceptLoop(); });
}

ConnectProxy::~ConnectProxy()
{
    boost::system::error_code error;
    // Unblocks the accepting thread; the workers end once their sockets are shut down.
    ::shutdown(m_state->acceptor.native_handle(), SHUT_RDWR);
    m_state->acceptThread.join();
    m_state->acceptor.close(error);
    std::vector<std::thread> workers;
    {
        const std::lock_guard lock(m_state->mutex);
        for (const auto& socket : m_state->sockets) {
            socket->shutdown(tcp::socket::shutdown_both, error);
        }
        workers.swap(m_state->workers);
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

std::uint16_t ConnectProxy::port() const { return m_state->port; }

std::vector<std::string> ConnectProxy::requests() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->heads;
}

} // namespace rudiv::test_support
