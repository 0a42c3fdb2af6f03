#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sdk/account/account_key.h"
#include "sdk/account/account_settings.h"
#include "sdk/account/login_model.h"
#include "sdk/account/toggle_name.h"
#include "sdk/account/toggle_value.h"

namespace account {

class Account;
class AccountFactory;
class DataModelsRegistry;

// One toggle's raw values over the user accounts, in registry order.
using ToggleVisitor = std::function<void(const std::vector<std::optional<ToggleValue>>& values)>;

// Owner of every account of the calls SDK: their registries by key, the active and the anonymous
// account, the login model and the stored account list. Main thread only.
//
// Calling order expected by the owner: construct, connect, initWithAccountFactory, initAccounts,
// run, then any of the others.
class AccountManager : public QObject {
    Q_OBJECT

public:
    // `useKeychain` is honoured only when the stored list supports a keychain.
    AccountManager(std::unique_ptr<Settings::AccountSettings> settings, bool useKeychain);
    ~AccountManager() override;

    void initWithAccountFactory(std::unique_ptr<AccountFactory> factory);
    bool isInitialized() const;

    // Registers the anonymous and every stored account and picks the active one, silently.
    void initAccounts();
    void initAnonym();
    // Starts polling on every account and announces the active one.
    void run();

    void loginNewAccount();
    void deeplinkAuth(const QString& link);
    void loginNewAccountFromExternalAgent(const AuthParams& params);

    void addAccount(AccountKey key);
    // Removes an account that is logging out.
    void removeAccount(AccountKey key);
    void logout(AccountKey key);
    // Makes a registered account active without announcing it.
    void switchAccount(AccountKey key);
    void setActiveAccount(AccountKey key);
    // Leaves the active account for the anonymous one.
    void deactivateAccount();

    Account& getActiveAccountRef();
    const Account& getActiveAccountRef() const;
    AccountKey getActiveAccountKey() const;
    bool isUserAccountActive() const;

    Account* getAccountByKey(const AccountKey& key) const;
    DataModelsRegistry* getDataModelsRegistryByKey(const AccountKey& key) const;
    // Accounts that are neither anonymous nor logging out.
    std::vector<AccountKey> getAccountKeys() const;
    // Accounts that are logging out, the anonymous one included.
    std::vector<AccountKey> getDeactivatedAccountKeys() const;

    void visitToggles(ToggleName name, ToggleVisitor visitor) const;

Q_SIGNALS:
    void gotLoggedIn(AccountKey key);
    void gotAccountAdded(AccountKey key);
    void gotLoginError(LoginError error);
    void gotLoggedOut(AccountKey key);
    void gotLoggedOutProcessing(AccountKey key, bool isActive, bool error);
    void gotActiveAccountChanged(AccountKey key);
    void gotAnonymCredentialsError(AccountKey key);

private:
    using Registry = std::unordered_map<AccountKey, std::unique_ptr<DataModelsRegistry>>;

    void onLoggedIn(const AuthParams& params, Settings::AccountType type);
    void onLogoutInProgress(const AccountKey& key, bool error);
    bool checkInitialized() const;
    // The registry of a key, reporting a missing or empty entry.
    DataModelsRegistry* findRegistry(const AccountKey& key) const;
    // The registry of a key for the public lookups, logging `failure` when there is none.
    DataModelsRegistry* lookupRegistry(const AccountKey& key, const char* failure) const;
    void logAccountAction(const char* signature, const Account& account) const;

    std::unique_ptr<AccountFactory> m_accountFactory;
    Registry m_registry;
    std::optional<AccountKey> m_anonymAccountKey;
    std::optional<AccountKey> m_activeAccountKey;
    std::unique_ptr<Settings::AccountSettings> m_settings;
    std::unique_ptr<LoginModel> m_loginModel;
    bool m_useKeychain = false;
};

} // namespace account
