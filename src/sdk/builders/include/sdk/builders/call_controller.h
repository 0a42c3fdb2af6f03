#pragma once

#include <QObject>

#include <memory>

#include "sdk/builders/calls_builder.h"
#include "sdk/models/sdk_registry.h"

namespace Controllers {

// Where the calls SDK starts a call connection for an account; a succeeded connection's call model
// goes to the call storage before its call id is announced. Main thread.
class CallController : public QObject, public ControllerBase {
    Q_OBJECT

public:
    // The builder gets the given factory, or the real one.
    explicit CallController(std::unique_ptr<Builders::CallConnectorFactory> factory = nullptr);
    ~CallController() override;

    // An empty ticket when the account is gone.
    SDK::CallConnectionTicket create(account::AccountKey key, std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                     SDK::CreateCallConnectionInfo info, SDK::CallSelectedArgs args);
    SDK::CallConnectionTicket joinCall(account::AccountKey key, std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                       SDK::JoinConnectionInfo info, SDK::CallSelectedArgs args);
    SDK::CallConnectionTicket handleIncoming(account::AccountKey key, std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                             SDK::IncomingConnectionInfo info, SDK::CallSelectedArgs args);
    void runConnection(SDK::CallConnectionTicket ticket);
    void scheduleCancel(const SDK::CallConnectionTicket& ticket, Builders::HangupReason reason);
    void deinit();

Q_SIGNALS:
    void gotConnectionReady(SDK::CallConnectionTicket ticket);
    void gotConnectionSuccess(SDK::CallConnectionTicket ticket, SDK::CallId callId);
    void gotConnectionError(SDK::CallConnectionTicket ticket, SDK::Error error);

private:
    void extractCallModel(SDK::CallConnectionTicket ticket);
    // The account's toggles; empty when the account has no data-models registry.
    std::optional<std_utils::WeakPtr<account::Toggles>> togglesOf(const account::AccountKey& key) const;

    Builders::CallsBuilder m_builder;
};

// Owns the call controller. The first registry built in the process publishes itself.
class ControllersRegistry : public rurud_calls_sdk::impl::core::SDKRegistry {
public:
    ControllersRegistry();
    ~ControllersRegistry() override;

    // A fresh call controller, replacing an earlier one after the new one exists.
    void init(std::unique_ptr<Builders::CallConnectorFactory> factory = nullptr);
    CallController* getCallController() const { return m_callController.get(); }

    static ControllersRegistry& instance();

private:
    std::unique_ptr<CallController> m_callController;
};

} // namespace Controllers
