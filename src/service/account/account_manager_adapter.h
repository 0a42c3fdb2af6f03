#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "controller/calls_sdk_port.h"
#include "ipc/ipc_server_adapter.h"
#include "sdk/account/account_manager.h"

namespace DesktopAppModels {
class PathManager;
} // namespace DesktopAppModels

namespace Controllers {

// The calls SDK's account manager as the application controller drives it, with the service's
// messenger accounts. Keys travel as their texts. Main thread only; the IPC adapter and the path
// manager outlive it.
class AccountManagerAdapter final : public IAccountManager {
    Q_OBJECT

public:
    AccountManagerAdapter(std::shared_ptr<account::AccountManager> manager, IpcServerAdapter& ipcServerAdapter,
                          const DesktopAppModels::PathManager& paths);

    // Hands the manager the service's account factory, loads the stored accounts and announces
    // the active one.
    void start() override;
    // None before start().
    std::optional<AccountKey> getActiveAccountKey() const override;
    std::vector<AccountKey> getAccountKeys() const override;
    std::optional<QString> getAccountUserId(const AccountKey& key) const override;
    void activateAccount(const AccountKey& key) override;
    void loginNewAccountFromExternalAgent(const QString& userId, const QString& token) override;
    void deactivateAccount() override;
    bool isAnonymous(const AccountKey& key) const override;

    account::AccountManager& manager() const { return *m_manager; }

private:
    std::shared_ptr<account::AccountManager> m_manager;
    IpcServerAdapter& m_ipcServerAdapter;
    const DesktopAppModels::PathManager& m_paths;
    bool m_started = false;
};

} // namespace Controllers
