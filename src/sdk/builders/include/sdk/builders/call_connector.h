#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <optional>

#include "foundation/single_ptr.h"
#include "sdk/account/account_key.h"
#include "sdk/account/toggles.h"
#include "sdk/adaptor/calls_adaptor.h"
#include "sdk/contracts/contracts_factory.h"
#include "sdk/models/call_model.h"
#include "sdk/models/sdk_registry.h"
#include "sdk/types/call_types.h"

namespace Builders {

using HangupReason = calls::signaling::HangupReason;

// One call connection from its creation to a live call model or to its failure. Main thread; the
// factory hands connectors out in shared pointers whose last release goes through deleteLater, so
// an owner may drop one from inside its own signal.
class CallConnector : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~CallConnector() override;

    virtual void start() = 0;
    virtual void run() = 0;
    virtual void cancel() = 0;
    virtual void deinit() = 0;
    // Exchanges the two connectors' tickets.
    virtual void swapTicket(CallConnector& other) = 0;
    virtual std::shared_ptr<SDK::ContractsFactory> getContractsFactory() const = 0;
    virtual SDK::CallConnectionTicket getTicket() const = 0;
    virtual std::optional<SDK::CallId> getCallId() const = 0;
    virtual QSharedPointer<Models::CallModel> getCallModel() const = 0;
    virtual bool isIncoming() const = 0;
    // True when the cancellation took effect: a hang-up is stored for readiness or was sent.
    virtual bool scheduleCancel(HangupReason reason) = 0;

Q_SIGNALS:
    void gotReady(SDK::CallConnectionTicket ticket, bool isHangupScheduled);
    void gotSuccess(SDK::CallConnectionTicket ticket);
    void gotError(SDK::CallConnectionTicket ticket, SDK::Error error);
    void gotHangupFailed(SDK::CallConnectionTicket ticket, Builders::HangupReason reason);
    void gotConcurrentCall(SDK::CallConnectionTicket ticket, QString callId, QString conversationParams);
};

// The common life of a connector, as one table of states:
//   Idle -start-> Started -init-> Initialized -core initialised-> ChainRunning -ready-> Ready -finish-> Succeeded,
//   cancel: any -> Cancelled -> Failed; any error: -> Failed.
class CallConnectorImpl : public CallConnector, public rurud_calls_sdk::impl::core::SDKBuilderBase {
    Q_OBJECT

public:
    enum State : int {
        Idle = 0,
        Cancelled = 1,
        Failed = 2,
        Started = 3,
        Initialized = 4,
        ChainRunning = 5,
        Ready = 6,
        Succeeded = 7,
    };

    CallConnectorImpl(std_utils::WeakPtr<account::Toggles> toggles, std::shared_ptr<SDK::ContractsFactory> contractsFactory);
    ~CallConnectorImpl() override;

    void start() override;
    void run() override;
    void cancel() override;
    void deinit() override;
    void swapTicket(CallConnector& other) override;
    std::shared_ptr<SDK::ContractsFactory> getContractsFactory() const override { return m_contractsFactory; }
    SDK::CallConnectionTicket getTicket() const override { return m_ticket; }
    std::optional<SDK::CallId> getCallId() const override;
    QSharedPointer<Models::CallModel> getCallModel() const override { return m_callModel; }
    bool isIncoming() const override { return false; }
    bool scheduleCancel(HangupReason reason) override;

    State getState() const { return m_state; }

protected:
    virtual void prepare();
    virtual QSharedPointer<Models::CallModel> createCallModel() = 0;
    virtual qcalls::CallFlow getCallFlow() = 0;
    virtual qcalls::CommonCallInfo getCommonCallInfo() = 0;

    void init();
    void finish();
    void setReady();
    void emitError(SDK::Error error);
    void onCallEnded(const SDK::CallId& callId, const QString& errorText, const QString& errorCaption, bool isForAll,
                     const calls::events::EndOfCall& event);

    const std::shared_ptr<qcalls::CallsAdaptor>& adaptor() const { return m_adaptor; }
    const QSharedPointer<Models::CallModel>& callModel() const { return m_callModel; }

private:
    void startCallChain();
    void onCallInitFailure(const QString& text);

    std::shared_ptr<SDK::ContractsFactory> m_contractsFactory;
    SDK::CallConnectionTicket m_ticket;
    State m_state = Idle;
    std::shared_ptr<SDK::CallAuthProvider> m_callAuthProvider;
    std_utils::WeakPtr<account::Toggles> m_toggles;
    std::shared_ptr<qcalls::CallsAdaptor> m_adaptor;
    QSharedPointer<Models::CallModel> m_callModel;
    std::optional<HangupReason> m_scheduledHangupReason;
};

} // namespace Builders
