#pragma once

#include <memory>

#include "sdk/contracts/call_auth_provider.h"
#include "sdk/contracts/fast_call_hanguper.h"
#include "sdk/contracts/join_connection_info.h"

namespace SDK {

// What the calls SDK needs of its host for each call connection. The host makes one factory and
// hands it to the SDK with every call operation.
class ContractsFactory {
public:
    virtual ~ContractsFactory();

    virtual std::shared_ptr<JoinConnectionInfoResolver> createJoinConnectionInfoResolver(JoinConnectionResolvedCallback resolved,
                                                                                         JoinConnectionErrorCallback error) = 0;
    virtual std::shared_ptr<CallAuthProvider> createCallAuthProvider() = 0;
    // Empty when the host cannot hang up calls itself; the SDK then uses the calls servers.
    virtual std::unique_ptr<FastCallHanguper> createFastCallHanguper() = 0;
};

} // namespace SDK
