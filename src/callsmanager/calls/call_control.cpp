// Ending, holding and resuming calls, and the messenger's metadata of a call.

#include <array>
#include <cstddef>
#include <memory_resource>
#include <utility>
#include <vector>

#include "calls/call_initiator.h"
#include "calls/call_initiator_log.h"
#include "foundation/check_exception.h"

namespace Calls::Native {
namespace {

constexpr OperationResult result(std::uint8_t code, StreamId streamId = -1) { return OperationResult{code, 0, streamId}; }

// A failed answer is a service error: its result code first, then the service's own error code.
template <class Response>
OperationResult answerResult(const Response& response, const char* function, const char* apiErrorText, const char* errorCodeText)
{
    if (response.apiError != calls::sdk::result::Success) {
        INITIATOR_LOG(Error, function, fmt::runtime(apiErrorText), response.apiError);
        return result(OperationResult::ServiceError);
    }
    if (response.errorCode) {
        INITIATOR_LOG(Error, function, fmt::runtime(errorCodeText), *response.errorCode);
        return result(OperationResult::ServiceError);
    }
    return result(OperationResult::Success);
}

// Callbacks of ending need not be set; an answer for none goes nowhere.
void deliver(const OperationCallback& callback, OperationResult value)
{
    if (callback) {
        callback(value);
    }
}

} // namespace

OperationResult CallInitiator::onEndCallResponse(const calls::sdk::EndCallResponse& response)
{
    checkCallsThread();
    return answerResult(response, "onEndCallResponse", "EndCallResponse with api error: ({})",
                        "EndCallResponse with error code: ({})");
}

OperationResult CallInitiator::onChangeCallStateResponse(const calls::sdk::ChangeCallStateResponse& response)
{
    checkCallsThread();
    return answerResult(response, "onChangeCallStateResponse", "ChangeCallStateResponse with api error: ({})!",
                        "ChangeCallStateResponse with error code: ({})!");
}

OperationResult CallInitiator::onSetupMetadataResponse(const calls::sdk::PushCallMetadataResponse& response)
{
    checkCallsThread();
    return answerResult(response, "onSetupMetadataResponse", "PushCallMetadataResponse with api error: ({})!",
                        "PushCallMetadataResponse with error code: ({})!");
}

OperationResult CallInitiator::endCall(const StreamContextPtr& context, OperationCallback callback)
{
    checkCallsThread();
    if (!context) {
        throw Utilities::CheckException("try to end call with empty stream context!");
    }
    const StreamId streamId = context->streamId;
    if (context->requestId.empty() && context->callId.empty()) {
        INITIATOR_LOG(Error, "endCall", "[stream: #{}] Failure to send end call - reqId and callId was not set!", streamId);
        return result(OperationResult::SendFailed, streamId);
    }
    calls::sdk::EndCallArgs args;
    if (!context->requestId.empty()) {
        args.requestId = context->requestId;
    } else {
        args.callId = context->callId;
    }
    INITIATOR_LOG(Info, "endCall", "[stream: #{}] Send endCall to SDK (callId: '{}', reqId: {})", streamId,
                  args.callId.value_or("N/A"), args.requestId.value_or("N/A"));
    auto answer = inCallsThreadCallback<calls::sdk::EndCallResponse>(
        [weakContext = std::weak_ptr<StreamContext>(context), streamId, callback = std::move(callback)](
            const std::shared_ptr<CallInitiator>& self, const calls::sdk::EndCallResponse& response) {
            const auto keepAlive = weakContext.lock();
            auto value = self->onEndCallResponse(response);
            value.streamId = streamId;
            deliver(callback, value);
        });
    if (m_grpcClient->endCall(std::move(args), std::move(answer)) == 0) {
        INITIATOR_LOG(Error, "endCall", "[stream: #{}] Send endCall to SDK was failed - invalid operation code!", streamId);
        return result(OperationResult::ServiceError, streamId);
    }
    return result(OperationResult::Success, streamId);
}

OperationResult CallInitiator::endFoundCall(const StreamContextPtr& context, OperationCallback callback)
{
    const StreamId streamId = context->streamId;
    return endCall(context, [streamId, callback = std::move(callback)](OperationResult value) {
        if (value.code == OperationResult::Success) {
            INITIATOR_LOG(Info, "operator()", "[stream: #{}] End call succeed!", streamId);
        } else {
            INITIATOR_LOG(Error, "operator()", "[stream: #{}] End call failure!", streamId);
        }
        deliver(callback, value);
    });
}

OperationResult CallInitiator::endCall(StreamId streamId, OperationCallback callback)
{
    checkCallsThread();
    const auto context = getStreamContext(streamId);
    if (!context) {
        INITIATOR_LOG(Error, "endCall", "Failure to send end call cause the call with stream id: #{} was not found!", streamId);
        return result(OperationResult::SendFailed);
    }
    return endFoundCall(context, std::move(callback));
}

OperationResult CallInitiator::endCall(std::string callId, OperationCallback callback)
{
    checkCallsThread();
    auto context = getCallStreamContext(callId);
    if (!context && !callId.empty()) {
        INITIATOR_LOG(Error, "endCall", "Failure to send end call cause call with callId '{}' not found!", callId);
        return result(OperationResult::SendFailed);
    }
    if (!context) {
        context = getActiveCallStreamContext();
        if (!context) {
            INITIATOR_LOG(Error, "endCall",
                          "Failure to send end call with callId '{}' cause active user bounded call was not found!", callId);
            return result(OperationResult::SendFailed);
        }
    }
    return endFoundCall(context, std::move(callback));
}

OperationResult CallInitiator::endAllCalls(OvTypes::ContactId userId, OperationCallback callback)
{
    checkCallsThread();
    // A user's few calls are collected without a heap allocation.
    std::array<std::byte, 128> buffer;
    std::pmr::monotonic_buffer_resource resource(buffer.data(), buffer.size());
    std::pmr::vector<StreamContextPtr> contexts(&resource);
    for (const auto& entry : m_streamContexts) {
        if (auto context = entry.lock(); isUserBound(context, userId)) {
            contexts.push_back(std::move(context));
        }
    }
    // Declining insists on a callback; the answers of an ending without one go nowhere.
    const OperationCallback each = callback ? std::move(callback) : OperationCallback([](OperationResult) {});
    for (const auto& context : contexts) {
        const bool unanswered = context->sessionState == OvTypes::Calls::SessionState::Prepared ||
            (context->sessionState == OvTypes::Calls::SessionState::None && context->callerId);
        if (unanswered) {
            declineIncomingCall(context->userId, context->callId, DeclineOption::IndicateBusy, each);
        } else {
            endCall(context, each);
        }
    }
    return result(OperationResult::Success);
}

OperationResult CallInitiator::holdOnCall(OvTypes::ContactId, std::string callId, OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::holdOnCall callback is empty!");
    }
    const auto context = getCallStreamContext(callId);
    if (!context) {
        INITIATOR_LOG(Error, "holdOnCall", "Failure to send hold on call cause call with callId '{}' was not found!", callId);
        return result(OperationResult::SendFailed);
    }
    return holdOnCall(context, std::move(callback));
}

