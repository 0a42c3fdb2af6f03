#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/types/call_auth.h"

namespace SDK::Adapters {
class AuthAdapter;
}

namespace calls {

// The calls core's source of call authorisation over one authorisation adapter: keeps the last
// configuration and merges concurrent demands into at most one request to the host's contract.
// Owned through std::shared_ptr (std::make_shared): results of the contract reach it through a
// weak reference, so a manager dropped while it waits is simply gone and its waiters get
// boost::broken_promise.
class CallAuthManagerImpl final : public CallAuthManager, public std::enable_shared_from_this<CallAuthManagerImpl> {
public:
    explicit CallAuthManagerImpl(std::shared_ptr<SDK::Adapters::AuthAdapter> authAdapter);
    ~CallAuthManagerImpl() override;

    boost::shared_future<CallAuthConfig> loadAuthConfig() override;
    boost::shared_future<CallAuthConfig> refreshAuthConfig() override;
    void storeAuthSession(const AuthSession& session) override;
    bool hasSameAuthCredentials(const std::shared_ptr<CallAuthManager>& other) const override;
    bool isAnonym() const override;

    void authConfigReady(CallAuthConfig config);
    void authConfigFailed(AuthError error);

private:
    using Pending = std::pair<boost::promise<CallAuthConfig>, boost::shared_future<CallAuthConfig>>;

    enum class Request { Load, Refresh };
    // Called with the lock released: a contract that is gone answers during the call, and the
    // result handlers take the lock themselves.
    void requestFromAdapter(Request request);

    const std::shared_ptr<SDK::Adapters::AuthAdapter> m_authAdapter;
    std::mutex m_mutex;
    std::optional<Pending> m_pending;
    std::optional<CallAuthConfig> m_cache;
};

} // namespace calls
