#include "account/account_manager_adapter.h"

#include "account/orvane_account_factory.h"
#include "sdk/account/account.h"

namespace Controllers {

AccountManagerAdapter::AccountManagerAdapter(std::shared_ptr<account::AccountManager> manager, IpcServerAdapter& ipcServerAdapter,
                                             const DesktopAppModels::PathManager& paths)
    : m_manager(std::move(manager))
    , m_ipcServerAdapter(ipcServerAdapter)
    , m_paths(paths)
{
    connect(m_manager.get(), &account::AccountManager::gotActiveAccountChanged, this,
            [this](const account::AccountKey& key) { Q_EMIT gotActiveAccountChanged(key.getInternalId()); });
}

void AccountManagerAdapter::start()
{
    m_manager->initWithAccountFactory(std::make_unique<account::OrvaneAccountFactoryImpl>(m_ipcServerAdapter, m_paths));
    m_manager->initAccounts();
    m_started = true;
    m_manager->run();
}

std::optional<AccountKey> AccountManagerAdapter::getActiveAccountKey() const
{
    if (!m_started) {
        return std::nullopt;
    }
    return m_manager->getActiveAccountKey().getInternalId();
}

std::vector<AccountKey> AccountManagerAdapter::getAccountKeys() const
{
    std::vector<AccountKey> keys;
    if (!m_started) {
        return keys;
    }
    for (const account::AccountKey& key : m_manager->getAccountKeys()) {
        keys.push_back(key.getInternalId());
    }
    return keys;
}

std::optional<QString> AccountManagerAdapter::getAccountUserId(const AccountKey& key) const
{
    const account::Account* account = m_started ? m_manager->getAccountByKey(account::AccountKey(key)) : nullptr;
    if (!account) {
        return std::nullopt;
    }
    return account->getUserId();
}

void AccountManagerAdapter::activateAccount(const AccountKey& key) { m_manager->setActiveAccount(account::AccountKey(key)); }

void AccountManagerAdapter::loginNewAccountFromExternalAgent(const QString& userId, const QString& token)
{
    m_manager->loginNewAccountFromExternalAgent(account::AuthParams{userId, token});
}

void AccountManagerAdapter::deactivateAccount() { m_manager->deactivateAccount(); }

bool AccountManagerAdapter::isAnonymous(const AccountKey& key) const
{
    const account::AccountKey accountKey(key);
    const account::Account* account = m_started ? m_manager->getAccountByKey(accountKey) : nullptr;
    return account ? account->isAnonym() : accountKey.isAnonym();
}

} // namespace Controllers
