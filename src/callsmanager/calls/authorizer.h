#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "callsmanager/call_initiator.h"
#include "callsmanager/sdk_params.h"
#include "calls/rpc_data_provider.h"
#include "foundation/guarded_shared_from_this.h"
#include "rpc/client.h"

namespace Calls::Native {

// Logs the messenger's users into the service and out again. The last login is remembered and sent
// again each time the service's status stream comes up, so a restarted service gets its user back.
// Any thread; answers run the callbacks on the RPC library's thread.
class Authorizer final : public IAuthorizer, public ISdkParamsObserver, public Utilities::GuardedSharedFromThis<Authorizer> {
public:
    struct LoginCredentials {
        OvTypes::ContactId user;
        std::string token;
        std::function<void(AuthorizationResult)> callback;
    };

    static std::shared_ptr<Authorizer> create(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                              std::shared_ptr<IRpcDataProvider> dataProvider);

    Authorizer(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<IRpcDataProvider> dataProvider, CreateGuard);

    void login(OvTypes::ContactId userId, std::string token, std::function<void(AuthorizationResult)> callback) override;
    void logout(OvTypes::ContactId userId, std::function<void(AuthorizationResult)> callback) override;
    void initUser(OvTypes::ContactId userId, std::shared_ptr<ICallsDataProvider> provider) override;
    void deinitUser(OvTypes::ContactId userId) override;
    void pushConfig(std::string config, std::function<void(ConfigResult)> callback) override;

    // Reacts only to ServiceConnected holding a bool, and only to its change to true.
    void onSdkParamChanged(SdkParamId id, SdkParamValue value) override;

private:
    void sendLogin(LoginCredentials credentials);

    std::shared_ptr<calls::sdk::GrpcClientApi> m_client;
    std::shared_ptr<IRpcDataProvider> m_dataProvider;
    std::mutex m_mutex;
    std::atomic<bool> m_ready{false};
    std::optional<LoginCredentials> m_login;
};

} // namespace Calls::Native
