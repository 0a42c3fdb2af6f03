// Calls that reach the messenger first: announced to the service, accepted or declined there.

#include <utility>

#include "calls/call_initiator.h"
#include "calls/call_initiator_log.h"
#include "link/logged_users.h"
#include "foundation/check_exception.h"

namespace Calls::Native {
namespace {

using Action = calls::sdk::IncomingCallAction;

constexpr OperationResult result(std::uint8_t code, StreamId streamId = -1) { return OperationResult{code, 0, streamId}; }

calls::sdk::ProcessIncomingCallArgs incomingArgs(OvTypes::ContactId user, std::string callId, Action action)
{
    calls::sdk::ProcessIncomingCallArgs args;
    args.callId = std::move(callId);
    args.action = action;
    args.userId = toSdkUserId(user);
    return args;
}

} // namespace

OperationResult CallInitiator::prepareIncomingCall(OvTypes::ContactId userId, std::string callId, OvTypes::ContactId callerId,
                                                   std::optional<std::string> internalCallerParams, OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::prepareIncomingCall callback is empty!");
    }
    if (!isServiceRunning()) {
        return result(OperationResult::ServiceNotRunning);
    }
    auto args = incomingArgs(userId, callId, Action::Prepare);
    args.callerId = toSdkUserId(callerId);
    if (internalCallerParams) {
        args.fastCallSetupInfo = calls::sdk::FastCallSetupInfo{callId, std::nullopt, std::move(*internalCallerParams)};
    }
    return sendIncomingCall(std::move(args), userId, callerId, std::move(callback), OperationResult::SendFailed);
}

OperationResult CallInitiator::acceptIncomingCall(OvTypes::ContactId userId, std::string callId, const CallParameters& parameters,
                                                  OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::acceptIncomingCall callback is empty!");
    }
    if (!isServiceRunning()) {
        return result(OperationResult::ServiceNotRunning);
    }
    auto args = incomingArgs(userId, std::move(callId), Action::Accept);
    args.microOn = parameters.micro;
    args.cameraOn = parameters.camera;
    if (parameters.callerId) {
        args.callerId = toSdkUserId(*parameters.callerId);
    }
    args.callerDescription = parameters.callDescription;
    if (parameters.fastCallSetupInfo) {
        args.fastCallSetupInfo = toSdk(*parameters.fastCallSetupInfo, std::nullopt);
    }
    return sendIncomingCall(std::move(args), userId, parameters.callerId.value_or(OvTypes::ContactId{0}), std::move(callback),
                            OperationResult::SendFailed);
}

OperationResult CallInitiator::declineIncomingCall(OvTypes::ContactId userId, std::string callId, DeclineOption option,
                                                   OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::declineIncomingCall callback is empty!");
    }
    if (!isServiceRunning()) {
        return result(OperationResult::ServiceNotRunning);
    }
    const Action action = option == DeclineOption::IndicateBusy ? Action::DeclineOne : Action::DeclineTwo;
    return sendIncomingCall(incomingArgs(userId, std::move(callId), action), userId, OvTypes::ContactId{0}, std::move(callback),
                            OperationResult::ServiceError);
}

OperationResult CallInitiator::sendIncomingCall(calls::sdk::ProcessIncomingCallArgs args, OvTypes::ContactId user,
                                                OvTypes::ContactId callerId, OperationCallback callback, ResultCode notTaken)
{
    auto answer = inCallsThreadCallback<calls::sdk::ProcessIncomingCallResponse>(
        [user, callerId, callId = args.callId, action = args.action, callback = std::move(callback)](
            const std::shared_ptr<CallInitiator>& self, const calls::sdk::ProcessIncomingCallResponse& response) {
            callback(self->onProcessIncomingCallResponse(response, user, callerId, callId, action));
        });
    const auto operation = m_grpcClient->processIncomingCall(std::move(args), std::move(answer));
    return result(operation != 0 ? ResultCode{OperationResult::Success} : notTaken);
}

OperationResult CallInitiator::onProcessIncomingCallResponse(const calls::sdk::ProcessIncomingCallResponse& response,
                                                             OvTypes::ContactId userId, OvTypes::ContactId callerId,
                                                             std::string callId, calls::sdk::IncomingCallAction action)
{
    checkCallsThread();
    if (response.apiError != calls::sdk::result::Success) {
        INITIATOR_LOG(Error, "onProcessIncomingCallResponse",
                      "ProcessIncomingCallResponse with api error: ({}), callId = '{}', action = ({})!", response.apiError,
                      callId, static_cast<int>(action));
        return result(OperationResult::ServiceError);
    }
    INITIATOR_LOG(Info, "onProcessIncomingCallResponse", "ProcessIncomingCallResponse received: callId = '{}', action = ({})",
                  callId, static_cast<int>(action));
    if (action != Action::Prepare && action != Action::Accept) {
        return result(OperationResult::Success);
    }
    if (const auto existing = getCallStreamContext(callId)) {
        INITIATOR_LOG(Warning, "onProcessIncomingCallResponse", "Already has stream (id: #{}) with allocated same call id: {}",
                      existing->streamId, callId);
        return action == Action::Accept ? result(OperationResult::Success, existing->streamId)
                                        : result(OperationResult::ServiceError);
    }
    auto ctx = createStreamContext(userId);
    ctx->callId = callId;
    ctx->callerId = callerId;
    INITIATOR_LOG(Info, "onProcessIncomingCallResponse", "[stream: #{}/{}] Call id changed to: {}", ctx->streamId,
                  ctx->callNotificationCount, ctx->callId);
    calls::sdk::CallStreamArgs args;
    args.callId = callId;
    INITIATOR_LOG(Info, "onProcessIncomingCallResponse", "[stream: #{}] Subscribe to stream via callId: '{}'", ctx->streamId,
                  callId);
    const StreamId streamId = ctx->streamId;
    subscribeToCallNotificationsStream(std::move(args), std::move(ctx));
    return result(OperationResult::Success, streamId);
}

} // namespace Calls::Native
