// Following who takes part in a call through the service's parties stream.

#include <utility>

#include "calls/call_initiator.h"
#include "calls/call_initiator_log.h"
#include "foundation/check_exception.h"

namespace Calls::Native {
namespace {

void requireContext(const CallInitiator::StreamContextPtr& ctx)
{
    if (!ctx) {
        throw Utilities::CheckException("stream context should be not empty!");
    }
}

OvTypes::Calls::ParticipantsParameters toParameters(const calls::sdk::PartyNotification& notification)
{
    OvTypes::Calls::ParticipantsParameters parameters;
    if (notification.updated) {
        for (const auto& change : *notification.updated) {
            parameters.updated.push_back(
                {OvTypes::ContactId::fromString(change.id), change.state == calls::sdk::PartyState::Active ? 1 : 0});
        }
    }
    if (notification.removed) {
        for (const auto& id : *notification.removed) {
            parameters.removed.push_back(OvTypes::ContactId::fromString(id));
        }
    }
    return parameters;
}

} // namespace

void CallInitiator::subscribeToPartiesStream(const StreamContextPtr& ctx)
{
    checkCallsThread();
    requireContext(ctx);
    if (ctx->callId.empty()) {
        INITIATOR_LOG(Error, "subscribeToPartiesStream", "[stream: #{}] Failure to subscribe to parties stream via empty callId!",
                      ctx->streamId);
        return;
    }
    if (ctx->partiesStreamId == -1) {
        ctx->partiesStreamId = nextStreamId();
        INITIATOR_LOG(Info, "subscribeToPartiesStream", "[stream: #{}] Call parties stream id (#{}) was allocated", ctx->streamId,
                      ctx->partiesStreamId);
    }
    const int partiesStreamId = ctx->partiesStreamId;
    INITIATOR_LOG(Info, "subscribeToPartiesStream", "[stream: #{}] Subscribe to call parties stream (#{}) via callId: '{}'",
                  ctx->streamId, partiesStreamId, ctx->callId);
    auto guard = makeSubscriptionGuard(partiesStreamId, "[stream: #{}] Close parties stream via cancelation token ({})");
    // The parties stream holds its context weakly: it never keeps a finished call alive.
    auto callback = inCallsThreadCallback<calls::sdk::PartyNotification>(Utils::NonMovable{
        [weakContext = std::weak_ptr<StreamContext>(ctx), partiesStreamId, guard, count = ctx->partyNotificationCount](
            const std::shared_ptr<CallInitiator>& self, const calls::sdk::PartyNotification& notification) mutable {
            if (const auto context = weakContext.lock()) {
                ++context->partyNotificationCount;
                try {
                    self->onParticipantsNotification(context, notification);
                } catch (...) {
                    INITIATOR_LOG(Error, "operator()", "[stream: #{}/{}] {}", partiesStreamId, context->partyNotificationCount,
                                  Utilities::GetCurrentExceptionInfo());
                }
                return;
            }
            INITIATOR_LOG(Error, "operator()",
                          "[stream: #{}/{}] Received call parties notification, but stream context is expired!", partiesStreamId,
                          count + 1);
            guard.reset();
        }});
    calls::sdk::PartyStreamArgs args;
    args.callId = ctx->callId;
    const unsigned long token = m_grpcClient->subscribeToPartyStream(std::move(args), std::move(callback));
    INITIATOR_LOG(Info, "subscribeToPartiesStream", "[stream: #{}] Cancelation token for parties stream was allocated ({})",
                  partiesStreamId, token);
    guard->setArguments(std::optional<unsigned long>(token));
}

void CallInitiator::onParticipantsNotification(const StreamContextPtr& ctx, const calls::sdk::PartyNotification& notification)
{
    checkCallsThread();
    requireContext(ctx);
    const int partiesStreamId = ctx->partiesStreamId;
    const auto count = ctx->partyNotificationCount;
    if (notification.apiError != calls::sdk::result::Success) {
        INITIATOR_LOG(Error, "onParticipantsNotification",
                      "[stream: #{}/{}] Received call parties notification with api error: ({})!", partiesStreamId, count,
                      notification.apiError);
        if (notification.apiError == calls::sdk::result::TimeToLiveExpired) {
            INITIATOR_LOG(Warning, "onParticipantsNotification",
                          "[stream: #{}/{}] Call parties notifications stream is timed out, need to re-create it",
                          partiesStreamId, count);
            ctx->partiesStreamTimer->start([weak = weak_from_this(), weakContext = std::weak_ptr<StreamContext>(ctx)] {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                self->scheduler()->dispatchToCallsThread([weak, weakContext] {
                    const auto owner = weak.lock();
                    const auto context = weakContext.lock();
                    if (owner && context) {
                        context->partiesStreamTimer->stop();
                        owner->tryResubscribePartiesCallStream(context);
                    }
                });
            });
        } else if (notification.apiError == calls::sdk::result::TransportError) {
            INITIATOR_LOG(Warning, "onParticipantsNotification",
                          "[stream: #{}/{}] Call parties notifications stream got a transport layer error, expect it's "
                          "termination soon",
                          partiesStreamId, count);
        }
        return;
    }
    INITIATOR_LOG(Info, "onParticipantsNotification",
                  "[stream: #{}/{}] Call parties notification received (updated: {}, removed: {})", partiesStreamId, count,
                  notification.updated ? notification.updated->size() : 0,
                  notification.removed ? notification.removed->size() : 0);
    if (!notification.updated && !notification.removed) {
        return;
    }
    auto parameters = toParameters(notification);
    if (parameters.updated.empty() && parameters.removed.empty()) {
        return;
    }
    notifyCall<&ICallNotificationsObserver::onParticipantsChanged>(*ctx, ctx->streamId, parameters);
}

void CallInitiator::tryResubscribePartiesCallStream(const StreamContextPtr& ctx)
{
    checkCallsThread();
    if (m_serviceType != StaticConfig::ServiceType::Alternative) {
        INITIATOR_LOG(Error, "tryResubscribePartiesCallStream",
                      "Cannot resubscribe to call parties stream, because service type is ({})", static_cast<int>(m_serviceType));
        return;
    }
    if (!isServiceRunning()) {
        INITIATOR_LOG(Error, "tryResubscribePartiesCallStream",
                      "Cannot resubscribe to call parties stream, because server not started!");
        return;
    }
    if (!ctx) {
        INITIATOR_LOG(Error, "tryResubscribePartiesCallStream",
                      "Cannot resubscribe to call parties stream, because stream context is empty!");
        return;
    }
    if (!ctx->requestId.empty() && ctx->userId.value() > 0) {
        subscribeToPartiesStream(ctx);
        return;
    }
    INITIATOR_LOG(Error, "tryResubscribePartiesCallStream",
                  "[stream: #{}] Cannot resubscribe to call parties stream, because params are invalid (reqId: '{}', "
                  "userId: {})!",
                  ctx->partiesStreamId, ctx->requestId, ctx->userId.value());
}

} // namespace Calls::Native
