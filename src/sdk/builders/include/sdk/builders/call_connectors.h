#pragma once

#include <memory>
#include <optional>

#include "sdk/builders/call_connector.h"
#include "sdk/contracts/join_connection_info.h"

namespace Builders {

// An outgoing call this client creates: one-to-one with one participant, a group call otherwise,
// or a fast call whose conversation the messenger set up.
class CallCreator : public CallConnectorImpl {
    Q_OBJECT

public:
    CallCreator(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::CreateCallConnectionInfo info,
                SDK::CallSelectedArgs args);

    std::optional<SDK::CallId> getCallId() const override;
    // The JSON object of a regular start request.
    static QString createPayload(bool cameraOn, bool groupCall, const QString& creationPayload);

protected:
    QSharedPointer<Models::CallModel> createCallModel() override;
    qcalls::CallFlow getCallFlow() override;
    qcalls::CommonCallInfo getCommonCallInfo() override;

private:
    std::size_t participantCount() const;

    account::AccountKey m_accountKey;
    SDK::CreateCallConnectionInfo m_connectionInfo;
    SDK::CallSelectedArgs m_selectedArgs;
};

// A call joined by link or by fast join information, once the host's resolver has answered.
class CallJoiner : public CallConnectorImpl {
    Q_OBJECT

public:
    CallJoiner(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
               std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::JoinConnectionInfo info, SDK::CallSelectedArgs args);

    std::optional<SDK::CallId> getCallId() const override;

protected:
    void prepare() override;
    QSharedPointer<Models::CallModel> createCallModel() override;
    qcalls::CallFlow getCallFlow() override;
    qcalls::CommonCallInfo getCommonCallInfo() override;

private:
    void onJoinInfoResolved(SDK::ResolvedJoinConnectionInfo info);
    void onJoinInfoError(SDK::Error error);

    account::AccountKey m_accountKey;
    SDK::JoinConnectionInfo m_connectionInfo;
    SDK::CallSelectedArgs m_selectedArgs;
    std::shared_ptr<SDK::JoinConnectionInfoResolver> m_joinResolver;
    std::optional<QString> m_internalJoinLink;
    std::optional<QString> m_fastConversationId;
    std::optional<QString> m_fastCallerParams;
};

// An incoming call: ready when the core reports it connected, accepted when its owner runs it.
class IncomingHandler : public CallConnectorImpl {
    Q_OBJECT

public:
    IncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                    std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::IncomingConnectionInfo info,
                    SDK::CallSelectedArgs args);

    void run() override;
    bool isIncoming() const override { return true; }
    std::optional<SDK::CallId> getCallId() const override;

protected:
    QSharedPointer<Models::CallModel> createCallModel() override;
    qcalls::CallFlow getCallFlow() override;
    qcalls::CommonCallInfo getCommonCallInfo() override;

    account::AccountKey m_accountKey;
    SDK::IncomingConnectionInfo m_connectionInfo;
    SDK::CallSelectedArgs m_selectedArgs;
};

// An incoming call that arrived for the call this client was creating; it takes that call's ticket.
class ConcurrentIncomingHandler : public IncomingHandler {
    Q_OBJECT

public:
    ConcurrentIncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                              std::shared_ptr<SDK::ContractsFactory> contractsFactory, SDK::ConcurrentIncomingConnectionInfo info,
                              SDK::CallSelectedArgs args);

    std::optional<SDK::CallId> getCallId() const override;

protected:
    qcalls::CallFlow getCallFlow() override;

private:
    SDK::ConcurrentIncomingConnectionInfo m_concurrentInfo;
};

// Makes the connectors of new call connections, constructed and not started.
class CallConnectorFactory {
public:
    virtual ~CallConnectorFactory();

    virtual std::shared_ptr<CallConnector> createCallCreator(account::AccountKey key,
                                                             std_utils::WeakPtr<account::Toggles> toggles,
                                                             std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                             SDK::CreateCallConnectionInfo info, SDK::CallSelectedArgs args) = 0;
    virtual std::shared_ptr<CallConnector> createCallJoiner(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                            std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                            SDK::JoinConnectionInfo info, SDK::CallSelectedArgs args) = 0;
    virtual std::shared_ptr<CallConnector> createIncomingHandler(account::AccountKey key,
                                                                 std_utils::WeakPtr<account::Toggles> toggles,
                                                                 std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                                 SDK::IncomingConnectionInfo info,
                                                                 SDK::CallSelectedArgs args) = 0;
    virtual std::shared_ptr<CallConnector>
    createConcurrentIncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                    std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                    SDK::ConcurrentIncomingConnectionInfo info, SDK::CallSelectedArgs args) = 0;
};

// Connectors released through the event loop, so the last owner may drop one inside its own signal.
class CallConnectorFactoryImpl : public CallConnectorFactory {
public:
    std::shared_ptr<CallConnector> createCallCreator(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                     std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                     SDK::CreateCallConnectionInfo info, SDK::CallSelectedArgs args) override;
    std::shared_ptr<CallConnector> createCallJoiner(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                    std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                    SDK::JoinConnectionInfo info, SDK::CallSelectedArgs args) override;
    std::shared_ptr<CallConnector> createIncomingHandler(account::AccountKey key, std_utils::WeakPtr<account::Toggles> toggles,
                                                         std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                         SDK::IncomingConnectionInfo info, SDK::CallSelectedArgs args) override;
    std::shared_ptr<CallConnector> createConcurrentIncomingHandler(account::AccountKey key,
                                                                   std_utils::WeakPtr<account::Toggles> toggles,
                                                                   std::shared_ptr<SDK::ContractsFactory> contractsFactory,
                                                                   SDK::ConcurrentIncomingConnectionInfo info,
                                                                   SDK::CallSelectedArgs args) override;
};

} // namespace Builders
