// The frame of the call initiator: stream contexts, their ids and lookups, the service state.

#include "calls/call_initiator.h"

#include <gsl/narrow>

#include <algorithm>
#include <utility>

#include "calls/call_initiator_log.h"
#include "foundation/check_exception.h"
#include "foundation/not_nullable_ptr.h"

namespace Calls::Native {
namespace {

template <class T>
std::shared_ptr<T> checked(std::shared_ptr<T> pointer)
{
    return Utilities::NotNullablePtr<std::shared_ptr<T>>(std::move(pointer)).ptr();
}

std::optional<int> narrowFlags(const std::optional<std::uint64_t>& flags)
{
    return flags ? std::optional<int>(gsl::narrow<int>(*flags)) : std::nullopt;
}

} // namespace

CallInitiator::StreamContext::StreamContext(OvTypes::ContactId user, StreamId id,
                                            std::shared_ptr<Utilities::Timers::ITimer> callTimer,
                                            std::shared_ptr<Utilities::Timers::ITimer> partiesTimer,
                                            std::function<void()> cleanupCallback)
    : userId(user)
    , streamId(id)
    , callStreamTimer(std::move(callTimer))
    , partiesStreamTimer(std::move(partiesTimer))
    , cleanup(std::move(cleanupCallback))
{
    if (!cleanup) {
        throw Utilities::CheckException("cleanup callback must be not empty!");
    }
}

CallInitiator::StreamContext::~StreamContext()
{
    INITIATOR_LOG(Info, "~StreamContext", "[stream: #{}, {}] Destroy stream context", streamId, partiesStreamId);
    try {
        cleanup();
    } catch (...) {
        INITIATOR_LOG(Error, "~StreamContext", "{}", Utilities::GetCurrentExceptionInfo());
    }
}

std::shared_ptr<CallInitiator> CallInitiator::create(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                     std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                     std::shared_ptr<CallStateStorage> callStateStorage,
                                                     std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                                                     std::shared_ptr<Application::States::IStateController> stateController,
                                                     std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory,
                                                     StaticConfig::ServiceType serviceType)
{
    return createShared(std::move(scheduler), std::move(client), std::move(callStateStorage), std::move(callNotificationsStorage),
                        std::move(stateController), std::move(timerFactory), serviceType);
}

CallInitiator::CallInitiator(std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<calls::sdk::GrpcClientApi> client,
                             std::shared_ptr<CallStateStorage> callStateStorage,
                             std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                             std::shared_ptr<Application::States::IStateController> stateController,
                             std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory,
                             StaticConfig::ServiceType serviceType, CreateGuard)
    : CallsThreadProducerMixin(std::move(scheduler))
    , m_grpcClient(checked(std::move(client)))
    , m_callStateObservers(checked(std::move(callStateStorage)))
    , m_callNotificationsObservers(checked(std::move(callNotificationsStorage)))
    , m_stateController(checked(std::move(stateController)))
    , m_timerFactory(checked(std::move(timerFactory)))
    , m_streamIdSequencer(0)
    , m_serviceType(serviceType)
{
}

void CallInitiator::checkCallsThread() const
{
    if (!scheduler()->isCallsThread()) {
        throw Utilities::CheckException("call initiator should be used in calls thread!");
    }
}

std::shared_ptr<Utilities::Timers::ITimer> CallInitiator::createTimer()
{
    return m_timerFactory->createTimer(std::chrono::milliseconds(300), Utilities::Timers::ITimer::WorkMode::SingleShot);
}

StreamId CallInitiator::nextStreamId()
{
    std::lock_guard lock(m_streamIdMutex);
    return m_streamIdSequencer.generate();
}

CallInitiator::StreamContextPtr CallInitiator::createStreamContext(OvTypes::ContactId user)
{
    checkCallsThread();
    auto callTimer = createTimer();
    auto partiesTimer = createTimer();
    const StreamId id = nextStreamId();
    // Runs on whichever thread lets the context go: it counts down at once and purges the list of
    // contexts on the calls thread. The purge is always queued: a context may go while a walk over
    // the list on the calls thread holds the last reference.
    auto cleanup = [weak = weak_from_this(), user] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->onStreamContextDestroyed(user);
        self->scheduler()->invokeInCallsThread([weak] {
            if (const auto owner = weak.lock()) {
                std::erase_if(owner->m_streamContexts, [](const auto& entry) { return entry.expired(); });
            }
        });
    };
    auto ctx = std::make_shared<StreamContext>(user, id, std::move(callTimer), std::move(partiesTimer), std::move(cleanup));
    {
        std::lock_guard lock(m_streamCountMutex);
        ++m_streamCountByUser[user];
    }
    m_streamContexts.push_back(ctx);
    return ctx;
}

