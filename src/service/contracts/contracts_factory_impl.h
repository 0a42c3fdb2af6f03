#pragma once

#include <memory>

#include "ipc/ipc_server_adapter.h"
#include "sdk/account/account_manager.h"
#include "sdk/contracts/contracts_factory.h"

namespace SDK {

// The service's contracts for the calls SDK: call authorisation through the messenger for the
// active account's user and local join-link resolution. It hands out no fast hang-up, so the SDK
// hangs up external calls through the calls servers. Main thread only.
class ContractsFactoryImpl final : public ContractsFactory {
public:
    ContractsFactoryImpl(std::shared_ptr<account::AccountManager> accountManager,
                         std::shared_ptr<IpcServerAdapter> ipcServerAdapter);

    std::shared_ptr<JoinConnectionInfoResolver> createJoinConnectionInfoResolver(JoinConnectionResolvedCallback resolved,
                                                                                 JoinConnectionErrorCallback error) override;
    // Bound to the user active now; a later change of the active account does not reach it.
    std::shared_ptr<CallAuthProvider> createCallAuthProvider() override;
    std::unique_ptr<FastCallHanguper> createFastCallHanguper() override;

private:
    std::shared_ptr<account::AccountManager> m_accountManager;
    std::shared_ptr<IpcServerAdapter> m_ipcServerAdapter;
};

} // namespace SDK
