#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ipc/ipc_requests.h"
#include "ipc/ipc_server_adapter.h"
#include "sdk/contracts/call_auth_provider.h"

namespace SDK {

// The calls SDK's call authorisation, obtained from the messenger over the IPC link: the call token
// of one messenger user, the application key, the API host and a stored session. Each operation
// asks the messenger again and waits for its answer with a deadline and one retry; sessions the SDK
// started go back to the messenger for storage. Main thread only.
class ZiredServiceCallAuthProviderImpl final : public CallAuthProvider {
    Q_OBJECT

public:
    ZiredServiceCallAuthProviderImpl(QString userId, std::shared_ptr<IpcServerAdapter> ipcServerAdapter,
                                     std::chrono::milliseconds answerTimeout = kIpcAnswerTimeout,
                                     IpcAnswerDeadline deadline = armIpcAnswerDeadline);
    ~ZiredServiceCallAuthProviderImpl() override;

    void loadAuthConfig(CallAuthConfigCallback callback) override;
    void refreshAuthConfig(CallAuthConfigCallback callback) override;
    void storeAuthSession(const calls::AuthSession& session) override;
    bool hasSameAuthCredentials(const CallAuthProvider& other) const override;
    bool isAnonym() const override;
    calls::ParticipantKeyCommon getSelfExternalId() const override;

private:
    enum class OperationState { Idle = 0, Loading = 1, Refreshing = 2 };

    bool updateState(CallAuthConfigCallback& callback, bool highPriority);
    void startOperation(CallAuthConfigCallback callback);
    void requestData();
    void onTimeout(const QString& requestId);
    void onResponse(const std::optional<SDK::ApiReqId>& requestId, const QString& token, const QString& host,
                    const std::optional<SDK::ApiAppKey>& appKey, std::optional<calls::AuthSession> session);
    void onDataReady(calls::CallAuthConfig config);
    void onDataFailure(const QString& message);

    QString m_userId;
    std::shared_ptr<IpcServerAdapter> m_ipcServerAdapter;
    OperationState m_state = OperationState::Idle;
    std::optional<QString> m_requestId;
    int m_retriesLeft = 1;
    CallAuthConfigCallback m_pendingCallback;
    std::chrono::milliseconds m_answerTimeout;
    IpcAnswerDeadline m_deadline;
};

} // namespace SDK
