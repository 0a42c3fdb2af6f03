#pragma once

#include "sdk/contracts/join_connection_info.h"

namespace SDK {

// Resolves join requests at once and locally: call links and the messenger's own joins go through
// unchanged; links of other kinds are not supported by the service. Main thread only.
class JoinConnectionInfoResolverImpl final : public JoinConnectionInfoResolver {
public:
    // Both callbacks must be set.
    JoinConnectionInfoResolverImpl(JoinConnectionResolvedCallback resolved, JoinConnectionErrorCallback error);

    void resolve(const JoinConnectionInfo& info) override;

private:
    JoinConnectionResolvedCallback m_resolved;
    JoinConnectionErrorCallback m_error;
};

} // namespace SDK
