// Following a call through the service's notification stream.

#include <fmt/format.h>

#include <utility>

#include "calls/call_initiator.h"
#include "calls/call_initiator_log.h"
#include "foundation/check_exception.h"
#include "link/service_events.h"

namespace Calls::Native {
namespace {

constexpr std::int64_t kRestartServerErrorCode = 580;

std::string codeText(const std::optional<long>& code) { return code ? fmt::format("{}", *code) : std::string("N/A"); }

void requireContext(const CallInitiator::StreamContextPtr& ctx)
{
    if (!ctx) {
        throw Utilities::CheckException("stream context should be not empty!");
    }
}

// The event kinds whose notifications report the end of a call along with its error code.
bool endsWithErrorCode(const std::optional<calls::sdk::CallEvent>& event)
{
    if (!event) {
        return false;
    }
    if (std::holds_alternative<calls::sdk::CallFailed>(*event) || std::holds_alternative<calls::sdk::CallEnded>(*event)) {
        return true;
    }
    const auto* state = std::get_if<calls::sdk::CallState>(&*event);
    return state != nullptr && state->sessionState == calls::sdk::CallSessionState::PostCall;
}

OvTypes::Calls::PostCallAction postCallAction(const std::optional<std::int32_t>& code)
{
    if (!code) {
        return OvTypes::Calls::PostCallAction::None;
    }
    switch (*code) {
    case static_cast<std::int32_t>(calls::sdk::PostCallAction::Redial):
        return OvTypes::Calls::PostCallAction::Redial;
    case static_cast<std::int32_t>(calls::sdk::PostCallAction::OpenChat):
        return OvTypes::Calls::PostCallAction::OpenChat;
    default:
        return OvTypes::Calls::PostCallAction::None;
    }
}

} // namespace

std::shared_ptr<CallInitiator::SubscriptionGuard> CallInitiator::makeSubscriptionGuard(int streamNumber, const char* closeText)
{
    // Fires when the client and every pending task have let the stream's callback go. The close is
    // always queued, so it never runs inside a call of the client that released the callback.
    auto close = [weak = weak_from_this(), streamNumber, closeText](std::optional<unsigned long> token) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->scheduler()->invokeInCallsThread([weak, streamNumber, closeText, token] {
            const auto owner = weak.lock();
            if (!owner || !token) {
                return;
            }
            INITIATOR_LOG(Info, "operator()", fmt::runtime(closeText), streamNumber, *token);
            owner->m_grpcClient->cancelOperation(*token);
        });
    };
    return std::make_shared<SubscriptionGuard>(std::function<void(std::optional<unsigned long>)>(std::move(close)));
}

void CallInitiator::subscribeToCallNotificationsStream(calls::sdk::CallStreamArgs args, StreamContextPtr ctx)
{
    checkCallsThread();
    requireContext(ctx);
    const StreamId streamId = ctx->streamId;
    auto guard = makeSubscriptionGuard(streamId, "[stream: #{}] Close notifications stream via cancelation token ({})");
    // The stream holds its context: a call is followed for as long as the service reports on it.
    auto callback = inCallsThreadCallback<calls::sdk::CallNotification>(Utils::NonMovable{
        [ctx, guard](const std::shared_ptr<CallInitiator>& self, const calls::sdk::CallNotification& notification) {
            auto context = ctx;
            self->onCallNotification(context, notification);
        }});
    const unsigned long token = m_grpcClient->subscribeToCallStream(std::move(args), std::move(callback));
    INITIATOR_LOG(Info, "subscribeToCallNotificationsStream",
                  "[stream: #{}] Cancelation token for notifications stream was allocated ({})", streamId, token);
    guard->setArguments(std::optional<unsigned long>(token));
}

void CallInitiator::onCallNotification(StreamContextPtr& ctx, const calls::sdk::CallNotification& notification)
{
    if (!ctx) {
        INITIATOR_LOG(Warning, "operator()", "Call notification error - stream context is empty or has been moved earlier!");
        return;
    }
    // A notification that cannot be handled is dropped; the stream and the calls thread go on.
    try {
        ++ctx->callNotificationCount;
        bool subscribeParties = false;
        if (notification.callId && !notification.callId->empty() && *notification.callId != ctx->callId) {
            subscribeParties = m_serviceType == StaticConfig::ServiceType::Alternative && ctx->partiesStreamId == -1;
            if (const auto other = getCallStreamContext(*notification.callId)) {
                INITIATOR_LOG(Error, "operator()",
                              "[stream: #{}/{}] Received notification with change call id (from: {} to: {}), and same call "
                              "id already has been attached to other stream (id: #{})!",
                              ctx->streamId, ctx->callNotificationCount, ctx->callId, *notification.callId, other->streamId);
                onFatalError(ctx, std::nullopt);
                return;
            }
            ctx->callId = *notification.callId;
            INITIATOR_LOG(Info, "operator()", "[stream: #{}/{}] Call id changed to: {}", ctx->streamId,
                          ctx->callNotificationCount, ctx->callId);
        }
        updateRequestId(*ctx, notification.requestId);
        onCallNotificationResponse(ctx, notification);
        if (subscribeParties) {
            subscribeToPartiesStream(ctx);
        }
    } catch (...) {
        INITIATOR_LOG(Error, "operator()", "[stream: #{}/{}] {}", ctx->streamId, ctx->callNotificationCount,
                      Utilities::GetCurrentExceptionInfo());
    }
}

