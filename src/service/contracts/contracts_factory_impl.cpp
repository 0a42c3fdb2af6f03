#include "contracts/contracts_factory_impl.h"

#include "contracts/call_auth_provider_impl.h"
#include "contracts/join_connection_info_resolver_impl.h"
#include "sdk/account/account.h"

namespace SDK {

ContractsFactoryImpl::ContractsFactoryImpl(std::shared_ptr<account::AccountManager> accountManager,
                                           std::shared_ptr<IpcServerAdapter> ipcServerAdapter)
    : m_accountManager(std::move(accountManager))
    , m_ipcServerAdapter(std::move(ipcServerAdapter))
{
}

std::shared_ptr<JoinConnectionInfoResolver>
ContractsFactoryImpl::createJoinConnectionInfoResolver(JoinConnectionResolvedCallback resolved, JoinConnectionErrorCallback error)
{
    return std::make_shared<JoinConnectionInfoResolverImpl>(std::move(resolved), std::move(error));
}

std::shared_ptr<CallAuthProvider> ContractsFactoryImpl::createCallAuthProvider()
{
    const QString userId = m_accountManager->getActiveAccountRef().getUserId();
    return std::make_shared<ZiredServiceCallAuthProviderImpl>(userId, m_ipcServerAdapter);
}

std::unique_ptr<FastCallHanguper> ContractsFactoryImpl::createFastCallHanguper() { return nullptr; }

} // namespace SDK
