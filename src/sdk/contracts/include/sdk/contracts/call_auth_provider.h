#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <variant>

#include "core/types/call_auth.h"
#include "core/types/participant_key.h"
#include "sdk/account/account_model_bases.h"

namespace SDK {

using CallAuthConfigCallback = std::function<void(std::variant<calls::CallAuthConfig, calls::AuthError>)>;

// Where the SDK gets the authorisation of the REST exchanges of one call. The host implements it;
// the SDK calls it on the main thread.
class CallAuthProvider : public QObject {
    Q_OBJECT

public:
    ~CallAuthProvider() override;

    // May be answered from the host's cache.
    virtual void loadAuthConfig(CallAuthConfigCallback callback) = 0;
    // Must not be answered from a cache: the last configuration did not work.
    virtual void refreshAuthConfig(CallAuthConfigCallback callback) = 0;
    // Hands a session the calls servers started back to the host for a later call.
    virtual void storeAuthSession(const calls::AuthSession& session) = 0;
    virtual bool hasSameAuthCredentials(const CallAuthProvider& other) const = 0;
    virtual bool isAnonym() const = 0;
    // The local user as the calls servers know it.
    virtual calls::ParticipantKeyCommon getSelfExternalId() const = 0;

Q_SIGNALS:
    void gotCallTokenGenericError(QString msg);
    void gotCallTokenEmptyError();

protected:
    using QObject::QObject;
};

} // namespace SDK
