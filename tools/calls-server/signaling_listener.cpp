#include "signaling_listener.h"

#include "tool_http/accept_loop.h"

#include "signaling_hub.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <spdlog/spdlog.h>

#include <deque>

namespace rudiv::callsserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct SignalingListener::Shared {
    SignalingHub* hub;
    ConnectionLimits limits;
    std::size_t active = 0;
};

namespace {

class SignalingConnection final : public SignalingLink, public std::enable_shared_from_this<SignalingConnection> {
public:
    SignalingConnection(tcp::socket socket, ssl::context& tls, std::shared_ptr<SignalingListener::Shared> shared)
        : m_ws(std::move(socket), tls)
        , m_deadline(m_ws.get_executor())
        , m_pingClock(m_ws.get_executor())
        , m_shared(std::move(shared))
    {
        ++m_shared->active;
    }

    ~SignalingConnection() override
    {
        // Also reached when the server stops with the connection open.
        leaveHub();
        --m_shared->active;
    }

    asio::any_io_executor executor() { return m_ws.get_executor(); }

    asio::awaitable<void> run()
    {
        const ConnectionLimits& limits = m_shared->limits;
        armDeadline(limits.handshakeTimeout);
        co_await m_ws.next_layer().async_handshake(ssl::stream_base::server, asio::use_awaitable);

        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.headerLimit));
        co_await http::async_read(m_ws.next_layer(), buffer, parser, asio::use_awaitable);
        if (!websocket::is_upgrade(parser.get()))
            co_return;
        m_ws.set_option(websocket::stream_base::timeout{limits.handshakeTimeout, limits.idleTimeout, false});
        m_ws.read_message_max(limits.messageLimit);
        co_await m_ws.async_accept(parser.get(), asio::use_awaitable);
        m_deadline.cancel();

        m_open = true;
        m_id = m_shared->hub->attach(*this, parser.get().target());
        if (m_id != 0)
            schedulePing();
        try {
            for (;;) {
                beast::flat_buffer message;
                co_await m_ws.async_read(message, asio::use_awaitable);
                m_shared->hub->onMessage(m_id, beast::buffers_to_string(message.data()));
            }
        } catch (const boost::system::system_error& e) {
            spdlog::debug("SignalingConnection::run(): connection ended: {}", e.code().message());
        }
        m_open = false;
        leaveHub();
        m_pingClock.cancel();
    }

    void send(std::string text) override
    {
        if (!m_open || m_closeRequested)
            return;
        m_queuedBytes += text.size();
        if (m_queuedBytes > m_shared->limits.outboxLimit) {
            spdlog::warn("SignalingConnection::send(): the client does not read; its connection is cut");
            drop();
            return;
        }
        m_outbox.push_back(std::move(text));
        if (!m_writing)
            writeNext();
    }

    void close() override
    {
        m_closeRequested = true;
        if (m_open && !m_writing)
            startClose();
    }

    void drop() override
    {
        m_open = false;
        boost::system::error_code ignored;
        beast::get_lowest_layer(m_ws).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_ws).close(ignored);
    }

private:
    void leaveHub()
    {
        if (m_id != 0)
            m_shared->hub->detach(std::exchange(m_id, 0));
    }

    void armDeadline(std::chrono::milliseconds limit)
    {
        m_deadline.expires_after(limit);
        m_deadline.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            if (const auto self = weak.lock(); self && !error)
                self->drop();
        });
    }

    void schedulePing()
    {
        m_pingClock.expires_after(m_shared->limits.pingInterval);
        m_pingClock.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            const auto self = weak.lock();
            if (!self || error || !self->m_open)
                return;
            self->send("ping");
            self->schedulePing();
        });
    }

    void writeNext()
    {
        if (m_outbox.empty() || !m_open) {
            m_writing = false;
            if (m_closeRequested && m_open)
                startClose();
            return;
        }
        m_writing = true;
        m_ws.text(true);
        m_ws.async_write(asio::buffer(m_outbox.front()),
                         [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                             self->m_queuedBytes -= self->m_outbox.front().size();
                             self->m_outbox.pop_front();
                             if (error) {
                                 self->m_writing = false;
                                 return;
                             }
                             self->writeNext();
                         });
    }

    void startClose()
    {
        if (m_closing)
            return;
        m_closing = true;
        m_ws.async_close(websocket::close_code::normal, [self = shared_from_this()](boost::system::error_code) {});
    }

    websocket::stream<ssl::stream<tcp::socket>> m_ws;
    asio::steady_timer m_deadline;
    asio::steady_timer m_pingClock;
    std::shared_ptr<SignalingListener::Shared> m_shared;
    SignalingHub::LinkId m_id = 0;
    std::deque<std::string> m_outbox;
    std::size_t m_queuedBytes = 0;
    bool m_open = false;
    bool m_writing = false;
    bool m_closeRequested = false;
    bool m_closing = false;
};

} // namespace

SignalingListener::SignalingListener(asio::any_io_executor executor, const tcp::endpoint& endpoint, ssl::context& tls,
                                     SignalingHub& hub, ConnectionLimits limits)
    : m_acceptor(executor, endpoint)
    , m_tls(tls)
    , m_shared(std::make_shared<Shared>(Shared{&hub, limits}))
{
}

SignalingListener::~SignalingListener() = default;

std::uint16_t SignalingListener::port() const { return m_acceptor.local_endpoint().port(); }

void SignalingListener::start()
{
    auto serve = [&tls = m_tls, shared = m_shared](tcp::socket socket) {
        auto connection = std::make_shared<SignalingConnection>(std::move(socket), tls, shared);
        const auto executor = connection->executor();
        asio::co_spawn(executor, connection->run(), [connection](std::exception_ptr failure) {
            if (!failure)
                return;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                spdlog::debug("SignalingListener::start(): connection ended before the upgrade: {}", e.what());
            }
        });
    };
    asio::co_spawn(
        m_acceptor.get_executor(),
        toolhttp::acceptConnections(m_acceptor, m_shared->active, m_shared->limits.maxConnections, "SignalingListener", serve),
        asio::detached);
}

} // namespace rudiv::callsserver
