#include "sdk/adaptor/auth_adapter.h"

#include <QMetaObject>

#include <utility>

#include "foundation/assert.h"

namespace SDK::Adapters {

std::shared_ptr<AuthAdapter> AuthAdapter::create(std::shared_ptr<SDK::CallAuthProvider> provider)
{
    auto* adapter = new AuthAdapter(std::move(provider));
    try {
        return std::shared_ptr<AuthAdapter>(adapter, [](AuthAdapter* object) { object->deleteLater(); });
    } catch (...) {
        adapter->deleteLater();
        throw;
    }
}

AuthAdapter::AuthAdapter(std::shared_ptr<SDK::CallAuthProvider> provider)
    : QObject(nullptr)
    , m_provider(std::move(provider))
{
}

AuthAdapter::~AuthAdapter() = default;

void AuthAdapter::loadAuthConfig(SDK::CallAuthConfigCallback callback)
{
    if (!m_provider) {
        callback(calls::AuthError{"AuthAdapter:provider lost"});
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, callback = std::move(callback)]() mutable { m_provider->loadAuthConfig(std::move(callback)); },
        Qt::QueuedConnection);
}

void AuthAdapter::refreshAuthConfig(SDK::CallAuthConfigCallback callback)
{
    if (!m_provider) {
        callback(calls::AuthError{"Auth contract lost"});
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, callback = std::move(callback)]() mutable { m_provider->refreshAuthConfig(std::move(callback)); },
        Qt::QueuedConnection);
}

void AuthAdapter::storeAuthSession(const calls::AuthSession& session)
{
    if (!m_provider) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, session] { m_provider->storeAuthSession(session); }, Qt::QueuedConnection);
}

bool AuthAdapter::hasSameAuthCredentials(const std::shared_ptr<AuthAdapter>& other) const
{
    if (!other || !m_provider || !other->m_provider) {
        return false;
    }
    return m_provider->hasSameAuthCredentials(*other->m_provider);
}

bool AuthAdapter::isAnonym() const
{
    CALLS_ASSERT(m_provider);
    return m_provider && m_provider->isAnonym();
}

} // namespace SDK::Adapters
