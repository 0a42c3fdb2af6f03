#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "callsmanager/call_types.h"
#include "callsmanager/contact_id.h"
#include "callsmanager/host.h"
#include "callsmanager/types.h"
#include "platform/export.h"

namespace Calls {

using OperationCallback = std::function<void(OperationResult)>;

// The call side of the library: starts, answers, holds and ends calls of the messenger's users.
// Every operation but cancelOperation and waitEndAllCalls runs on the calls thread only and throws
// Utilities::CheckException elsewhere. An operation returns at once whether its request could be
// handed to the service; its callback then gets the service's answer, on the calls thread, at most
// once, and never when the immediate result is a failure.
class RUDIV_EXPORT ICallInitiator {
public:
    virtual ~ICallInitiator() = default;

    virtual OperationResult joinCallByLink(OvTypes::ContactId userId, const std::string& link, const CallParameters& parameters,
                                           OperationCallback callback) = 0;
    virtual OperationResult startChatCall(OvTypes::ContactId userId, OvTypes::ChatId chatId, const CallParameters& parameters,
                                          OperationCallback callback) = 0;
    virtual OperationResult callToUser(OvTypes::ContactId userId, OvTypes::ContactId peerId, const CallParameters& parameters,
                                       OperationCallback callback) = 0;
    virtual OperationResult showCallFailed(OvTypes::ContactId userId, OvTypes::Calls::CallFailedDescription description,
                                           OperationCallback callback) = 0;
    virtual OperationResult prepareIncomingCall(OvTypes::ContactId userId, std::string callId, OvTypes::ContactId callerId,
                                                std::optional<std::string> internalCallerParams, OperationCallback callback) = 0;
    virtual OperationResult acceptIncomingCall(OvTypes::ContactId userId, std::string callId, const CallParameters& parameters,
                                               OperationCallback callback) = 0;
    virtual OperationResult declineIncomingCall(OvTypes::ContactId userId, std::string callId, DeclineOption option,
                                                OperationCallback callback) = 0;
    virtual OperationResult holdOnCall(OvTypes::ContactId userId, std::string callId, OperationCallback callback) = 0;
    virtual OperationResult resumeCall(OvTypes::ContactId userId, std::string callId, OperationCallback callback) = 0;
    // Any thread. A negative id throws gsl::narrowing_error.
    virtual void cancelOperation(long operationId) = 0;
    virtual OperationResult setupCallMetadata(std::string callId, const CallMetadata& metadata, OperationCallback callback) = 0;
    virtual OperationResult endCall(StreamId streamId, OperationCallback callback) = 0;
    virtual OperationResult endCall(std::string callId, OperationCallback callback) = 0;
    // Ends every call of the user (of every user for an id of 0 or less).
    virtual OperationResult endAllCalls(OvTypes::ContactId userId, OperationCallback callback) = 0;
    // Blocks until the user has no call left or the time-out has passed. Never on the calls thread.
    virtual void waitEndAllCalls(OvTypes::ContactId userId, std::chrono::milliseconds timeout) = 0;
    virtual std::optional<StreamCreds> getStreamCreds(std::string callId) const = 0;
};

// Logs the messenger's users in and out of the calls service and pushes its configuration. Any
// thread; the callbacks run on the RPC library's thread.
class RUDIV_EXPORT IAuthorizer {
public:
    virtual ~IAuthorizer() = default;
    // Remembered and sent again whenever the service link comes back; the callback runs after every
    // answer. An empty callback throws Utilities::CheckException.
    virtual void login(OvTypes::ContactId userId, std::string token, std::function<void(AuthorizationResult)> callback) = 0;
    virtual void logout(OvTypes::ContactId userId, std::function<void(AuthorizationResult)> callback) = 0;
    // Registers the provider that answers the service's data requests for the user.
    virtual void initUser(OvTypes::ContactId userId, std::shared_ptr<ICallsDataProvider> provider) = 0;
    virtual void deinitUser(OvTypes::ContactId userId) = 0;
    // Sent only while the service link is up; otherwise dropped with its callback.
    virtual void pushConfig(std::string config, std::function<void(ConfigResult)> callback) = 0;
};

} // namespace Calls
