#pragma once

#include <atomic>
#include <memory>

#include "callsmanager/call_initiator.h"
#include "callsmanager/sdk_params.h"
#include "data/rpc_data_provider.h"
#include "foundation/guarded_shared_from_this.h"
#include "rpc/client.h"

namespace Calls::Native {

// Follows whether the service link is up, which decides when a login can go out.
class Authorizer final : public IAuthorizer,
                         public ISdkParamsObserver,
                         public Utilities::GuardedSharedFromThis<Authorizer> {
public:
    static std::shared_ptr<Authorizer> create(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                              std::shared_ptr<IRpcDataProvider> dataProvider);

    Authorizer(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<IRpcDataProvider> dataProvider,
               CreateGuard);

    // Reacts only to ServiceConnected holding a bool.
    void onSdkParamChanged(SdkParamId id, SdkParamValue value) override;

    bool isServiceConnected() const { return m_serviceConnected.load(); }

private:
    std::shared_ptr<calls::sdk::GrpcClientApi> m_client;
    std::shared_ptr<IRpcDataProvider> m_dataProvider;
    std::atomic<bool> m_serviceConnected{false};
};

} // namespace Calls::Native
