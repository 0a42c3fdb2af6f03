#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "core/types/call_auth.h"
#include "sdk/contracts/call_auth_provider.h"

namespace SDK::Adapters {

// Carries the calls core's authorisation requests from any thread to the host's contract, which
// lives on the main thread. Loads, refreshes and session stores are queued to the adapter's thread
// in the order they come; the two queries go to the contract on the calling thread.
class AuthAdapter : public QObject {
    Q_OBJECT

public:
    // The last owner's release hands the adapter to its thread's event loop for deletion.
    static std::shared_ptr<AuthAdapter> create(std::shared_ptr<SDK::CallAuthProvider> provider);

    explicit AuthAdapter(std::shared_ptr<SDK::CallAuthProvider> provider);
    ~AuthAdapter() override;

    // Without a contract the callback runs at once, on the calling thread, with an error.
    void loadAuthConfig(SDK::CallAuthConfigCallback callback);
    void refreshAuthConfig(SDK::CallAuthConfigCallback callback);
    void storeAuthSession(const calls::AuthSession& session);
    bool hasSameAuthCredentials(const std::shared_ptr<AuthAdapter>& other) const;
    bool isAnonym() const;

Q_SIGNALS:
    void gotCallTokenGenericError(QString msg);
    void gotCallTokenEmptyError();

private:
    const std::shared_ptr<SDK::CallAuthProvider> m_provider;
};

} // namespace SDK::Adapters
