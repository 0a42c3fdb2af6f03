#include "sdk/adaptor/call_auth_manager_impl.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <utility>
#include <variant>

#include "foundation/assert.h"
#include "sdk/adaptor/auth_adapter.h"

namespace calls {

CallAuthManagerImpl::CallAuthManagerImpl(std::shared_ptr<SDK::Adapters::AuthAdapter> authAdapter)
    : m_authAdapter(std::move(authAdapter))
{
    CALLS_ASSERT(m_authAdapter);
}

// A pending promise is abandoned here, which gives its waiters boost::broken_promise.
CallAuthManagerImpl::~CallAuthManagerImpl() = default;

boost::shared_future<CallAuthConfig> CallAuthManagerImpl::loadAuthConfig()
{
    boost::shared_future<CallAuthConfig> future;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending) {
            spdlog::debug("CallAuthManagerImpl::loadAuthConfig(), have promise, return shared_future ");
            return m_pending->second;
        }
        boost::promise<CallAuthConfig> promise;
        future = promise.get_future().share();
        if (m_cache) {
            spdlog::debug("CallAuthManagerImpl::loadAuthConfig(), have value, return it ");
            promise.set_value(*m_cache);
            return future;
        }
        if (!m_authAdapter) {
            spdlog::debug("CallAuthManagerImpl::loadAuthConfig(), no AuthAdapter, return error ");
            promise.set_exception(std::runtime_error("Absent authAdapter"));
            return future;
        }
        spdlog::debug("CallAuthManagerImpl::loadAuthConfig(), create new  promise & future");
        m_pending.emplace(std::move(promise), future);
    }
    requestFromAdapter(Request::Load);
    return future;
}

boost::shared_future<CallAuthConfig> CallAuthManagerImpl::refreshAuthConfig()
{
    boost::shared_future<CallAuthConfig> future;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending) {
            spdlog::debug("CallAuthManagerImpl::refreshAuthConfig(), have promise, return shared_future ");
            return m_pending->second;
        }
        boost::promise<CallAuthConfig> promise;
        future = promise.get_future().share();
        m_cache.reset();
        if (!m_authAdapter) {
            promise.set_exception(std::runtime_error("Absent authAdapter"));
            return future;
        }
        spdlog::debug("CallAuthManagerImpl::refreshAuthConfig(), create new  promise & future");
        m_pending.emplace(std::move(promise), future);
    }
    requestFromAdapter(Request::Refresh);
    return future;
}

void CallAuthManagerImpl::requestFromAdapter(Request request)
{
    // The callback does not own the manager: a manager dropped before the answer leaves it nothing
    // to do.
    SDK::CallAuthConfigCallback callback = [weak = weak_from_this()](std::variant<CallAuthConfig, AuthError> result) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (auto* config = std::get_if<CallAuthConfig>(&result)) {
            self->authConfigReady(std::move(*config));
        } else {
            self->authConfigFailed(std::get<AuthError>(std::move(result)));
        }
    };
    if (request == Request::Load) {
        m_authAdapter->loadAuthConfig(std::move(callback));
    } else {
        m_authAdapter->refreshAuthConfig(std::move(callback));
    }
}

void CallAuthManagerImpl::authConfigReady(CallAuthConfig config)
{
    std::optional<Pending> finished;
    {
        std::lock_guard lock(m_mutex);
        m_cache = config;
        finished = std::exchange(m_pending, std::nullopt);
    }
    // Outside the lock: a continuation run inline may ask this manager again.
    if (finished) {
        spdlog::debug("CallAuthManagerImpl::authConfigReady(), set_value, reset promise & future");
        finished->first.set_value(std::move(config));
    }
}

void CallAuthManagerImpl::authConfigFailed(AuthError error)
{
    std::optional<Pending> finished;
    {
        std::lock_guard lock(m_mutex);
        m_cache.reset();
        finished = std::exchange(m_pending, std::nullopt);
    }
    if (finished) {
        finished->first.set_exception(std::runtime_error(error.message));
    }
}

void CallAuthManagerImpl::storeAuthSession(const AuthSession& session)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cache) {
            m_cache->session = session;
        }
    }
    if (m_authAdapter) {
        m_authAdapter->storeAuthSession(session);
    }
}

bool CallAuthManagerImpl::hasSameAuthCredentials(const std::shared_ptr<CallAuthManager>& other) const
{
    const auto* impl = dynamic_cast<const CallAuthManagerImpl*>(other.get());
    if (!impl || !m_authAdapter || !impl->m_authAdapter) {
        return false;
    }
    return m_authAdapter->hasSameAuthCredentials(impl->m_authAdapter);
}

bool CallAuthManagerImpl::isAnonym() const { return m_authAdapter && m_authAdapter->isAnonym(); }

} // namespace calls