OperationResult CallInitiator::holdOnCall(const StreamContextPtr& context, OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::holdOnCall callback is empty!");
    }
    if (!context) {
        throw Utilities::CheckException("CallInitiator::holdOnCall stream is empty!");
    }
    const StreamId streamId = context->streamId;
    if (!isServiceRunning()) {
        INITIATOR_LOG(Error, "holdOnCall", "[stream: #{}] Failure to send hold on call cause service is not in running state!",
                      streamId);
        return result(OperationResult::ServiceNotRunning, streamId);
    }
    if (context->callId.empty()) {
        INITIATOR_LOG(Error, "holdOnCall", "[stream: #{}] Failure to send hold on call cause stream callId was not set!",
                      streamId);
        return result(OperationResult::SendFailed, streamId);
    }
    if (context->heldBySelf) {
        INITIATOR_LOG(Error, "holdOnCall",
                      "[stream: #{}] Failure to send hold on call cause stream already in held by self intended state!",
                      streamId);
        return result(OperationResult::SendFailed, streamId);
    }
    INITIATOR_LOG(Info, "holdOnCall", "[stream: #{}] Send holdCall to SDK (callId: '{}')", streamId, context->callId);
    calls::sdk::HoldCallArgs args;
    args.callId = context->callId;
    auto answer = inCallsThreadCallback<calls::sdk::ChangeCallStateResponse>(
        [streamId, callback = std::move(callback)](const std::shared_ptr<CallInitiator>& self,
                                                   const calls::sdk::ChangeCallStateResponse& response) {
            auto value = self->onChangeCallStateResponse(response);
            value.streamId = streamId;
            callback(value);
        });
    if (m_grpcClient->holdCall(std::move(args), std::move(answer)) == 0) {
        INITIATOR_LOG(Error, "holdOnCall", "[stream: #{}] Send holdCall to SDK was failed - invalid operation code!", streamId);
        return result(OperationResult::ServiceError, streamId);
    }
    return result(OperationResult::Success, streamId);
}

OperationResult CallInitiator::resumeCall(OvTypes::ContactId, std::string callId, OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::resumeCall callback is empty!");
    }
    if (!isServiceRunning()) {
        INITIATOR_LOG(Error, "resumeCall", "Failure to send resume call with callId '{}' cause service is not in running state!",
                      callId);
        return result(OperationResult::ServiceNotRunning);
    }
    calls::sdk::ResumeCallArgs args;
    args.callId = std::move(callId);
    auto answer = inCallsThreadCallback<calls::sdk::ChangeCallStateResponse>(
        [callback = std::move(callback)](const std::shared_ptr<CallInitiator>& self,
                                         const calls::sdk::ChangeCallStateResponse& response) {
            callback(self->onChangeCallStateResponse(response));
        });
    const auto operation = m_grpcClient->resumeCall(std::move(args), std::move(answer));
    return result(operation != 0 ? OperationResult::Success : OperationResult::SendFailed);
}

OperationResult CallInitiator::setupCallMetadata(std::string callId, const CallMetadata& metadata, OperationCallback callback)
{
    checkCallsThread();
    if (!callback) {
        throw Utilities::CheckException("CallInitiator::setupCallMetadata callback is empty!");
    }
    if (!isServiceRunning()) {
        return result(OperationResult::ServiceNotRunning);
    }
    if (callId.empty()) {
        const auto active = getActiveCallStreamContext();
        if (!active) {
            return result(OperationResult::ServiceError);
        }
        if (active->callId.empty()) {
            return result(OperationResult::SendFailed);
        }
        callId = active->callId;
    }
    calls::sdk::PushCallMetadataArgs args;
    args.callId = std::move(callId);
    args.unreadMsgCount = metadata.unreadMsgCount;
    args.callDescription = metadata.callDescription;
    args.targetId = metadata.targetId;
    args.targetDescription = metadata.targetDescription;
    m_grpcClient->pushCallMetadata(std::move(args),
                                   inCallsThreadCallback<calls::sdk::PushCallMetadataResponse>(
                                       [callback = std::move(callback)](const std::shared_ptr<CallInitiator>& self,
                                                                        const calls::sdk::PushCallMetadataResponse& response) {
                                           callback(self->onSetupMetadataResponse(response));
                                       }));
    return result(OperationResult::Success);
}

} // namespace Calls::Native
