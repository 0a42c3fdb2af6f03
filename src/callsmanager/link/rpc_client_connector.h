#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "link/logged_users.h"
#include "foundation/not_nullable_ptr.h"
#include "foundation/timers.h"
#include "rpc/client.h"
#include "sdk_params_provider.h"
#include "states/state_controller.h"

namespace Calls::Native {

enum class ConnectionResult : std::int32_t {
    Success = 0,
    Failure = 1,
    // Ended by disconnect().
    Stopped = 2,
};

class IRpcClientConnector {
public:
    virtual ~IRpcClientConnector() = default;
    // Asks the service for its status until it answers: up to three tries, the first at once and
    // each later one after a pause.
    virtual ConnectionResult connectToServer(std::chrono::milliseconds timeout) = 0;
    // Opens the status stream and waits for its first status.
    virtual ConnectionResult subscribeToStatus(std::chrono::milliseconds timeout) = 0;
    // Stops following the service and wakes whatever waits.
    virtual void disconnect() = 0;
};

// Proves that the service answers, follows its status stream and copies each status into the
// logged users and the service parameters.
class RpcClientConnector final : public IRpcClientConnector, public std::enable_shared_from_this<RpcClientConnector> {
public:
    enum class ConnectorState : std::uint8_t {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        Subscribing = 3,
        Subscribed = 4,
        Streaming = 5,
    };

    static std::shared_ptr<RpcClientConnector>
    create(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<ILoggedUsers> loggedUsers,
           std::weak_ptr<Application::States::IStateController> stateController, std::shared_ptr<Utilities::Timers::ITimer> timer,
           std::shared_ptr<ISdkParamsStorage> paramsStorage, std::chrono::milliseconds retryPause);

    RpcClientConnector(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<ILoggedUsers> loggedUsers,
                       std::weak_ptr<Application::States::IStateController> stateController,
                       std::shared_ptr<Utilities::Timers::ITimer> timer, std::shared_ptr<ISdkParamsStorage> paramsStorage,
                       std::chrono::milliseconds retryPause);

    ConnectionResult connectToServer(std::chrono::milliseconds timeout) override;
    ConnectionResult subscribeToStatus(std::chrono::milliseconds timeout) override;
    void disconnect() override;

    ConnectorState state() const { return m_state.load(); }

private:
    // A flag raised by one thread and consumed by the waiter, whether woken or timed out.
    class Signal {
    public:
        void raise();
        void lower();
        // False on time-out; the flag is lowered either way.
        bool wait(std::chrono::milliseconds timeout);

    private:
        std::mutex m_mutex;
        std::condition_variable m_condition;
        bool m_raised = false;
    };

    void onStatusAnswer(std::uint64_t request, const calls::sdk::StatusNotification& status);
    void onStreamStatus(std::uint64_t subscription, const calls::sdk::StatusNotification& status);
    void processFirstResponse(const calls::sdk::StatusNotification& status);
    void onStatusNotification(const calls::sdk::StatusNotification& status);
    void updateStatus(const calls::sdk::StatusNotification& status);
    void resubscribe();
    void restartRpcClient();

    void setState(ConnectorState state);
    // Moves from `from` to `to` only when the state is still `from`.
    bool transition(ConnectorState from, ConnectorState to);
    // Moves to `to` unless a disconnect came first.
    void leaveUnlessDisconnected(ConnectorState to);
    void onStateChanged(ConnectorState from, ConnectorState to);

    std::shared_ptr<calls::sdk::GrpcClientApi> m_client;
    std::shared_ptr<ILoggedUsers> m_loggedUsers;
    std::weak_ptr<Application::States::IStateController> m_stateController;
    std::shared_ptr<Utilities::Timers::ITimer> m_timer;
    Utilities::NotNullablePtr<std::shared_ptr<ISdkParamsStorage>> m_paramsStorage;
    std::chrono::milliseconds m_retryPause;
    std::atomic<ConnectorState> m_state{ConnectorState::Disconnected};
    Signal m_response;
    Signal m_cancel;
    // Answers of an earlier try or streams of an earlier subscription are told apart by these.
    std::atomic<std::uint64_t> m_statusRequest{0};
    std::atomic<std::uint64_t> m_subscription{0};
};

} // namespace Calls::Native