void CallInitiator::updateRequestId(StreamContext& ctx, std::optional<std::string> requestId)
{
    // An empty id carries no news; it never wipes the id the call is followed by.
    if (!requestId || requestId->empty() || *requestId == ctx.requestId) {
        return;
    }
    ctx.requestId = std::move(*requestId);
    INITIATOR_LOG(Info, "updateRequestId", "[stream: #{}] Request id allocated ({})", ctx.streamId, ctx.requestId);
    notifyState<&ICallStateObserver::onCallRequestIdChanged>(ctx, ctx.streamId, ctx.requestId);
}

void CallInitiator::reportFinished(StreamContext& ctx, OvTypes::Calls::PostCallAction action)
{
    if (ctx.finishReported) {
        return;
    }
    ctx.finishReported = true;
    notifyState<&ICallStateObserver::onCallFinished>(ctx, ctx.streamId, ctx.sessionState, action, ctx.callId);
}

void CallInitiator::onCallNotificationResponse(StreamContextPtr& ctx, const calls::sdk::CallNotification& notification)
{
    checkCallsThread();
    requireContext(ctx);
    StreamContext& context = *ctx;
    const auto count = context.callNotificationCount;
    if (notification.apiError != calls::sdk::result::Success) {
        INITIATOR_LOG(Error, "onCallNotificationResponse",
                      "[stream: #{}/{}] Received call notification response with api error: ({})!", context.streamId, count,
                      notification.apiError);
        switch (notification.apiError) {
        case calls::sdk::result::TimeToLiveExpired:
            INITIATOR_LOG(Warning, "onCallNotificationResponse",
                          "[stream: #{}/{}] Call notifications stream is timed out, need to re-create it", context.streamId,
                          count);
            context.callStreamTimer->start([weak = weak_from_this(), held = ctx]() mutable {
                // The context leaves the timer when it fires, so a fired timer keeps no call alive.
                auto streamContext = std::move(held);
                const auto self = weak.lock();
                if (!self || !streamContext) {
                    return;
                }
                self->scheduler()->dispatchToCallsThread([weak, streamContext = std::move(streamContext)] {
                    if (const auto owner = weak.lock()) {
                        streamContext->callStreamTimer->stop();
                        owner->tryResubscribeCallStream(streamContext);
                    }
                });
            });
            break;
        case calls::sdk::result::TransportError:
            INITIATOR_LOG(Warning, "onCallNotificationResponse",
                          "[stream: #{}/{}] Call notifications stream got a transport layer error, expect it's "
                          "termination soon",
                          context.streamId, count);
            break;
        case calls::sdk::result::ServiceStopped:
        case calls::sdk::result::ServiceFailure:
            reportFinished(context, OvTypes::Calls::PostCallAction::None);
            break;
        default:
            break;
        }
        return;
    }

    if (notification.errorCode) {
        INITIATOR_LOG(Error, "onCallNotificationResponse", "[stream: #{}/{}] CallNotification response with error code: ({})!",
                      context.streamId, count, *notification.errorCode);
        if (!endsWithErrorCode(notification.event)) {
            onFatalError(ctx, notification.errorCode);
            return;
        }
    } else if (!notification.event && !context.requestId.empty()) {
        INITIATOR_LOG(Warning, "onCallNotificationResponse", "[stream: #{}/{}] Notification doesn't contains any event!",
                      context.streamId, count);
        return;
    }
    if (context.requestId.empty()) {
        INITIATOR_LOG(Error, "onCallNotificationResponse", "[stream: #{}/{}] Notification doesn't contains request id!",
                      context.streamId, count);
        onFatalError(ctx, std::nullopt);
        return;
    }
    if (!notification.event) {
        return;
    }

    const std::optional<long> errorCode = notification.errorCode;
    std::visit(
        [&](const auto& event) {
            using Event = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<Event, calls::sdk::CallNotFound>) {
                INITIATOR_LOG(Info, "onCallNotificationResponse",
                              "[stream: #{}/{}] Received CallNotification with CallNotFound event", context.streamId, count);
                onFatalError(ctx, std::nullopt);
            } else if constexpr (std::is_same_v<Event, calls::sdk::CallFailed>) {
                INITIATOR_LOG(Info, "onCallNotificationResponse", "[stream: #{}] Received notification with failure event",
                              context.streamId);
                onFatalError(ctx, errorCode);
            } else if constexpr (std::is_same_v<Event, calls::sdk::CallEnded>) {
                INITIATOR_LOG(Info, "onCallNotificationResponse", "[stream: #{}/{}] Received notification with end event",
                              context.streamId, count);
                if (event.postCallAction) {
                    INITIATOR_LOG(Info, "onCallNotificationResponse",
                                  "[stream: #{}/{}] End event contains post call action with code: ({})", context.streamId, count,
                                  *event.postCallAction);
                }
                reportFinished(context, postCallAction(event.postCallAction));
            } else if constexpr (std::is_same_v<Event, calls::sdk::CallState>) {
                INITIATOR_LOG(Info, "onCallNotificationResponse", "[stream: #{}/{}] Received notification with state event",
                              context.streamId, count);
                if (!parseSessionState(ctx, event, errorCode)) {
                    INITIATOR_LOG(Error, "onCallNotificationResponse", "[stream: #{}/{}] Failure on parse session state!",
                                  context.streamId, count);
                    onFatalError(ctx, std::nullopt);
                    return;
                }
                parseAcceptedFlag(ctx, event);
                parseHand(ctx, event);
                parseViewMode(ctx, event);
                parseJoinLink(ctx, event);
                parseStartTs(ctx, event);
                parseMedia(ctx, event);
            } else if constexpr (std::is_same_v<Event, calls::sdk::OpenChat>) {
                INITIATOR_LOG(Info, "onCallNotificationResponse",
                              "[stream: #{}/{}] Received CallNotification with event OpenChat", context.streamId, count);
                notifyCall<&ICallNotificationsObserver::onOpenChat>(context, OvTypes::ContactId{0});
            } else {
                INITIATOR_LOG(Info, "onCallNotificationResponse",
                              "[stream: #{}/{}] Received CallNotification with event OpenProfile for {}", context.streamId, count,
                              event.userId);
            }
        },
        *notification.event);
}

