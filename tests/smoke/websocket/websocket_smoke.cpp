// TLS WebSocket echo over loopback with Beast, server and client on one io_context.
#include "test_support/pki.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rudiv::smoke {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using test_support::CertificateAuthority;
using test_support::Identity;
using tcp = asio::ip::tcp;
// Asio's own TLS stream under the WebSocket: beast::ssl_stream<beast::tcp_stream> works the same
// but doubles the compile time of this file, and the WebSocket layer has its own timeouts.
using Stream = websocket::stream<ssl::stream<tcp::socket>>;

// Bounds the whole exchange: a stuck handshake or read ends the run instead of hanging the test.
constexpr auto kRunLimit = std::chrono::seconds(10);

struct Message {
    std::string payload;
    bool binary = false;
    bool operator==(const Message&) const = default;
};

struct Outcome {
    std::optional<beast::error_code> clientError; // empty while the client has not finished
    std::optional<beast::error_code> serverError;
    std::vector<Message> echoed;
    bool serverAcceptedUpgrade = false;
};

asio::awaitable<void> serve(tcp::acceptor& acceptor, ssl::context& tls, Outcome& outcome)
{
    Stream ws(co_await acceptor.async_accept(asio::use_awaitable), tls);
    co_await ws.next_layer().async_handshake(ssl::stream_base::server, asio::use_awaitable);
    co_await ws.async_accept(asio::use_awaitable);
    outcome.serverAcceptedUpgrade = true;
    try {
        for (;;) {
            beast::flat_buffer buffer;
            co_await ws.async_read(buffer, asio::use_awaitable);
            ws.binary(ws.got_binary());
            co_await ws.async_write(buffer.data(), asio::use_awaitable);
        }
    } catch (const beast::system_error& e) {
        if (e.code() != websocket::error::closed)
            throw;
    }
}

asio::awaitable<void> talk(ssl::context& tls, tcp::endpoint server, std::string hostName, const std::vector<Message>& messages,
                           Outcome& outcome)
{
    Stream ws(co_await asio::this_coro::executor, tls);
    co_await beast::get_lowest_layer(ws).async_connect(server, asio::use_awaitable);
    // SNI, and the name the server certificate must carry.
    if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), hostName.c_str()))
        throw beast::system_error(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    ws.next_layer().set_verify_callback(ssl::host_name_verification(hostName));
    co_await ws.next_layer().async_handshake(ssl::stream_base::client, asio::use_awaitable);
    co_await ws.async_handshake(hostName + ":" + std::to_string(server.port()), "/echo", asio::use_awaitable);
    for (const Message& message : messages) {
        ws.binary(message.binary);
        co_await ws.async_write(asio::buffer(message.payload), asio::use_awaitable);
        beast::flat_buffer buffer;
        co_await ws.async_read(buffer, asio::use_awaitable);
        outcome.echoed.push_back({beast::buffers_to_string(buffer.data()), ws.got_binary()});
    }
    co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
}

// Completion of a coroutine: fills the slot with success or the error it ended on.
auto recordEnd(std::optional<beast::error_code>& slot)
{
    return [&slot](std::exception_ptr failure) {
        slot = beast::error_code{};
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const beast::system_error& e) {
            slot = e.code();
        } catch (...) {
            slot = asio::error::fault;
        }
    };
}

class TlsWebSocketEcho : public ::testing::Test {
protected:
    TlsWebSocketEcho()
    {
        const Identity server = m_ca.issue({.commonName = "localhost", .dnsNames = {"localhost"}, .ipAddresses = {"127.0.0.1"}});
        m_serverTls.use_certificate_chain(asio::buffer(server.certificate));
        m_serverTls.use_private_key(asio::buffer(server.privateKey), ssl::context::pem);
    }

    // Runs one server connection and one client conversation to the end, or until kRunLimit.
    Outcome exchange(const std::string& trustedRoots, const std::string& hostName, const std::vector<Message>& messages)
    {
        // Declared first so that it goes last: whatever a timed-out run left queued (coroutine
        // frames owning the streams) is destroyed by it, never resumed.
        asio::io_context io;
        tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});

        ssl::context clientTls(ssl::context::tls_client);
        clientTls.add_certificate_authority(asio::buffer(trustedRoots));
        clientTls.set_verify_mode(ssl::verify_peer);

        Outcome outcome;
        asio::co_spawn(io, serve(acceptor, m_serverTls, outcome), recordEnd(outcome.serverError));
        asio::co_spawn(io, talk(clientTls, acceptor.local_endpoint(), hostName, messages, outcome),
                       recordEnd(outcome.clientError));
        io.run_for(kRunLimit);
        return outcome;
    }

    CertificateAuthority m_ca{"Smoke WebSocket"};
    ssl::context m_serverTls{ssl::context::tls_server};
};

TEST_F(TlsWebSocketEcho, EchoesTextAndBinaryMessages)
{
    const std::vector<Message> messages{
        {"hello", false},
        {std::string("\0\x01\xff binary\0", 10), true},
        {std::string(), false},
        // Several TLS records and a payload length in the 64-bit form.
        {std::string(1 << 20, 'x'), true},
    };

    const Outcome outcome = exchange(m_ca.rootPem(), "localhost", messages);

    ASSERT_TRUE(outcome.clientError.has_value()) << "client did not finish";
    ASSERT_TRUE(outcome.serverError.has_value()) << "server did not finish";
    EXPECT_FALSE(*outcome.clientError) << outcome.clientError->message();
    EXPECT_FALSE(*outcome.serverError) << outcome.serverError->message();
    EXPECT_EQ(outcome.echoed, messages);
}

struct Refusal {
    const char* name;
    bool trustServersCa;
    const char* hostName;
};

// Case names in test listings (and so in ctest's names) instead of raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class TlsWebSocketRefusal : public TlsWebSocketEcho, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TlsWebSocketRefusal, ClientRejectsTheServerBeforeTheUpgrade)
{
    const CertificateAuthority otherCa("Smoke unrelated");
    const std::string roots = GetParam().trustServersCa ? m_ca.rootPem() : otherCa.rootPem();

    const Outcome outcome = exchange(roots, GetParam().hostName, {{"hello", false}});

    ASSERT_TRUE(outcome.clientError.has_value()) << "client did not finish";
    ASSERT_TRUE(outcome.serverError.has_value()) << "server did not finish";
    EXPECT_EQ(outcome.clientError->category(), asio::error::get_ssl_category()) << outcome.clientError->message();
    EXPECT_TRUE(*outcome.serverError);
    EXPECT_FALSE(outcome.serverAcceptedUpgrade);
    EXPECT_TRUE(outcome.echoed.empty());
}

INSTANTIATE_TEST_SUITE_P(Handshake, TlsWebSocketRefusal,
                         ::testing::Values(Refusal{"ServerFromAnUntrustedCa", false, "localhost"},
                                           Refusal{"ServerNamedForAnotherHost", true, "other.example"}));

} // namespace
} // namespace rudiv::smoke
