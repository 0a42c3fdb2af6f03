#include "link/rpc_client_connector.h"

#include <fmt/ranges.h>

#include <ranges>
#include <utility>
#include <vector>

#include "foundation/check_exception.h"
#include "log.h"
#include "link/service_events.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_client_connector";
constexpr const char* kCategory = "RpcClientConnector";
constexpr int kConnectTries = 3;
constexpr std::chrono::milliseconds kResubscribeTimeout{30000};

using State = RpcClientConnector::ConnectorState;

std::vector<OvTypes::Calls::MediaDeviceInfo> toDevices(const std::vector<calls::sdk::MediaDeviceInfo>& devices)
{
    std::vector<OvTypes::Calls::MediaDeviceInfo> result;
    result.reserve(devices.size());
    for (const auto& device : devices) {
        result.push_back({device.id, device.name, device.isDefault != 0, device.isCommunication != 0});
    }
    return result;
}

std::string joinIds(const std::vector<calls::sdk::MediaDeviceInfo>& devices)
{
    return fmt::format("{}", fmt::join(devices | std::views::transform(&calls::sdk::MediaDeviceInfo::id), ", "));
}

} // namespace

void RpcClientConnector::Signal::raise()
{
    {
        std::lock_guard lock(m_mutex);
        m_raised = true;
    }
    m_condition.notify_one();
}

void RpcClientConnector::Signal::lower()
{
    std::lock_guard lock(m_mutex);
    m_raised = false;
}

bool RpcClientConnector::Signal::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const bool raised = m_condition.wait_for(lock, timeout, [this] { return m_raised; });
    m_raised = false;
    return raised;
}

std::shared_ptr<RpcClientConnector>
RpcClientConnector::create(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<ILoggedUsers> loggedUsers,
                           std::weak_ptr<Application::States::IStateController> stateController,
                           std::shared_ptr<Utilities::Timers::ITimer> timer, std::shared_ptr<ISdkParamsStorage> paramsStorage,
                           std::chrono::milliseconds retryPause)
{
    return std::make_shared<RpcClientConnector>(std::move(client), std::move(loggedUsers), std::move(stateController),
                                                std::move(timer), std::move(paramsStorage), retryPause);
}

RpcClientConnector::RpcClientConnector(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                       std::shared_ptr<ILoggedUsers> loggedUsers,
                                       std::weak_ptr<Application::States::IStateController> stateController,
                                       std::shared_ptr<Utilities::Timers::ITimer> timer,
                                       std::shared_ptr<ISdkParamsStorage> paramsStorage, std::chrono::milliseconds retryPause)
    : m_client(std::move(client))
    , m_loggedUsers(std::move(loggedUsers))
    , m_stateController(std::move(stateController))
    , m_timer(std::move(timer))
    , m_paramsStorage(std::move(paramsStorage))
    , m_retryPause(retryPause)
{
    if (!m_client) {
        throw Utilities::CheckException("RpcClientConnector: grpcClient is empty!");
    }
    if (!m_loggedUsers) {
        throw Utilities::CheckException("RpcClientConnector: loggedUsers is empty!");
    }
    if (!m_timer) {
        throw Utilities::CheckException("RpcClientConnector: timer is empty!");
    }
    if (m_stateController.expired()) {
        throw Utilities::CheckException("RpcClientConnector: stateController is empty!");
    }
}

ConnectionResult RpcClientConnector::connectToServer(std::chrono::milliseconds timeout)
{
    if (m_state.load() != State::Disconnected) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "connectToServer", "RpcClientConnector state is not correct!");
        return ConnectionResult::Failure;
    }
    // A signal raised for an earlier connection must not end a wait of this one.
    m_response.lower();
    m_cancel.lower();
    setState(State::Connecting);
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        // The service has reported its port, so the first try goes out at once; the pause only
        // spaces the tries after a failed answer.
        if (attempt > 0) {
            m_cancel.wait(m_retryPause);
            if (m_state.load() == State::Disconnected) {
                return ConnectionResult::Stopped;
            }
        }
        const auto request = ++m_statusRequest;
        m_client->getStatus({}, [weak = weak_from_this(), request](const calls::sdk::StatusNotification& status) {
            if (const auto self = weak.lock()) {
                self->onStatusAnswer(request, status);
            }
        });
        if (!m_response.wait(timeout)) {
            // Its answer may still come; it must not count for a later try.
            ++m_statusRequest;
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "connectToServer", "getStatus timed out!");
            leaveUnlessDisconnected(State::Disconnected);
            return ConnectionResult::Failure;
        }
        const auto state = m_state.load();
        if (state == State::Disconnected) {
            return ConnectionResult::Stopped;
        }
        if (state == State::Connected) {
            return ConnectionResult::Success;
        }
    }
    leaveUnlessDisconnected(State::Disconnected);
    return ConnectionResult::Failure;
}