void CallInitiator::onFatalError(const StreamContextPtr& ctx, std::optional<long> errorCode)
{
    checkCallsThread();
    requireContext(ctx);
    INITIATOR_LOG(Error, "onFatalError", "[stream: #{}/{}] Fatal error with error code ({})", ctx->streamId,
                  ctx->callNotificationCount, codeText(errorCode));
    ctx->sessionState = OvTypes::Calls::SessionState::None;
    notifyState<&ICallStateObserver::onCallFailed>(*ctx, ctx->streamId, static_cast<OvTypes::Calls::CallFailedReason>(0),
                                                   OvTypes::Calls::SessionState::None, ctx->requestId);
    if (errorCode == kRestartServerErrorCode) {
        m_stateController->processEvent(ServiceEvent::RestartRpcServer);
    }
}

void CallInitiator::tryResubscribeCallStream(StreamContextPtr ctx)
{
    checkCallsThread();
    if (!isServiceRunning()) {
        INITIATOR_LOG(Error, "tryResubscribeCallStream",
                      "Cannot resubscribe to call stream, because server not started or call empty!");
        return;
    }
    if (!ctx) {
        INITIATOR_LOG(Error, "tryResubscribeCallStream", "Cannot resubscribe to call stream, because stream context is empty!");
        return;
    }
    if (!ctx->requestId.empty() && ctx->userId.value() > 0) {
        calls::sdk::CallStreamArgs args;
        args.requestId = ctx->requestId;
        INITIATOR_LOG(Info, "tryResubscribeCallStream", "[stream: #{}] Subscribe to call stream via reqId: '{}'", ctx->streamId,
                      ctx->requestId);
        subscribeToCallNotificationsStream(std::move(args), std::move(ctx));
        return;
    }
    INITIATOR_LOG(Error, "tryResubscribeCallStream",
                  "[stream: #{}] Cannot resubscribe to call stream, because params are invalid (reqId: '{}', userId: {})!",
                  ctx->streamId, ctx->requestId, ctx->userId.value());
}

} // namespace Calls::Native
