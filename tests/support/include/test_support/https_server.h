#pragma once

// An HTTPS server on 127.0.0.1 for tests of REST clients: every request is handed to a handler
// written by the test, which answers it; requests are recorded in arrival order. One connection is
// served at a time per accepted socket, each on a thread of its own.

#include "test_support/pki.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rudiv::test_support {

struct HttpsRequest {
    std::string method;
    std::string target;
    // Field names as sent, in order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The server name indication the client sent; empty when none.
    std::string serverName;

    std::optional<std::string> header(const std::string& name) const;
};

struct HttpsAnswer {
    unsigned status = 200;
    std::string reason; // empty: the standard phrase
    std::string body;
    std::string contentType = "application/json";
    // The answer is written once this is ready (a test holds a slow answer back with it).
    std::optional<std::shared_future<void>> release;
    // Close the connection after the answer without a TLS close notification.
    bool truncate = false;
};

class HttpsTestServer {
public:
    using Handler = std::function<HttpsAnswer(const HttpsRequest&)>;

    enum class Behaviour {
        Answer,    // TLS, then one request and its answer per connection
        SilentTcp, // connections are accepted and never answered
    };

    // Listens on 127.0.0.1 at a free port with the given server context.
    HttpsTestServer(SslContextPtr context, Handler handler, Behaviour behaviour = Behaviour::Answer);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    std::uint16_t port() const;
    void setHandler(Handler handler);

    std::vector<HttpsRequest> requests() const;
    // Waits until `count` requests have arrived; false when the bound passed first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // TCP connections accepted so far.
    int acceptedCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace rudiv::test_support