void RpcClientConnector::onStatusAnswer(std::uint64_t request, const calls::sdk::StatusNotification& status)
{
    if (request != m_statusRequest.load()) {
        // The answer of a try whose wait has already timed out.
        return;
    }
    if (status.apiError == calls::sdk::result::Success) {
        if (!transition(State::Connecting, State::Connected)) {
            CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                      "getStatus response: RpcClientConnector state is not correct!");
        }
    } else if (m_state.load() == State::Connecting) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()", "getStatus failed, api result == {}",
                  status.apiError);
    } else {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                  "getStatus response: RpcClientConnector state is not correct!");
    }
    m_response.raise();
}

ConnectionResult RpcClientConnector::subscribeToStatus(std::chrono::milliseconds timeout)
{
    if (m_state.load() != State::Connected) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "subscribeToStatus", "RpcClientConnector state is not correct!");
        return ConnectionResult::Failure;
    }
    m_response.lower();
    const auto subscription = ++m_subscription;
    setState(State::Subscribing);
    m_client->subscribeToStatusStream({}, [weak = weak_from_this(), subscription](const calls::sdk::StatusNotification& status) {
        if (const auto self = weak.lock()) {
            self->onStreamStatus(subscription, status);
        }
    });
    const bool answered = m_response.wait(timeout);
    const auto state = m_state.load();
    if (answered && (state == State::Subscribed || state == State::Streaming)) {
        return ConnectionResult::Success;
    }
    leaveUnlessDisconnected(State::Connected);
    return ConnectionResult::Failure;
}

void RpcClientConnector::onStreamStatus(std::uint64_t subscription, const calls::sdk::StatusNotification& status)
{
    if (subscription != m_subscription.load()) {
        // A stream of a subscription that was given up; a newer one follows the service now.
        return;
    }
    // Runs on the RPC library's thread, which must not see an exception.
    try {
        switch (m_state.load()) {
        case State::Subscribing:
            processFirstResponse(status);
            break;
        case State::Subscribed:
        case State::Streaming:
            onStatusNotification(status);
            break;
        default:
            break;
        }
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()", "status handling failed: {}",
                  Utilities::GetCurrentExceptionInfo());
    }
}

void RpcClientConnector::processFirstResponse(const calls::sdk::StatusNotification& status)
{
    if (status.apiError != calls::sdk::result::Success) {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "processFirstResponse",
                  "process first response failed({}). restart server", status.apiError);
    } else if (status.health && status.loggedUsers && status.activeCalls && status.microphones && status.speakers &&
               status.cameras) {
        if (transition(State::Subscribing, State::Subscribed)) {
            updateStatus(status);
            CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "processFirstResponse", "processFirstResponse success!");
        }
    } else {
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "processFirstResponse", "first StatusNotification is malformed");
    }
    m_response.raise();
}

void RpcClientConnector::onStatusNotification(const calls::sdk::StatusNotification& status)
{
    if (status.apiError == calls::sdk::result::Success) {
        transition(State::Subscribed, State::Streaming);
        updateStatus(status);
        return;
    }
    CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "onStatusNotification",
              "process notification response with error({}).", status.apiError);
    switch (status.apiError) {
    case calls::sdk::result::TimeToLiveExpired:
        CALLS_LOG(Logger::Severity::Warning, kCategory, kSource, "onStatusNotification",
                  "status notifications stream is timed out, need to re-create it");
        if (transition(State::Streaming, State::Connected) || transition(State::Subscribed, State::Connected)) {
            m_timer->start([weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->resubscribe();
                }
            });
        }
        break;
    case calls::sdk::result::ServiceStopped:
    case calls::sdk::result::ServiceFailure:
        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "onStatusNotification",
                  "process notification response failed({}). restart client", status.apiError);
        restartRpcClient();
        break;
    default:
        break;
    }
}

void RpcClientConnector::resubscribe()
{
    if (subscribeToStatus(kResubscribeTimeout) == ConnectionResult::Success) {
        return;
    }
    // Left Connected, nothing would open the stream again: the client is restarted instead.
    if (m_state.load() == State::Connected) {
        restartRpcClient();
    }
}

void RpcClientConnector::restartRpcClient()
{
    if (const auto controller = m_stateController.lock()) {
        controller->processEvent(ServiceEvent::RestartRpcClient);
    }
}

