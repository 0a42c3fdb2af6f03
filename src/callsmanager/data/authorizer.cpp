#include "data/authorizer.h"

#include <utility>

#include "foundation/check_exception.h"

namespace Calls::Native {

std::shared_ptr<Authorizer> Authorizer::create(std::shared_ptr<calls::sdk::GrpcClientApi> client,
                                               std::shared_ptr<IRpcDataProvider> dataProvider)
{
    return createShared(std::move(client), std::move(dataProvider));
}

Authorizer::Authorizer(std::shared_ptr<calls::sdk::GrpcClientApi> client, std::shared_ptr<IRpcDataProvider> dataProvider,
                       CreateGuard)
    : m_client(std::move(client))
    , m_dataProvider(std::move(dataProvider))
{
    if (!m_client) {
        throw Utilities::CheckException("Authorizer: grpcClient is empty!");
    }
    if (!m_dataProvider) {
        throw Utilities::CheckException("Authorizer: rpcDataProvider is empty!");
    }
}

void Authorizer::onSdkParamChanged(SdkParamId id, SdkParamValue value)
{
    if (id != SdkParamId::ServiceConnected) {
        return;
    }
    if (const auto* connected = std::get_if<bool>(&value)) {
        m_serviceConnected.store(*connected);
    }
}

} // namespace Calls::Native
