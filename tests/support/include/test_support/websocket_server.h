#pragma once

// A TLS WebSocket server on 127.0.0.1 for tests of the calls core's WebSocket clients, scripted from
// the test: it echoes or stays silent, sends messages and closes on request, and reports what
// clients did (upgrade requests, messages, close codes) through waits with a bound.

#include "test_support/pki.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rudiv::test_support {

// A test authority with a server certificate for kCallsHostName and 127.0.0.1, written to a PEM
// file that clients trust through SSL_CERT_FILE while the object lives.
class TrustedTestServerIdentity {
public:
    static constexpr const char* kCallsHostName = "calls.test";

    TrustedTestServerIdentity();
    ~TrustedTestServerIdentity();
    TrustedTestServerIdentity(const TrustedTestServerIdentity&) = delete;
    TrustedTestServerIdentity& operator=(const TrustedTestServerIdentity&) = delete;

    const TestCertificate& authority() const { return m_authority; }
    const TestCertificate& server() const { return m_server; }
    SslContextPtr serverContext() const;
    // The same names, issued by an authority nobody trusts.
    SslContextPtr untrustedServerContext() const;

private:
    TestCertificate m_authority;
    TestCertificate m_server;
    TestCertificate m_strangerAuthority;
    TestCertificate m_strangerServer;
    std::string m_file;
    std::optional<std::string> m_previous;
};

class WebSocketTestServer {
public:
    enum class Behaviour {
        Echo,      // every text message is sent back
        Collect,   // messages are only recorded
        SilentTcp, // connections are accepted and never answered (no TLS)
        SilentTls, // TLS completes, the upgrade request is never answered
    };

    struct Upgrade {
        std::string target;
        // Header names as sent, in order.
        std::vector<std::pair<std::string, std::string>> headers;
    };

    // Listens on 127.0.0.1 at a free port with the given server context.
    explicit WebSocketTestServer(SslContextPtr context, Behaviour behaviour = Behaviour::Echo);
    ~WebSocketTestServer();
    WebSocketTestServer(const WebSocketTestServer&) = delete;
    WebSocketTestServer& operator=(const WebSocketTestServer&) = delete;

    std::uint16_t port() const;
    void setBehaviour(Behaviour behaviour);

    // Answers each received text (on the server's thread) with the texts it returns, in order.
    using Responder = std::function<std::vector<std::string>(const std::string&)>;
    void setResponder(Responder responder);

    // To every open connection.
    void send(const std::string& text);
    void close(std::uint16_t code);
    // Closes every connection without a closing handshake.
    void dropConnections();

    std::optional<std::string> waitForMessage(std::chrono::milliseconds bound = std::chrono::seconds(10));
    std::optional<Upgrade> waitForUpgrade(std::chrono::milliseconds bound = std::chrono::seconds(10));
    // The code of a close frame a client sent.
    std::optional<std::uint16_t> waitForClose(std::chrono::milliseconds bound = std::chrono::seconds(10));
    // TCP connections accepted so far.
    int acceptedCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace rudiv::test_support
