#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <variant>

#include "sdk/contracts/sdk_error.h"

namespace SDK {

// Joining a call by its call link.
struct JoinCallLinkConnectionInfo {
    QString link;
};

// Joining a call that the messenger set up itself; the texts are the messenger's and travel as they are.
struct JoinCallFastConnectionInfo {
    QString conversationId;
    QString internalCallerParams;
    std::optional<QString> joinLink;
};

} // namespace SDK

namespace rurud_calls_sdk_types {

// Joining by a link of another service.
struct JoinCallExternalLinkConnectionInfo {
    QString link;
};

// Joining by a shortened call link.
struct JoinCallShortLinkConnectionInfo {
    QString link;
};

} // namespace rurud_calls_sdk_types

namespace SDK {

// How the SDK is asked to join a call.
using JoinConnectionInfo = std::variant<JoinCallLinkConnectionInfo, rurud_calls_sdk_types::JoinCallExternalLinkConnectionInfo,
                                        rurud_calls_sdk_types::JoinCallShortLinkConnectionInfo, JoinCallFastConnectionInfo>;
// What a join request comes down to once the host has resolved it.
using ResolvedJoinConnectionInfo = std::variant<JoinCallLinkConnectionInfo, JoinCallFastConnectionInfo>;

using JoinConnectionResolvedCallback = std::function<void(ResolvedJoinConnectionInfo)>;
using JoinConnectionErrorCallback = std::function<void(Error)>;

// Turns a join request into a form the SDK can connect with. The answer is one call of one of the
// two callbacks the resolver was created with.
class JoinConnectionInfoResolver {
public:
    virtual ~JoinConnectionInfoResolver();

    virtual void resolve(const JoinConnectionInfo& info) = 0;
};

} // namespace SDK
