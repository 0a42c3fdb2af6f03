#pragma once

#include <QObject>
#include <QSharedPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "sdk/builders/call_connectors.h"

namespace Builders {

// Turns requests to create, join or take a call into call connections: prepares one at a time in
// ticket order (cold, in flight, warm), cancels them in every state, hangs calls up outside their
// connection when needed and settles concurrent calls. Main thread.
class CallsBuilder : public QObject, public rurud_calls_sdk::impl::core::SDKBuilderBase {
    Q_OBJECT

public:
    CallsBuilder(std::function<bool(QString)> callActivityChecker, std::unique_ptr<CallConnectorFactory> factory);
    ~CallsBuilder() override;

    SDK::CallConnectionTicket create(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                     std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::CreateCallConnectionInfo info,
                                     SDK::CallSelectedArgs args);
    SDK::CallConnectionTicket joinCall(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                       std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::JoinConnectionInfo info,
                                       SDK::CallSelectedArgs args);
    // A call that is active, warm or in flight is refused: the ticket belongs to no connection and
    // its CONCURRENT_CALL error arrives from the event loop.
    SDK::CallConnectionTicket handleIncoming(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                             std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                             SDK::IncomingConnectionInfo info, SDK::CallSelectedArgs args);
    void run(SDK::CallConnectionTicket ticket);
    // Empty when the ticket is not warm.
    QSharedPointer<Models::CallModel> extractCallModel(SDK::CallConnectionTicket ticket);
    void scheduleCancel(SDK::CallConnectionTicket ticket, HangupReason reason);
    void deinit();

Q_SIGNALS:
    void gotReady(SDK::CallConnectionTicket ticket);
    void gotSuccess(SDK::CallConnectionTicket ticket);
    void gotError(SDK::CallConnectionTicket id, SDK::Error error);

private:
    struct Helper {
        std::shared_ptr<CallConnector> connector;
    };
    using ConcurrentCallHandler = std::function<void(QString, QString)>;
    struct HelperContext {
        std::shared_ptr<CallConnector> connector;
        std::optional<ConcurrentCallHandler> concurrentCallHandler;
    };

    SDK::CallConnectionTicket insertHelper(HelperContext context);
    void connectHelper(const Helper& helper);
    void scheduleNext();
    void backupHangupMechanism(const Helper& helper, HangupReason reason);
    void handleConcurrentIncoming(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                  std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                  SDK::ConcurrentIncomingConnectionInfo info, SDK::CallSelectedArgs args);
    bool isInFlight(const SDK::CallConnectionTicket& ticket) const;

    void onReady(SDK::CallConnectionTicket ticket, bool isHangupScheduled);
    void onSuccess(SDK::CallConnectionTicket ticket);
    void onError(SDK::CallConnectionTicket ticket, const SDK::Error& error);
    void onHangupFailed(SDK::CallConnectionTicket ticket, HangupReason reason);
    void onConcurrentCall(SDK::CallConnectionTicket ticket, const QString& callId, const QString& conversationParams);

    std::function<bool(QString)> m_callActivityChecker;
    std::unique_ptr<CallConnectorFactory> m_factory;
    std::map<SDK::CallConnectionTicket, HelperContext, SDK::TicketOrder> m_coldHelpers;
    std::unordered_map<SDK::CallConnectionTicket, Helper> m_warmHelpers;
    std::optional<std::pair<SDK::CallConnectionTicket, HelperContext>> m_bakeHelper;
    std::unordered_map<SDK::CallConnectionTicket, Helper> m_termHelpers;
};

} // namespace Builders
