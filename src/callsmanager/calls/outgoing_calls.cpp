// Calls the messenger starts: to a user, by link, in a chat, and a failed call to show.

#include <fmt/format.h>

#include <utility>

#include "calls/call_initiator.h"
#include "calls/call_initiator_log.h"
#include "calls/failure_codes.h"
#include "calls/ids.h"
#include "link/logged_users.h"
#include "foundation/check_exception.h"

namespace Calls::Native {
namespace {

constexpr OperationResult result(std::uint8_t code, StreamId streamId = -1) { return OperationResult{code, 0, streamId}; }

template <class Args>
Args startArgs(OvTypes::ContactId user, const CallParameters& parameters)
{
    Args args;
    args.userId = toSdkUserId(user);
    args.microOn = parameters.micro;
    args.cameraOn = parameters.camera;
    args.preferredMicro = parameters.preferredMicro;
    args.preferredSpeaker = parameters.preferredSpeaker;
    args.preferredCamera = parameters.preferredCamera;
    args.callDescription = parameters.callDescription;
    return args;
}

} // namespace

calls::sdk::FastCallSetupInfo toSdk(const FastCallSetupInfo& info, std::optional<std::string> joinLink)
{
    calls::sdk::FastCallSetupInfo converted;
    converted.conversationId = info.conversationId;
    converted.joinLink = std::move(joinLink);
    converted.internalCallerParams = info.internalCallerParams;
    return converted;
}

template <class Send>
OperationResult CallInitiator::startCall(OvTypes::ContactId user, CallTarget target, const CallParameters& parameters,
                                         OperationCallback callback, const char* emptyCallbackText, Send send)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException(emptyCallbackText);
    }
    if (!isServiceRunning()) {
        return result(OperationResult::ServiceNotRunning);
    }
    auto answer = startCallAnswer(user, std::move(callback));
    try {
        onTryCall(user, target, parameters);
        const std::uint64_t operation = send(std::move(answer));
        return result(operation != 0 ? OperationResult::Success : OperationResult::SendFailed);
    } catch (...) {
        INITIATOR_LOG(Error, "startCall", "{}", Utilities::GetCurrentExceptionInfo());
        return result(OperationResult::SendFailed);
    }
}

calls::sdk::Callback<calls::sdk::StartCallResponse> CallInitiator::startCallAnswer(OvTypes::ContactId user,
                                                                                   OperationCallback callback)
{
    return inCallsThreadCallback<calls::sdk::StartCallResponse>(
        [user, callback = std::move(callback)](const std::shared_ptr<CallInitiator>& self,
                                               const calls::sdk::StartCallResponse& response) {
            callback(self->onStartCallResponse(response, user));
        });
}

void CallInitiator::onTryCall(OvTypes::ContactId user, CallTarget target, const CallParameters& parameters)
{
    m_callStateObservers->invokeObservers<&ICallStateObserver::onTryCall>(user, target, !parameters.camera);
}

OperationResult CallInitiator::callToUser(OvTypes::ContactId userId, OvTypes::ContactId peerId, const CallParameters& parameters,
                                          OperationCallback callback)
{
    return startCall(userId, peerId, parameters, std::move(callback), "CallInitiator::callToUser callback is empty!",
                     [&](calls::sdk::Callback<calls::sdk::StartCallResponse> answer) {
                         auto args = startArgs<calls::sdk::StartCallToPeerArgs>(userId, parameters);
                         if (parameters.fastCallSetupInfo) {
                             args.fastCallSetupInfo = toSdk(*parameters.fastCallSetupInfo, std::nullopt);
                         }
                         args.peerId = toSdkUserId(peerId);
                         return m_grpcClient->startCallToUser(std::move(args), std::move(answer));
                     });
}

OperationResult CallInitiator::joinCallByLink(OvTypes::ContactId userId, const std::string& link,
                                              const CallParameters& parameters, OperationCallback callback)
{
    return startCall(userId, parameters.chatId, parameters, std::move(callback),
                     "CallInitiator::joinCallByLink callback is empty!",
                     [&](calls::sdk::Callback<calls::sdk::StartCallResponse> answer) {
                         auto args = startArgs<calls::sdk::StartCallByLinkArgs>(userId, parameters);
                         if (parameters.fastCallSetupInfo) {
                             args.fastCallSetupInfo = toSdk(*parameters.fastCallSetupInfo, link);
                         }
                         args.link = link;
                         args.externalLink = parameters.externalLink;
                         args.chatCall = parameters.linkKind == CallLinkKind::Chat;
                         return m_grpcClient->startCallByLink(std::move(args), std::move(answer));
                     });
}

OperationResult CallInitiator::startChatCall(OvTypes::ContactId userId, OvTypes::ChatId chatId, const CallParameters& parameters,
                                             OperationCallback callback)
{
    return startCall(userId, chatId, parameters, std::move(callback), "CallInitiator::startChatCall callback is empty!",
                     [&](calls::sdk::Callback<calls::sdk::StartCallResponse> answer) {
                         auto args = startArgs<calls::sdk::StartEmptyCallArgs>(userId, parameters);
                         args.createCallPayload = fmt::format("\"chat_id\":\"{}\"", chatId.value());
                         return m_grpcClient->startEmptyCall(std::move(args), std::move(answer));
                     });
}

OperationResult CallInitiator::showCallFailed(OvTypes::ContactId userId, OvTypes::Calls::CallFailedDescription description,
                                              OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::showCallFailed callback is empty!");
    }
    std::uint8_t notTaken = OperationResult::Success;
    if (!isServiceRunning()) {
        description.reason = OvTypes::Calls::CallFailedReason::ServiceNotRunning;
        notTaken = OperationResult::ServiceNotRunning;
    }
    auto answer = startCallAnswer(userId, std::move(callback));
    try {
        calls::sdk::StartCallWithFastFailureArgs args;
        args.userId = toSdkUserId(userId);
        args.fastCallErrorInfo.failureCode = failureCodeOf(description.reason);
        args.fastCallErrorInfo.targetId = toSdkTargetId(description.target);
        args.fastCallErrorInfo.targetDescription = std::move(description.description);
        const auto operation = m_grpcClient->startCallWithFastFailure(std::move(args), std::move(answer));
        return result(operation != 0 ? std::uint8_t{OperationResult::Success} : notTaken);
    } catch (...) {
        INITIATOR_LOG(Error, "showCallFailed", "{}", Utilities::GetCurrentExceptionInfo());
        return result(OperationResult::SendFailed);
    }
}

OperationResult CallInitiator::onStartCallResponse(const calls::sdk::StartCallResponse& response, OvTypes::ContactId user)
{
    checkCallsThread();
    if (response.apiError != calls::sdk::result::Success) {
        INITIATOR_LOG(Error, "onStartCallResponse", "StartCallResponse with error!");
        return result(OperationResult::ServiceError);
    }
    if (!response.requestId) {
        return result(OperationResult::ServiceError);
    }
    auto ctx = createStreamContext(user);
    calls::sdk::CallStreamArgs args;
    args.requestId = *response.requestId;
    INITIATOR_LOG(Info, "onStartCallResponse", "[stream: #{}] Subscribe to stream via reqId: '{}'", ctx->streamId,
                  *response.requestId);
    const StreamId streamId = ctx->streamId;
    subscribeToCallNotificationsStream(std::move(args), std::move(ctx));
    return result(OperationResult::Success, streamId);
}

} // namespace Calls::Native
