// The registry of data providers and the data channel that carries the service's requests.

#include "calls/rpc_data_provider.h"

#include <utility>
#include <variant>

#include "foundation/check_exception.h"
#include "link/service_events.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_data_provider";
constexpr const char* kCategory = "Calls::RpcDataProvider";

#define DATA_LOG(severity, function, ...) CALLS_LOG(::Logger::Severity::severity, kCategory, kSource, function, __VA_ARGS__)

} // namespace

std::shared_ptr<RpcDataProvider> RpcDataProvider::create(std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                         std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                                                         std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                         std::weak_ptr<Application::States::IStateController> stateController,
                                                         std::shared_ptr<CallNotificationsStorage> notificationsStorage,
                                                         std::shared_ptr<IUserIdProvider> userIdProvider,
                                                         std::shared_ptr<Utilities::Timers::ITimer> timer)
{
    return createShared(std::move(scheduler), std::move(constants), std::move(client), std::move(stateController),
                        std::move(notificationsStorage), std::move(userIdProvider), std::move(timer), kFailedNotificationLimit);
}

RpcDataProvider::RpcDataProvider(
    std::shared_ptr<ICallsThreadScheduler> scheduler, std::shared_ptr<StaticConfig::IConstantsProvider> constants,
    std::shared_ptr<calls::sdk::GrpcClientApi> client, std::weak_ptr<Application::States::IStateController> stateController,
    std::shared_ptr<CallNotificationsStorage> notificationsStorage, std::shared_ptr<IUserIdProvider> userIdProvider,
    std::shared_ptr<Utilities::Timers::ITimer> timer, std::uint64_t failedNotificationLimit, CreateGuard)
    : CallsThreadProducerMixin(std::move(scheduler))
    , m_constantsProvider(std::move(constants))
    , m_grpcClient(std::move(client))
    , m_stateController(std::move(stateController))
    , m_callNotificationsStorage(std::move(notificationsStorage))
    , m_userIdProvider(std::move(userIdProvider))
    , m_timer(std::move(timer))
    , m_failedNotificationLimit(failedNotificationLimit)
{
    if (!m_grpcClient) {
        throw Utilities::CheckException("RpcDataProvider: grpcClient is empty!");
    }
    if (m_stateController.expired()) {
        throw Utilities::CheckException("RpcDataProvider: stateController is expired!");
    }
    if (!m_callNotificationsStorage) {
        throw Utilities::CheckException("RpcDataProvider: callNotificationsStorage is empty!");
    }
    if (!m_timer) {
        throw Utilities::CheckException("RpcDataProvider: timer is empty!");
    }
}

RpcDataProvider::~RpcDataProvider()
{
    try {
        std::unique_lock lock(m_mutex);
        stopDataChannel();
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "RpcDataProvider::~RpcDataProvider", kSource, "~RpcDataProvider", "{}",
                  Utilities::GetCurrentExceptionInfo());
    }
}

void RpcDataProvider::addProvider(OvTypes::ContactId user, std::shared_ptr<ICallsDataProvider> provider)
{
    std::unique_lock lock(m_mutex);
    m_providers.insert_or_assign(user, std::move(provider));
    tryRunDataChannel();
}

void RpcDataProvider::removeProvider(OvTypes::ContactId user)
{
    std::shared_ptr<ICallsDataProvider> removed;
    std::unique_lock lock(m_mutex);
    if (const auto found = m_providers.find(user); found != m_providers.end()) {
        removed = std::move(found->second);
        m_providers.erase(found);
    }
    if (m_providers.empty()) {
        stopDataChannel();
    }
    lock.unlock();
}

void RpcDataProvider::attachCallNotificationsObserver(OvTypes::ContactId user, std::weak_ptr<ICallNotificationsObserver> observer,
                                                      ObserverId id)
{
    m_callNotificationsStorage->attachObserver(user, std::move(observer), id);
}

void RpcDataProvider::detachCallNotificationsObserver(ObserverId id) { m_callNotificationsStorage->detachObserver(id); }

void RpcDataProvider::stopProvider()
{
    std::unique_lock lock(m_mutex);
    stopDataChannel();
}

void RpcDataProvider::onServerStateChanged(ServiceState state)
{
    std::unique_lock lock(m_mutex);
    if (state == m_serviceState) {
        return;
    }
    m_serviceState = state;
    if (state == ServiceState::Running) {
        tryRunDataChannel();
    } else if (state == ServiceState::Stopped) {
        stopDataChannel();
    }
}

std::shared_ptr<ICallsDataProvider> RpcDataProvider::getProvider(std::optional<OvTypes::ContactId> userId) const
{
    std::shared_lock lock(m_mutex);
    if (userId && userId->value() > 0) {
        const auto found = m_providers.find(*userId);
        if (found == m_providers.end()) {
            throw Utilities::CheckException(fmt::format("Provider for user {} not found!", userId->value()));
        }
        return found->second;
    }
    if (m_providers.empty()) {
        throw Utilities::CheckException("RpcDataProvider: no providers available within unspecified user ID!");
    }
    return m_providers.begin()->second;
}

bool RpcDataProvider::isReadyForRun() const { return !m_providers.empty() && m_serviceState == ServiceState::Running; }

