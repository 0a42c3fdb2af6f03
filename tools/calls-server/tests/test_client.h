#pragma once

#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small client of the calls server for its tests: one-shot HTTP(S) exchanges and a signaling
// WebSocket whose messages are collected on a thread of its own.
namespace rudiv::callsserver::test {

constexpr std::chrono::seconds kWaitLimit{10};

struct HttpResult {
    int status = 0;
    std::string reason;
    std::string body;

    boost::json::object object() const;
};

// Over TLS when caPem is not empty (the server must present a certificate for 127.0.0.1 from that
// CA, over TLS 1.2 exactly), else plain. Throws on transport failures and after kWaitLimit.
HttpResult httpExchange(std::uint16_t port, const std::string& caPem, std::string_view method, std::string_view target,
                        std::string_view body = {}, std::string_view contentType = "application/x-www-form-urlencoded");

// Writes the bytes to a fresh TCP connection and reads until the server closes it; what was read.
// Throws after kWaitLimit.
std::string rawExchange(std::uint16_t port, std::string_view bytes);

class SignalingClient {
public:
    using Predicate = std::function<bool(const boost::json::object&)>;

    // Connects over TLS 1.2 and upgrades to a WebSocket on the target; throws when that fails.
    // With answerPings the client answers every text "ping" with "pong", as the calls clients do.
    SignalingClient(std::uint16_t port, const std::string& caPem, const std::string& target, bool answerPings = true);
    ~SignalingClient();
    SignalingClient(const SignalingClient&) = delete;
    SignalingClient& operator=(const SignalingClient&) = delete;

    void send(std::string text);
    // Takes the first unread JSON message that the predicate accepts; empty after the bound.
    std::optional<boost::json::object> next(const Predicate& predicate, std::chrono::milliseconds bound = kWaitLimit);
    // Takes the first unread notification, response or error of that wire name.
    std::optional<boost::json::object> nextNamed(std::string_view key, std::string_view name,
                                                 std::chrono::milliseconds bound = kWaitLimit);
    // Waits until the server has answered count pings; false after the bound.
    bool waitForPings(int count, std::chrono::milliseconds bound = kWaitLimit);
    // Waits until the connection has ended; false after the bound.
    bool waitClosed(std::chrono::milliseconds bound = kWaitLimit);
    // Every text received so far, pings included, in order.
    std::vector<std::string> received() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace rudiv::callsserver::test