void RpcClientConnector::updateStatus(const calls::sdk::StatusNotification& status)
{
    if (status.loggedUsers) {
        std::vector<OvTypes::ContactId> users;
        users.reserve(status.loggedUsers->size());
        for (const auto& text : *status.loggedUsers) {
            users.push_back(toUserId(text));
        }
        if (users != m_loggedUsers->getUsers()) {
            CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "updateStatus", "Update logged users: '{}'",
                      fmt::join(*status.loggedUsers, ", "));
        }
        m_loggedUsers->setUsers(std::move(users));
    }
    const auto logTexts = [](const char* format, const std::vector<std::string>& texts) {
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "updateStatus", fmt::runtime(format), fmt::join(texts, ", "));
    };
    const auto logDevices = [](const char* format, const std::vector<calls::sdk::MediaDeviceInfo>& devices) {
        if (Logger::needWriteSeverity(Logger::Severity::Info)) {
            CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "updateStatus", fmt::runtime(format), joinIds(devices));
        }
    };
    if (status.cameras) {
        logTexts("Update cameras set: {}", *status.cameras);
        m_paramsStorage->setValue(SdkParamId::CamerasSet, *status.cameras);
    }
    if (status.microphones) {
        logTexts("Update microphones set: {}", *status.microphones);
        m_paramsStorage->setValue(SdkParamId::MicrophonesSet, *status.microphones);
    }
    if (status.speakers) {
        logTexts("Update speakers set: {}", *status.speakers);
        m_paramsStorage->setValue(SdkParamId::SpeakersSet, *status.speakers);
    }
    if (status.microphonesV2) {
        logDevices("Update microphones set v2: '{}'", *status.microphonesV2);
        m_paramsStorage->setValue(SdkParamId::MicrophonesSetV2, toDevices(*status.microphonesV2));
    }
    if (status.speakersV2) {
        logDevices("Update speakers set v2: '{}'", *status.speakersV2);
        m_paramsStorage->setValue(SdkParamId::SpeakersSetV2, toDevices(*status.speakersV2));
    }
    if (status.camerasV2) {
        logDevices("Update cameras set v2: '{}'", *status.camerasV2);
        m_paramsStorage->setValue(SdkParamId::CamerasSetV2, toDevices(*status.camerasV2));
    }
    if (status.displaysV2) {
        logDevices("Update displays set v2: '{}'", *status.displaysV2);
        m_paramsStorage->setValue(SdkParamId::DisplaysSetV2, toDevices(*status.displaysV2));
    }
    if (status.displayMode) {
        const auto received = static_cast<unsigned>(*status.displayMode);
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "updateStatus", "Update displayMode: '{}'", received);
        m_paramsStorage->setValue(SdkParamId::DisplayMode,
                                  received == 1 ? OvTypes::Calls::DisplayMode::Replicated
                                                : OvTypes::Calls::DisplayMode::Individual);
    }
    if (status.speakerVolume) {
        const auto& volume = *status.speakerVolume;
        CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "updateStatus", "Update speaker volume: [{}:{}:{}]; mute: {}",
                  volume.minimum, volume.current, volume.maximum, volume.mute);
        m_paramsStorage->setValue(SdkParamId::SpeakerVolume,
                                  OvTypes::Calls::SpeakerVolumeInfo{volume.minimum, volume.maximum, volume.current, volume.mute});
    }
}

void RpcClientConnector::disconnect()
{
    const auto old = m_state.exchange(State::Disconnected);
    onStateChanged(old, State::Disconnected);
    if (old == State::Connecting) {
        m_cancel.raise();
        m_response.raise();
    } else if (old == State::Subscribing) {
        m_response.raise();
    }
}

void RpcClientConnector::setState(ConnectorState state) { onStateChanged(m_state.exchange(state), state); }

bool RpcClientConnector::transition(ConnectorState from, ConnectorState to)
{
    auto expected = from;
    if (!m_state.compare_exchange_strong(expected, to)) {
        return false;
    }
    onStateChanged(from, to);
    return true;
}

void RpcClientConnector::leaveUnlessDisconnected(ConnectorState to)
{
    auto current = m_state.load();
    while (current != State::Disconnected && !m_state.compare_exchange_weak(current, to)) {}
    if (current != State::Disconnected) {
        onStateChanged(current, to);
    }
}

void RpcClientConnector::onStateChanged(ConnectorState from, ConnectorState to)
{
    if (from == to) {
        return;
    }
    if (from == State::Streaming) {
        m_paramsStorage->setValue(SdkParamId::ServiceConnected, false);
    } else if (to == State::Subscribing) {
        m_paramsStorage->setValue(SdkParamId::ServiceConnected, true);
    }
}

} // namespace Calls::Native
