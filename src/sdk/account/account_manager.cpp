#include "sdk/account/account_manager.h"

#include <QDebug>

#include <utility>

#include "foundation/assert.h"
#include "sdk/account/account.h"
#include "sdk/account/account_factory.h"
#include "sdk/account/data_models_registry.h"
#include "sdk/account/toggles.h"

namespace account {

namespace {

constexpr Settings::AccountType kAnonymAccountType = -1;
constexpr Settings::AccountType kLoggedInAccountType = 0;
constexpr auto kAnonymUserId = "-1899999999";

// Stands in for the active account when there is none, so that a caller that broke the calling
// order gets empty answers instead of a dangling reference.
class NoAccount final : public Account {
public:
    void executeCaptchaRequest(QString, QString) override {}
    void executeNotRobotCaptchaRequest(QString) override {}
    void rejectCaptchaRequest() override {}
    AccountKey getKey() const override { return {}; }
    QString getUserId() const override { return {}; }
    bool isAnonym() const override { return false; }
    QString loadCustomName() const override { return {}; }
    void saveCustomName(QString) override {}
    bool isKeychainEnabled() const override { return false; }
    bool enableKeychain() override { return false; }
    bool disableKeychain() override { return false; }
    void initPolling() override {}
};

NoAccount& noAccount()
{
    static NoAccount account;
    return account;
}

// Deletes a registry that is not itself its account's object when control returns to the event
// loop, as deleteLater does for the service's registries.
class DeferredRegistryDeletion final : public QObject {
public:
    explicit DeferredRegistryDeletion(std::unique_ptr<DataModelsRegistry> registry)
        : m_registry(std::move(registry))
    {
    }

private:
    std::unique_ptr<DataModelsRegistry> m_registry;
};

const AccountKey* readKey(const std::optional<AccountKey>& optional)
{
    CALLS_ASSERT(optional.has_value());
    return optional ? &*optional : nullptr;
}

} // namespace

AccountManager::AccountManager(std::unique_ptr<Settings::AccountSettings> settings, bool useKeychain)
    : QObject(nullptr)
    , m_settings(std::move(settings))
{
    CALLS_ASSERT(m_settings);
    if (m_settings) {
        m_useKeychain = useKeychain && m_settings->isKeychainSupported();
        m_settings->save();
    }
}

AccountManager::~AccountManager()
{
    if (m_settings) {
        m_settings->save();
    }
    // The registries were promised the stored list for their whole life, so they go first.
    m_registry.clear();
}

void AccountManager::initWithAccountFactory(std::unique_ptr<AccountFactory> factory)
{
    m_accountFactory = std::move(factory);
    m_loginModel.reset();
    if (m_accountFactory) {
        m_loginModel = m_accountFactory->createLoginModel();
    }
    if (m_loginModel) {
        connect(m_loginModel.get(), &LoginModel::gotLoggedIn, this,
                [this](AuthParams params) { onLoggedIn(params, kLoggedInAccountType); });
        connect(m_loginModel.get(), &LoginModel::gotLoginError, this, &AccountManager::gotLoginError);
    }
    checkInitialized();
}

// Without a stored list nothing can be registered or switched, so such a manager never counts as
// initialised.
bool AccountManager::isInitialized() const { return m_accountFactory && m_loginModel && m_settings; }

bool AccountManager::checkInitialized() const
{
    CALLS_ASSERT_MSG(isInitialized(), "AccountManager is not initialized");
    return isInitialized();
}

void AccountManager::initAnonym()
{
    if (!checkInitialized()) {
        return;
    }
    m_anonymAccountKey = AccountKey::anonym();
    if (!m_settings->getAuthParams(*m_anonymAccountKey)) {
        Settings::AuthParams record;
        record.userId = QString::fromLatin1(kAnonymUserId);
        record.useKeychain = false;
        record.type = kAnonymAccountType;
        m_settings->setAuthParams(*m_anonymAccountKey, record);
    }
}

void AccountManager::initAccounts()
{
    qInfo() << "AccountManager::initAccounts()";
    if (!checkInitialized()) {
        return;
    }
    initAnonym();
    for (const AccountKey& key : m_settings->getKeys()) {
        addAccount(key);
    }
    CALLS_ASSERT_MSG(m_anonymAccountKey, "invalid anonym account key");
    if (!m_anonymAccountKey) {
        return;
    }
    AccountKey key = m_settings->getActiveKey();
    if (key.getInternalId().isEmpty()) {
        key = *m_anonymAccountKey;
    } else if (!m_registry.count(key)) {
        // A stored active key without a usable record would leave no account active at all.
        qWarning() << "AccountManager::initAccounts(): the stored active key" << key
                   << "names no account, the anonymous account becomes active";
        key = *m_anonymAccountKey;
    }
    switchAccount(key);
}

void AccountManager::run()
{
    CALLS_ASSERT_MSG(m_activeAccountKey, "No active account found. Call init() before calling run()");
    if (!m_activeAccountKey) {
        return;
    }
    for (const auto& [key, registry] : m_registry) {
        registry->getAccount().initPolling();
    }
    Q_EMIT gotActiveAccountChanged(*m_activeAccountKey);
}

void AccountManager::loginNewAccount()
{
    if (checkInitialized()) {
        m_loginModel->doLogin();
    }
}

void AccountManager::deeplinkAuth(const QString& link)
{
    if (checkInitialized()) {
        m_loginModel->deeplinkAuth(link);
    }
}

void AccountManager::loginNewAccountFromExternalAgent(const AuthParams& params)
{
    if (checkInitialized()) {
        onLoggedIn(params, kLoggedInAccountType);
    }
}

void AccountManager::onLoggedIn(const AuthParams& params, Settings::AccountType type)
{
    if (!checkInitialized()) {
        return;
    }
    qInfo() << "AccountManager::onLoggedIn enter";

    std::optional<AccountKey> existing;
    for (const auto& [key, registry] : m_registry) {
        if (registry->getAccount().getUserId() == params.userId) {
            existing = key;
            break;
        }
    }

    AccountKey key;
    bool replacesActive = false;
    if (existing) {
        key = *existing;
        qInfo() << "AccountManager::onLoggedIn alreadyExist account";
        replacesActive = m_activeAccountKey == key;
        m_registry.at(key)->enableLogoutProcessingFlag();
        removeAccount(key);
    } else {
        key = AccountKey::generate();
    }

    Settings::AuthParams record;
    record.userId = params.userId;
    record.accessToken = params.accessToken;
    record.useKeychain = m_useKeychain;
    record.type = type;
    m_settings->setAuthParams(key, record);
    m_settings->save();
    qInfo() << "AccountManager::onLoggedIn update settings finished";

    addAccount(key);
    const auto it = m_registry.find(key);
    if (it == m_registry.end()) {
        qCritical() << "AccountManager::onLoggedIn(): key" << key << " not added in registry";
        // Announcing a login that has no account behind it would report a failure as success.
        return;
    }
    it->second->getAccount().initPolling();
    qInfo() << "AccountManager::onLoggedIn():" << params.userId;
    Q_EMIT gotLoggedIn(key);
    if (replacesActive) {
        // The active key named the registry that was just replaced; the new one must be
        // activated and stored like any other switch.
        m_activeAccountKey.reset();
    }
    setActiveAccount(key);
}

void AccountManager::addAccount(AccountKey key)
{
    if (!checkInitialized()) {
        return;
    }
    const std::optional<Settings::AuthParams> record = m_settings->getAuthParams(key);
    if (m_registry.count(key)) {
        qCritical() << "AccountManager::addAccount(): key" << key << "is already in use";
        return;
    }
    if (!record) {
        qCritical() << "AccountManager::addAccount(): key" << key << "is missed in settings";
        return;
    }
    qInfo() << "AccountManager::addAccount():" << key << record->userId;

    const bool isAnonym = record->type == kAnonymAccountType;
    std::unique_ptr<DataModelsRegistry> registry =
        m_accountFactory->createDataModelsRegistry(key, record->userId, isAnonym, *m_settings);
    CALLS_ASSERT(registry);
    if (!registry) {
        qCritical() << "AccountManager::addAccount(): the factory made no registry for key" << key;
        return;
    }
    Account& account = registry->getAccount();
    m_registry.emplace(key, std::move(registry));

    connect(&account, &AccountApiClient::gotLogoutInProgress, this, &AccountManager::onLogoutInProgress);
    if (isAnonym) {
        connect(&account, &AccountApiClient::gotAnonymCredentialsError, this, &AccountManager::gotAnonymCredentialsError);
    }
    Q_EMIT gotAccountAdded(key);
}

void AccountManager::onLogoutInProgress(const AccountKey& key, bool error)
{
    bool isActive = false;
    if (m_activeAccountKey && *m_activeAccountKey == key) {
        deactivateAccount();
        isActive = true;
    }
    if (getAccountByKey(key)) {
        Q_EMIT gotLoggedOutProcessing(key, isActive, error);
    }
}

void AccountManager::removeAccount(AccountKey key)
{
    if (!checkInitialized()) {
        return;
    }
    if (!findRegistry(key)) {
        return;
    }
    const auto it = m_registry.find(key);
    Account& account = it->second->getAccount();
    logAccountAction("void account::AccountManager::removeAccount(account::AccountKey)", account);

    const bool logoutProcessing = it->second->isLogoutProcessing();
    if (!logoutProcessing) {
        CALLS_ASSERT(logoutProcessing);
        qCritical() << "AccountManager::removeAccount(): unexpected state of the removed account";
        return;
    }
    it->second->purge();
    m_settings->setAuthParams(key, std::nullopt);
    m_settings->save();

    std::unique_ptr<DataModelsRegistry> registry = std::move(it->second);
    m_registry.erase(it);
    if (dynamic_cast<void*>(registry.get()) == dynamic_cast<void*>(&account)) {
        // The registry is the account object itself.
        registry.release();
        account.deleteLater();
    } else {
        (new DeferredRegistryDeletion(std::move(registry)))->deleteLater();
    }
    Q_EMIT gotLoggedOut(key);
}

void AccountManager::logout(AccountKey key)
{
    if (!checkInitialized()) {
        return;
    }
    DataModelsRegistry* registry = findRegistry(key);
    if (!registry) {
        return;
    }
    logAccountAction("void account::AccountManager::logout(account::AccountKey)", registry->getAccount());
    registry->logout();
}

void AccountManager::switchAccount(AccountKey key)
{
    if (!checkInitialized()) {
        return;
    }
    if (m_activeAccountKey && *m_activeAccountKey == key) {
        qCritical() << "AccountManager::changeActiveAccount(): attempt to change an active account to the same one by key" << key;
        return;
    }
    DataModelsRegistry* registry = findRegistry(key);
    if (!registry) {
        return;
    }
    logAccountAction("void account::AccountManager::switchAccount(account::AccountKey)", registry->getAccount());
    m_settings->setActiveKey(key);
    m_settings->save();
    m_activeAccountKey = key;
    registry->activate();
}

void AccountManager::setActiveAccount(AccountKey key)
{
    switchAccount(key);
    Q_EMIT gotActiveAccountChanged(key);
}

void AccountManager::deactivateAccount()
{
    if (!checkInitialized()) {
        return;
    }
    const AccountKey* activeKey = readKey(m_activeAccountKey);
    if (!activeKey) {
        return;
    }
    DataModelsRegistry* registry = findRegistry(*activeKey);
    if (!registry) {
        return;
    }
    logAccountAction("void account::AccountManager::deactivateAccount()", registry->getAccount());
    m_settings->setActiveKey(AccountKey());
    const AccountKey* anonymKey = readKey(m_anonymAccountKey);
    if (!anonymKey) {
        return;
    }
    setActiveAccount(*anonymKey);
}

Account& AccountManager::getActiveAccountRef()
{
    const AccountKey* activeKey = readKey(m_activeAccountKey);
    DataModelsRegistry* registry = activeKey ? findRegistry(*activeKey) : nullptr;
    return registry ? registry->getAccount() : noAccount();
}

const Account& AccountManager::getActiveAccountRef() const { return const_cast<AccountManager*>(this)->getActiveAccountRef(); }

AccountKey AccountManager::getActiveAccountKey() const { return getActiveAccountRef().getKey(); }

bool AccountManager::isUserAccountActive() const
{
    return !m_registry.empty() && m_anonymAccountKey && m_activeAccountKey && !m_activeAccountKey->getInternalId().isEmpty() &&
        *m_activeAccountKey != *m_anonymAccountKey;
}

Account* AccountManager::getAccountByKey(const AccountKey& key) const
{
    DataModelsRegistry* registry = lookupRegistry(key, "AccountManager::getAccountByKey(): failed to find an account by key");
    return registry ? &registry->getAccount() : nullptr;
}

DataModelsRegistry* AccountManager::getDataModelsRegistryByKey(const AccountKey& key) const
{
    return lookupRegistry(key, "AccountManager::getDataModelsRegistryByKey(): failed to find an account by key");
}

DataModelsRegistry* AccountManager::lookupRegistry(const AccountKey& key, const char* failure) const
{
    if (!checkInitialized()) {
        return nullptr;
    }
    const auto it = m_registry.find(key);
    if (it == m_registry.end()) {
        qCritical() << failure << key;
        return nullptr;
    }
    return it->second.get();
}

std::vector<AccountKey> AccountManager::getAccountKeys() const
{
    std::vector<AccountKey> keys;
    if (!checkInitialized()) {
        return keys;
    }
    for (const auto& [key, registry] : m_registry) {
        if (!registry->getAccount().isAnonym() && !registry->isLogoutProcessing()) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::vector<AccountKey> AccountManager::getDeactivatedAccountKeys() const
{
    std::vector<AccountKey> keys;
    if (!checkInitialized()) {
        return keys;
    }
    keys.reserve(m_registry.size());
    for (const auto& [key, registry] : m_registry) {
        if (registry->isLogoutProcessing()) {
            keys.push_back(key);
        }
    }
    return keys;
}

void AccountManager::visitToggles(ToggleName name, ToggleVisitor visitor) const
{
    if (!checkInitialized()) {
        return;
    }
    std::vector<std::optional<ToggleValue>> values;
    for (const auto& [key, registry] : m_registry) {
        if (registry->getAccount().isAnonym()) {
            continue;
        }
        const std_utils::WeakPtr<Toggles> toggles = registry->getToggles();
        if (const Toggles* source = toggles.get()) {
            values.push_back(source->getToggleRaw(name));
        }
    }
    CALLS_ASSERT(visitor);
    if (visitor) {
        visitor(values);
    }
}

DataModelsRegistry* AccountManager::findRegistry(const AccountKey& key) const
{
    const auto it = m_registry.find(key);
    CALLS_ASSERT(it != m_registry.end());
    if (it == m_registry.end()) {
        return nullptr;
    }
    CALLS_ASSERT(it->second);
    return it->second.get();
}

void AccountManager::logAccountAction(const char* signature, const Account& account) const
{
    qInfo() << QString::fromLatin1(signature) << " AccountKey: " << account.getKey() << " userId " << account.getUserId();
}

} // namespace account