void CallInitiator::onStreamContextDestroyed(OvTypes::ContactId user)
{
    {
        std::lock_guard lock(m_streamCountMutex);
        const auto found = m_streamCountByUser.find(user);
        if (found == m_streamCountByUser.end()) {
            throw Utilities::CheckException("CallInitiator::onStreamContextDestroyed unknown user!");
        }
        if (found->second == 0) {
            throw Utilities::CheckException("CallInitiator::onStreamContextDestroyed stream count underflow!");
        }
        if (--found->second == 0) {
            m_streamCountByUser.erase(found);
        }
    }
    m_streamCountChanged.notify_all();
}

CallInitiator::StreamContextPtr CallInitiator::getCallStreamContext(const std::string& callId) const
{
    checkCallsThread();
    if (callId.empty()) {
        return nullptr;
    }
    for (const auto& entry : m_streamContexts) {
        if (auto ctx = entry.lock(); ctx && ctx->callId == callId) {
            return ctx;
        }
    }
    return nullptr;
}

CallInitiator::StreamContextPtr CallInitiator::getActiveCallStreamContext() const
{
    checkCallsThread();
    for (const auto& entry : m_streamContexts) {
        if (auto ctx = entry.lock(); isActive(ctx)) {
            return ctx;
        }
    }
    return nullptr;
}

CallInitiator::StreamContextPtr CallInitiator::getStreamContext(StreamId streamId) const
{
    for (const auto& entry : m_streamContexts) {
        if (auto ctx = entry.lock(); ctx && ctx->streamId == streamId) {
            return ctx;
        }
    }
    return nullptr;
}

bool CallInitiator::isActive(const StreamContextPtr& ctx) const
{
    return ctx && !ctx->heldBySelf && static_cast<std::uint32_t>(ctx->sessionState) > 1;
}

bool CallInitiator::isUserBound(const StreamContextPtr& ctx, OvTypes::ContactId user) const
{
    return ctx && (user.value() <= 0 || ctx->userId == user);
}

std::optional<OvTypes::ContactId> CallInitiator::getUserIdByCallId(std::string_view callId) const
{
    if (!scheduler()->isCallsThread()) {
        throw Utilities::CheckException("CallInitiator::getUserIdByCallId should be called from calls thread!");
    }
    for (const auto& entry : m_streamContexts) {
        if (const auto ctx = entry.lock(); ctx && ctx->callId == callId) {
            return ctx->userId;
        }
    }
    return std::nullopt;
}

std::optional<StreamCreds> CallInitiator::getStreamCreds(std::string callId) const
{
    checkCallsThread();
    for (const auto& entry : m_streamContexts) {
        const auto ctx = entry.lock();
        if (!ctx || ctx->callId != callId) {
            continue;
        }
        StreamCreds creds;
        creds.streamId = ctx->streamId;
        creds.requestId = ctx->requestId;
        creds.sessionState = ctx->sessionState;
        creds.microphoneFlags = narrowFlags(ctx->microphoneFlags);
        creds.cameraFlags = narrowFlags(ctx->cameraFlags);
        creds.screencastFlags = narrowFlags(ctx->screencastFlags);
        creds.startTs = ctx->startTs;
        if (ctx->mediaState) {
            creds.microphoneOn = ctx->mediaState->microphone;
            creds.cameraOn = ctx->mediaState->camera;
            creds.screencastOn = ctx->mediaState->screencast;
        }
        creds.accepted = ctx->accepted;
        creds.joinLink = ctx->joinLink.value_or(std::string{});
        return creds;
    }
    return std::nullopt;
}

void CallInitiator::onServerStateChanged(ServiceState state)
{
    inCallsThread([state](const std::shared_ptr<CallInitiator>& self) {
        const auto previous = std::exchange(self->m_serviceState, state);
        if (state != ServiceState::Running || previous == ServiceState::Running) {
            return;
        }
        // A copy: re-subscribing may purge expired entries meanwhile.
        const auto contexts = self->m_streamContexts;
        for (const auto& entry : contexts) {
            self->tryResubscribeCallStream(entry.lock());
        }
    });
}

void CallInitiator::cancelOperation(long operationId) { m_grpcClient->cancelOperation(gsl::narrow<unsigned long>(operationId)); }

bool CallInitiator::hasStreams(OvTypes::ContactId user) const
{
    return user.value() > 0 ? m_streamCountByUser.contains(user) : !m_streamCountByUser.empty();
}

void CallInitiator::waitEndAllCalls(OvTypes::ContactId userId, std::chrono::milliseconds timeout)
{
    if (scheduler()->isCallsThread()) {
        throw Utilities::CheckException("waitEndAllCalls must not be called on the calls thread!");
    }
    std::unique_lock lock(m_streamCountMutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    m_streamCountChanged.wait_until(lock, deadline, [&] { return !hasStreams(userId); });
}

} // namespace Calls::Native
