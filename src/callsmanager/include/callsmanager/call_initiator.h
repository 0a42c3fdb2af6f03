#pragma once

#include <chrono>
#include <functional>

#include "callsmanager/contact_id.h"
#include "callsmanager/types.h"
#include "platform/export.h"

namespace Calls {

// The call side of the library: starts, answers and ends calls of the messenger's users.
class RUDIV_EXPORT ICallInitiator {
public:
    virtual ~ICallInitiator() = default;
    // Ends every call of the user (of every user for an id of 0 or less). Calls thread only.
    virtual OperationResult endAllCalls(OvTypes::ContactId userId, std::function<void(OperationResult)> callback) = 0;
    // Blocks until the user has no call left or the time-out has passed. Never on the calls thread.
    virtual void waitEndAllCalls(OvTypes::ContactId userId, std::chrono::milliseconds timeout) = 0;
};

// Logs the messenger's users in and out of the calls service; its operations come with the login
// requests of the service link.
class RUDIV_EXPORT IAuthorizer {
public:
    virtual ~IAuthorizer() = default;
};

} // namespace Calls