void RpcDataProvider::tryRunDataChannel()
{
    if (isReadyForRun()) {
        runDataChannel();
    }
}

void RpcDataProvider::runDataChannel()
{
    if (m_dataChannelOperation) {
        DATA_LOG(Error, "runDataChannel", "DataChannel is already launched!");
        return;
    }
    DATA_LOG(Info, "runDataChannel", "Run DataChannel!");
    m_dataChannelOperation = m_grpcClient->setupDataChannel(createGuardedCallback<calls::sdk::DataNotification>(
        [](const std::shared_ptr<RpcDataProvider>& self, const calls::sdk::DataNotification& notification) {
            self->onDataNotification(notification);
        }));
}

void RpcDataProvider::stopDataChannel()
{
    if (!m_dataChannelOperation) {
        return;
    }
    DATA_LOG(Info, "stopDataChannel", "Stop DataChannel!");
    const auto operation = *std::exchange(m_dataChannelOperation, std::nullopt);
    m_grpcClient->cancelOperation(operation);
}

void RpcDataProvider::restartDataChannel()
{
    std::unique_lock lock(m_mutex);
    stopDataChannel();
    tryRunDataChannel();
}

void RpcDataProvider::restartRpcServer()
{
    if (const auto controller = m_stateController.lock()) {
        controller->processEvent(ServiceEvent::RestartRpcServer);
    }
}

void RpcDataProvider::startRetryTimer()
{
    m_timer->start(createGuardedCallback([](const std::shared_ptr<RpcDataProvider>& self) { self->restartDataChannel(); }));
}

void RpcDataProvider::onFailedNotification(std::int32_t error)
{
    DATA_LOG(Error, "onDataNotification", "DataNotification failed, error({})!", error);
    if (error == calls::sdk::result::TimeToLiveExpired) {
        DATA_LOG(Warning, "onDataNotification", "data notifications stream is timed out, need to re-create it");
        startRetryTimer();
        return;
    }
    if (error != calls::sdk::result::ServiceStopped && error != calls::sdk::result::ServiceFailure) {
        return;
    }
    bool restartServer = false;
    {
        std::lock_guard lock(m_failureMutex);
        if (++m_failedNotificationCount >= m_failedNotificationLimit) {
            m_failedNotificationCount = 0;
            restartServer = true;
        }
    }
    if (!restartServer) {
        startRetryTimer();
        return;
    }
    DATA_LOG(Error, "onDataNotification", "DataNotification failed, restart RpcServer!");
    restartRpcServer();
}

void RpcDataProvider::onDataNotification(const calls::sdk::DataNotification& notification)
{
    if (notification.error != calls::sdk::result::Success) {
        onFailedNotification(notification.error);
        return;
    }
    {
        std::lock_guard lock(m_failureMutex);
        m_failedNotificationCount = 0;
    }
    if (!notification.request) {
        return;
    }
    // A request whose handler fails is dropped; the data channel goes on.
    try {
        std::visit(
            [this](const auto& request) {
                using Request = std::decay_t<decltype(request)>;
                if constexpr (std::is_same_v<Request, calls::sdk::NeedCallToken>) {
                    processNeedCallTokenRequest(request);
                } else if constexpr (std::is_same_v<Request, calls::sdk::NeedUsersInfo>) {
                    processNeedUsersInfoRequest(request);
                } else if constexpr (std::is_same_v<Request, calls::sdk::NeedContactList>) {
                    processNeedCandidatesInfoRequest(request);
                } else if constexpr (std::is_same_v<Request, calls::sdk::AddPartiesToCall>) {
                    processAddPartiesToCall(request);
                } else if constexpr (std::is_same_v<Request, calls::sdk::NetworkQualityInfo>) {
                    notifyNetworkQualityChanged(request);
                } else if constexpr (std::is_same_v<Request, calls::sdk::CreateCallLink>) {
                    processCreateCallLink(request);
                } else if constexpr (std::is_same_v<Request, std::string>) {
                    processNeedOpenDialogWithContact(request);
                } else if constexpr (std::is_same_v<Request, calls::sdk::StoreSession>) {
                    processStoreSessionRequest(request);
                }
                // Further pages of a contact list, avatars, recordings and fast hang-ups are not
                // served by the messenger's providers.
            },
            *notification.request);
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, "RpcDataProvider", kSource, "onDataNotification", "{}",
                  Utilities::GetCurrentExceptionInfo());
    }
}

template <class T>
void RpcDataProvider::provideDataToSdk(const T& data)
{
    m_grpcClient->provide(T(data),
                          createGuardedCallback<calls::sdk::DataNotification>(
                              [](const std::shared_ptr<RpcDataProvider>& self, const calls::sdk::DataNotification& notification) {
                                  self->onDataNotification(notification);
                              }));
}

template void RpcDataProvider::provideDataToSdk(const calls::sdk::DataCallToken&);
template void RpcDataProvider::provideDataToSdk(const calls::sdk::DataUsersInfo&);
template void RpcDataProvider::provideDataToSdk(const calls::sdk::DataContactListPage&);

#undef DATA_LOG

} // namespace Calls::Native
