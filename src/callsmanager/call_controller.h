#pragma once

#include <atomic>
#include <memory>

#include "callsmanager/call_controller.h"
#include "calls_thread_producer.h"
#include "constants_provider.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/not_nullable_ptr.h"
#include "foundation/observer_storage.h"
#include "link/service_state.h"
#include "rpc/client.h"

namespace Calls::Native {

// Turns the messenger's requests about the call window, view, hand, media, diagnostics and
// settings into RPC requests to the service. Keeps only the call window state, learnt from the
// answers to its own show and hide requests.
class CallController final : public ICallController,
                             public IServiceStateObserver,
                             public Utilities::GuardedSharedFromThis<CallController>,
                             public CallsThreadProducerMixin<CallController> {
public:
    static std::shared_ptr<CallController> create(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                                  std::shared_ptr<ICallsThreadScheduler> scheduler,
                                                  std::shared_ptr<IProcess> sdkProcess,
                                                  std::shared_ptr<StaticConfig::IConstantsProvider> constants);

    CallController(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<ICallsThreadScheduler> scheduler,
                   std::shared_ptr<IProcess> sdkProcess, std::shared_ptr<StaticConfig::IConstantsProvider> constants,
                   CreateGuard);

    void attachCallWindowStateObserver(std::weak_ptr<ICallWindowStateObserver> observer) override;
    void detachCallWindowStateObserver(std::weak_ptr<ICallWindowStateObserver> observer) override;
    WindowState getWindowState() const override { return m_windowState.load(); }
    void hideWindow(std::string reqId) override;
    void showWindow(std::string reqId) override;
    void delegateShowWindow(std::string reqId) override;

    std::int64_t changeMediaSettings(std::optional<std::string> callId, MediaSettingsSpan settings) override;
    void setDevicesState(std::string callId, OvTypes::Calls::MediaDevicesState state) override;
    void setMediaSettings(std::optional<std::string> callId, OvTypes::Calls::MediaDevicesState state) override;

    void setHandState(std::string callId, OvTypes::Calls::HandState state) override;
    void setViewMode(std::string callId, OvTypes::Calls::ViewMode mode) override;
    void setPageIndexForMode(std::string callId, int pageIndex, OvTypes::Calls::ViewMode mode) override;

    void sendDiagnosticsReport(std::optional<std::string> text,
                               std::optional<std::vector<std::variant<RegexCollectorSpec>>> collectors) override;

    void pushSettings(OvTypes::ContactId userId, std::string config, std::function<void(OperationResult)> callback) override;
    void requestInternalParams(Utilities::Flags<Capability> capabilities, std::function<void(std::string)> callback) override;

    // The service state changes nothing here: the RPC client decides whether a request goes out.
    void onServerStateChanged(ServiceState state) override {}

private:
    void requestWindow(std::string reqId, calls::sdk::WindowAction action, std::optional<bool> casual);
    void updateWindowState(WindowState state);

    std::shared_ptr<calls::sdk::GrpcClientApi> m_client;
    std::shared_ptr<IProcess> m_process;
    Utilities::NotNullablePtr<std::shared_ptr<StaticConfig::IConstantsProvider>> m_constants;
    std::unique_ptr<Utilities::MethodObserverComposer<ICallWindowStateObserver>> m_observers;
    std::atomic<WindowState> m_windowState{WindowState::Hidden};
};

} // namespace Calls::Native
