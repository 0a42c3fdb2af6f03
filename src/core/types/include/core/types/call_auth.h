#pragma once

#include <boost/thread/future.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Call authorisation as the calls core sees it. The core asks one manager per account or call for
// the configuration of its REST exchanges; the SDK implements the manager over the host's contract.
namespace calls {

// A REST session the calls servers started, kept so that later requests can resume it.
struct AuthSession {
    std::string sessionKey;
    std::int64_t userId = 0;
};

// What the calls core needs to authorise its REST exchanges.
struct CallAuthConfig {
    std::string authToken;
    std::string applicationKey;
    std::string host;
    std::optional<AuthSession> session;
};

// Why no configuration could be had.
struct AuthError {
    std::string message;
};

class CallAuthManager {
public:
    virtual ~CallAuthManager() = default;

    // Ready at once from the cached configuration, else the future of the one request under way.
    virtual boost::shared_future<CallAuthConfig> loadAuthConfig() = 0;
    // Drops the cached configuration: the last one was refused.
    virtual boost::shared_future<CallAuthConfig> refreshAuthConfig() = 0;
    virtual void storeAuthSession(const AuthSession& session) = 0;
    virtual bool hasSameAuthCredentials(const std::shared_ptr<CallAuthManager>& other) const = 0;
    virtual bool isAnonym() const = 0;
};

} // namespace calls
