#include "data/call_initiator.h"

#include <utility>

#include "foundation/check_exception.h"

namespace Calls::Native {

std::shared_ptr<CallInitiator> CallInitiator::create(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                     std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                     std::shared_ptr<CallStateStorage> callStateStorage,
                                                     std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                                                     std::shared_ptr<Application::States::IStateController> stateController,
                                                     std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory,
                                                     StaticConfig::ServiceType serviceType)
{
    return createShared(std::move(scheduler), std::move(client), std::move(callStateStorage),
                        std::move(callNotificationsStorage), std::move(stateController), std::move(timerFactory),
                        serviceType);
}

CallInitiator::CallInitiator(std::shared_ptr<ICallsThreadScheduler> scheduler,
                             std::shared_ptr<calls::sdk::GrpcClientApi> client,
                             std::shared_ptr<CallStateStorage> callStateStorage,
                             std::shared_ptr<CallNotificationsStorage> callNotificationsStorage,
                             std::shared_ptr<Application::States::IStateController> stateController,
                             std::shared_ptr<Utilities::Timers::ITimerFactory> timerFactory,
                             StaticConfig::ServiceType serviceType, CreateGuard)
    : CallsThreadProducerMixin(std::move(scheduler))
    , m_client(std::move(client))
    , m_callStateStorage(std::move(callStateStorage))
    , m_callNotificationsStorage(std::move(callNotificationsStorage))
    , m_stateController(stateController)
    , m_timerFactory(std::move(timerFactory))
    , m_serviceType(serviceType)
{
    if (!m_client) {
        throw Utilities::CheckException("CallInitiator: grpcClient is empty!");
    }
    if (!m_callStateStorage) {
        throw Utilities::CheckException("CallInitiator: callStateStorage is empty!");
    }
    if (!m_callNotificationsStorage) {
        throw Utilities::CheckException("CallInitiator: callNotificationsStorage is empty!");
    }
    if (!stateController) {
        throw Utilities::CheckException("CallInitiator: stateController is empty!");
    }
    if (!m_timerFactory) {
        throw Utilities::CheckException("CallInitiator: timerFactory is empty!");
    }
}

void CallInitiator::checkCallsThread() const
{
    if (!scheduler()->isCallsThread()) {
        throw Utilities::CheckException("call initiator should be used in calls thread!");
    }
}

OperationResult CallInitiator::endAllCalls(OvTypes::ContactId userId, std::function<void(OperationResult)> callback)
{
    checkCallsThread();
    // Every followed call is ended through its own stream; with none followed there is nothing to send.
    return OperationResult{OperationResult::Success, 0, -1};
}

bool CallInitiator::hasCalls(OvTypes::ContactId userId) const
{
    if (userId.value() <= 0) {
        return !m_streamCountByUser.empty();
    }
    return m_streamCountByUser.contains(userId);
}

void CallInitiator::waitEndAllCalls(OvTypes::ContactId userId, std::chrono::milliseconds timeout)
{
    if (scheduler()->isCallsThread()) {
        throw Utilities::CheckException("waitEndAllCalls must not be called on the calls thread!");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_streamCountMutex);
    m_streamCountChanged.wait_until(lock, deadline, [&] { return !hasCalls(userId); });
}

std::optional<OvTypes::ContactId> CallInitiator::getUserIdByCallId(std::string_view) const
{
    checkCallsThread();
    return std::nullopt;
}

} // namespace Calls::Native
