#pragma once

// The liveness tokens of a peer connection's time-outs. A scheduled time-out task holds its token
// weakly and does nothing once the token is gone, so dropping the token cancels the task.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace calls::transport {

class ConnectionTimeoutToken : public std::enable_shared_from_this<ConnectionTimeoutToken> {
public:
    explicit ConnectionTimeoutToken(std::chrono::milliseconds timeout)
        : m_start(std::chrono::steady_clock::now())
        , m_deadline(m_start + timeout)
    {
    }
    ConnectionTimeoutToken(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point deadline)
        : m_start(start)
        , m_deadline(deadline)
    {
    }

    std::chrono::steady_clock::time_point start() const { return m_start; }
    std::chrono::steady_clock::time_point deadline() const { return m_deadline; }

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_deadline;
};

class ICEConnectionTimeoutToken : public std::enable_shared_from_this<ICEConnectionTimeoutToken> {};

// Whole milliseconds to the deadline; 0 once less than one is left.
std::int64_t timeoutRemainingMs(const ConnectionTimeoutToken& token);
// Whole milliseconds since the token was armed.
std::int64_t timeoutElapsedMs(const ConnectionTimeoutToken& token);
// "1500ms", or "INF" without an armed time-out.
std::string formatTimeoutRemaining(const std::shared_ptr<ConnectionTimeoutToken>& token);

} // namespace calls::transport
