#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "account_test_fakes.h"
#include "manager_log_capture.h"
#include "sdk/account/account.h"
#include "sdk/account/account_factory.h"
#include "sdk/account/account_manager.h"
#include "sdk/account/account_settings.h"
#include "sdk/account/data_models_registry.h"
#include "sdk/account/in_call_data_models_factory.h"
#include "sdk/account/toggles.h"

namespace {

using namespace account_testing;
using account::AccountKey;
using account::AccountManager;
using account::ToggleName;
using account::ToggleValue;

const QString kAnonymUserId = QStringLiteral("-1899999999");

// A stored list whose keychain can be used.
class KeychainSettings final : public Settings::AccountSettings {
public:
    using AccountSettings::AccountSettings;
    bool isKeychainSupported() const override { return true; }
};

Settings::AuthParams userRecord(const QString& userId, const QString& token = {})
{
    Settings::AuthParams record;
    record.userId = userId;
    record.accessToken = token;
    return record;
}

class AccountManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Accounts removed by a test are deleted while the manager and its list still exist.
    void TearDown() override { deliverDeferredDeletes(); }

    QString filePath() const { return m_dir.filePath(QStringLiteral("app.auth.json")); }

    // The stored list as the next start would find it in the file.
    std::unique_ptr<Settings::AccountSettings> readBack() const
    {
        auto settings = std::make_unique<Settings::AccountSettings>(filePath(), std::string());
        EXPECT_TRUE(settings->load());
        return settings;
    }

    // A manager over a list that holds `records`, with `activeKey` stored as active.
    AccountManager& create(const std::vector<std::pair<AccountKey, Settings::AuthParams>>& records = {},
                           const AccountKey& activeKey = AccountKey())
    {
        auto settings = std::make_unique<Settings::AccountSettings>(filePath(), std::string());
        for (const auto& [key, record] : records) {
            settings->setAuthParams(key, record);
        }
        settings->setActiveKey(activeKey);
        m_manager = std::make_unique<AccountManager>(std::move(settings), false);
        recordSignals();
        return *m_manager;
    }

    AccountManager& start(const std::vector<std::pair<AccountKey, Settings::AuthParams>>& records = {},
                          const AccountKey& activeKey = AccountKey())
    {
        AccountManager& manager = create(records, activeKey);
        manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
        manager.initAccounts();
        manager.run();
        m_state.journal.entries.clear();
        return manager;
    }

    void recordSignals()
    {
        auto record = [this](const char* name) {
            return [this, name](const AccountKey& key) { m_state.journal.add(name + (" " + key.getInternalId())); };
        };
        AccountManager* manager = m_manager.get();
        QObject::connect(manager, &AccountManager::gotLoggedIn, manager, record("gotLoggedIn"));
        QObject::connect(manager, &AccountManager::gotAccountAdded, manager, record("gotAccountAdded"));
        QObject::connect(manager, &AccountManager::gotLoggedOut, manager, record("gotLoggedOut"));
        QObject::connect(manager, &AccountManager::gotActiveAccountChanged, manager, record("gotActiveAccountChanged"));
        QObject::connect(manager, &AccountManager::gotAnonymCredentialsError, manager, record("gotAnonymCredentialsError"));
        QObject::connect(manager, &AccountManager::gotLoggedOutProcessing, manager,
                         [this](const AccountKey& key, bool isActive, bool error) {
                             m_state.journal.add(QStringLiteral("gotLoggedOutProcessing %1 active=%2 error=%3")
                                                     .arg(key.getInternalId())
                                                     .arg(isActive ? 1 : 0)
                                                     .arg(error ? 1 : 0));
                         });
    }

    // A login of the user through an outside agent; the key it got.
    AccountKey login(const QString& userId)
    {
        m_manager->loginNewAccountFromExternalAgent({userId, QStringLiteral("token-") + userId});
        return keyOf(userId);
    }

    // The key the manager registered for a user id.
    AccountKey keyOf(const QString& userId) const
    {
        FakeAccount* account = m_state.account(userId);
        return account ? account->getKey() : AccountKey();
    }

    static void deliverDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static QString anonym() { return AccountKey::anonym().getInternalId(); }

    int m_argc = 1;
    char m_name[20] = "sdk_account_tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    FactoryState m_state;
    std::unique_ptr<AccountManager> m_manager;
};

TEST_F(AccountManagerTest, StartingWithAnEmptyListMakesTheAnonymousAccountActive)
{
    AccountManager& manager = create();
    manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
    ASSERT_TRUE(manager.isInitialized());

    manager.initAccounts();
    EXPECT_EQ(m_state.journal.entries,
              QStringList({"create " + kAnonymUserId + " anonym=1", "gotAccountAdded " + anonym(), "activate " + kAnonymUserId}));

    const auto stored = readBack();
    const auto record = stored->getAuthParams(AccountKey::anonym());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->userId, kAnonymUserId);
    EXPECT_EQ(record->type, -1);
    EXPECT_EQ(stored->getActiveKey(), AccountKey::anonym());

    m_state.journal.entries.clear();
    manager.run();
    EXPECT_EQ(m_state.journal.entries, QStringList({"initPolling " + kAnonymUserId, "gotActiveAccountChanged " + anonym()}));
    EXPECT_TRUE(manager.getAccountKeys().empty());
    EXPECT_FALSE(manager.isUserAccountActive());
    EXPECT_EQ(manager.getActiveAccountKey(), AccountKey::anonym());
    EXPECT_TRUE(manager.getActiveAccountRef().isAnonym());
}

TEST_F(AccountManagerTest, StoredAccountsAreRegisteredAndTheStoredActiveOneIsChosenSilently)
{
    const AccountKey user = AccountKey::generate();
    AccountManager& manager = create({{user, userRecord("42", "t")}}, user);
    manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
    QSignalSpy added(&manager, &AccountManager::gotAccountAdded);
    QSignalSpy changed(&manager, &AccountManager::gotActiveAccountChanged);

    manager.initAccounts();

    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_state.journal.count("create 42 anonym=0"), 1);
    EXPECT_EQ(m_state.journal.count("activate 42"), 1);
    EXPECT_EQ(manager.getAccountKeys(), std::vector<AccountKey>{user});
    EXPECT_TRUE(manager.isUserAccountActive());

    manager.run();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<AccountKey>(), user);
    EXPECT_EQ(m_state.journal.count("initPolling 42"), 1);
    EXPECT_EQ(m_state.journal.count("initPolling " + kAnonymUserId), 1);
}

struct StoredActiveCase {
    const char* name;
    QString activeKeyText;
};

class StoredActiveKeyTest : public AccountManagerTest, public ::testing::WithParamInterface<StoredActiveCase> {};

TEST_P(StoredActiveKeyTest, TheAnonymousAccountBecomesActive)
{
    const AccountKey user = AccountKey::generate();
    AccountManager& manager = create({{user, userRecord("42")}}, AccountKey(GetParam().activeKeyText));
    manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
    ManagerLogCapture log;

    manager.initAccounts();

    EXPECT_EQ(manager.getActiveAccountKey(), AccountKey::anonym());
    EXPECT_FALSE(manager.isUserAccountActive());
    EXPECT_TRUE(log.asserts().empty());
    EXPECT_EQ(readBack()->getActiveKey(), AccountKey::anonym());
}

INSTANTIATE_TEST_SUITE_P(Keys, StoredActiveKeyTest,
                         ::testing::Values(StoredActiveCase{"Empty", QString()},
                                           StoredActiveCase{"Unregistered", QStringLiteral("{gone}")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountManagerTest, AFirstLoginStoresRegistersAndActivatesANewKey)
{
    AccountManager& manager = start();
    const std::vector<AccountKey> before = manager.getAccountKeys();

    Q_EMIT m_state.loginModel->gotLoggedIn({QStringLiteral("42"), QStringLiteral("token")});

    const AccountKey key = keyOf("42");
    ASSERT_FALSE(key.getInternalId().isEmpty());
    EXPECT_FALSE(key.isAnonym());
    EXPECT_TRUE(before.empty());
    EXPECT_TRUE(key.getInternalId().startsWith('{'));
    const QString k = key.getInternalId();
    EXPECT_EQ(m_state.journal.entries,
              QStringList({"create 42 anonym=0", "gotAccountAdded " + k, "initPolling 42", "gotLoggedIn " + k, "activate 42",
                           "gotActiveAccountChanged " + k}));

    const auto stored = readBack();
    EXPECT_EQ(stored->getActiveKey(), key);
    const auto record = stored->getAuthParams(key);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->userId, "42");
    EXPECT_EQ(record->type, 0);
    EXPECT_TRUE(manager.isUserAccountActive());
    EXPECT_EQ(manager.getAccountKeys(), std::vector<AccountKey>{key});
}

struct KeychainCase {
    const char* name;
    bool flag;
    bool supported;
    bool expected;
};

class KeychainFlagTest : public AccountManagerTest, public ::testing::WithParamInterface<KeychainCase> {};

TEST_P(KeychainFlagTest, TheLoginRecordUsesTheKeychainOnlyWhenBothAgree)
{
    std::unique_ptr<Settings::AccountSettings> settings;
    if (GetParam().supported) {
        settings = std::make_unique<KeychainSettings>(filePath(), std::string());
    } else {
        settings = std::make_unique<Settings::AccountSettings>(filePath(), std::string());
    }
    Settings::AccountSettings* list = settings.get();
    m_manager = std::make_unique<AccountManager>(std::move(settings), GetParam().flag);
    m_manager->initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
    m_manager->initAccounts();

    m_manager->loginNewAccountFromExternalAgent({QStringLiteral("7"), QStringLiteral("secret")});

    const auto record = list->getAuthParams(keyOf("7"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->useKeychain, GetParam().expected);
    EXPECT_EQ(record->accessToken, "secret");
    EXPECT_EQ(record->type, 0);
    EXPECT_TRUE(record->customName.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Flags, KeychainFlagTest,
                         ::testing::Values(KeychainCase{"FlagAndKeychain", true, true, true},
                                           KeychainCase{"FlagWithoutKeychain", true, false, false},
                                           KeychainCase{"KeychainWithoutFlag", false, true, false},
                                           KeychainCase{"Neither", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountManagerTest, ASecondLoginOfTheActiveUserReplacesItsAccountUnderTheSameKey)
{
    AccountManager& manager = start();
    const AccountKey key = login("42");
    QPointer<FakeAccount> old = m_state.account("42");
    m_state.journal.entries.clear();
    ManagerLogCapture log;

    Q_EMIT m_state.loginModel->gotLoggedIn({QStringLiteral("42"), QStringLiteral("new")});

    const QString k = key.getInternalId();
    EXPECT_EQ(m_state.journal.entries,
              QStringList({"purge 42", "gotLoggedOut " + k, "create 42 anonym=0", "gotAccountAdded " + k, "initPolling 42",
                           "gotLoggedIn " + k, "activate 42", "gotActiveAccountChanged " + k}));
    EXPECT_EQ(keyOf("42"), key);
    EXPECT_NE(m_state.account("42"), old.data());
    EXPECT_EQ(log.countLines("changeActiveAccount"), 0);
    EXPECT_EQ(readBack()->getActiveKey(), key);
    EXPECT_EQ(manager.getActiveAccountKey(), key);
    EXPECT_EQ(manager.getAccountKeys(), std::vector<AccountKey>{key});

    ASSERT_TRUE(old);
    deliverDeferredDeletes();
    EXPECT_FALSE(old);
}

TEST_F(AccountManagerTest, ASecondLoginOfAnInactiveUserSwitchesToIt)
{
    AccountManager& manager = start();
    const AccountKey key = login("42");
    login("43");
    m_state.journal.entries.clear();

    login("42");

    const QString k = key.getInternalId();
    EXPECT_EQ(m_state.journal.entries,
              QStringList({"purge 42", "gotLoggedOut " + k, "create 42 anonym=0", "gotAccountAdded " + k, "initPolling 42",
                           "gotLoggedIn " + k, "activate 42", "gotActiveAccountChanged " + k}));
    EXPECT_EQ(manager.getActiveAccountKey(), key);
    EXPECT_EQ(manager.getAccountKeys().size(), 2u);
}

TEST_F(AccountManagerTest, LoginRequestsGoToTheLoginModelAndItsErrorsAreRelayed)
{
    AccountManager& manager = start();
    QSignalSpy errors(&manager, &AccountManager::gotLoginError);

    manager.loginNewAccount();
    manager.deeplinkAuth(QStringLiteral("link://a"));
    Q_EMIT m_state.loginModel->gotLoginError({5, QStringLiteral("denied"), 9});

    EXPECT_EQ(m_state.journal.entries, QStringList({"doLogin", "deeplinkAuth link://a"}));
    ASSERT_EQ(errors.count(), 1);
    const auto error = errors.at(0).at(0).value<account::LoginError>();
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.text, QStringLiteral("denied"));
    EXPECT_EQ(error.value, 9);
}

TEST_F(AccountManagerTest, SettingTheActiveKeyAgainOnlyAnnouncesIt)
{
    AccountManager& manager = start();
    ManagerLogCapture log;
    QFile::remove(filePath());

    manager.setActiveAccount(AccountKey::anonym());

    EXPECT_EQ(m_state.journal.entries, QStringList({"gotActiveAccountChanged " + anonym()}));
    EXPECT_EQ(log.countLines("AccountManager::changeActiveAccount(): attempt to change an active account to the "
                             "same one by key"),
              1);
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(AccountManagerTest, DeactivatingAUserAccountFallsBackToTheAnonymousOne)
{
    AccountManager& manager = start();
    const AccountKey key = login("42");
    m_state.journal.entries.clear();

    manager.deactivateAccount();

    EXPECT_EQ(m_state.journal.entries, QStringList({"activate " + kAnonymUserId, "gotActiveAccountChanged " + anonym()}));
    EXPECT_EQ(readBack()->getActiveKey(), AccountKey::anonym());
    EXPECT_EQ(manager.getAccountKeys(), std::vector<AccountKey>{key});
    EXPECT_FALSE(manager.isUserAccountActive());
}

struct LogoutCase {
    const char* name;
    bool active;
    bool error;
};

class LogoutTest : public AccountManagerTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(LogoutTest, LogoutInProgressIsAnnouncedAfterLeavingTheActiveAccount)
{
    AccountManager& manager = start();
    const AccountKey key = login("42");
    if (!GetParam().active) {
        manager.deactivateAccount();
    }
    m_state.journal.entries.clear();

    manager.logout(key);
    m_state.account("42")->reportLogoutInProgress(GetParam().error);

    const QString outcome = QStringLiteral("gotLoggedOutProcessing %1 active=%2 error=%3")
                                .arg(key.getInternalId())
                                .arg(GetParam().active ? 1 : 0)
                                .arg(GetParam().error ? 1 : 0);
    if (GetParam().active) {
        EXPECT_EQ(m_state.journal.entries,
                  QStringList({"logout 42", "activate " + kAnonymUserId, "gotActiveAccountChanged " + anonym(), outcome}));
    } else {
        EXPECT_EQ(m_state.journal.entries, QStringList({"logout 42", outcome}));
    }
    EXPECT_EQ(manager.getActiveAccountKey(), AccountKey::anonym());
    EXPECT_TRUE(manager.getAccountKeys().empty());
    EXPECT_EQ(manager.getDeactivatedAccountKeys(), std::vector<AccountKey>{key});
}

INSTANTIATE_TEST_SUITE_P(States, LogoutTest,
                         ::testing::Values(LogoutCase{"Active", true, false}, LogoutCase{"ActiveWithError", true, true},
                                           LogoutCase{"Inactive", false, false}, LogoutCase{"InactiveWithError", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountManagerTest, RemovingALoggingOutAccountDropsItsRecordAndDeletesItLater)
{
    AccountManager& manager = start();
    const AccountKey key = login("42");
    manager.logout(key);
    QPointer<FakeAccount> account = m_state.account("42");
    account->reportLogoutInProgress(false);
    m_state.journal.entries.clear();

    manager.removeAccount(key);

    EXPECT_EQ(m_state.journal.entries, QStringList({"purge 42", "gotLoggedOut " + key.getInternalId()}));
    EXPECT_FALSE(readBack()->getAuthParams(key));
    EXPECT_TRUE(manager.getDeactivatedAccountKeys().empty());
    EXPECT_EQ(manager.getDataModelsRegistryByKey(key), nullptr);
    ASSERT_TRUE(account);
    deliverDeferredDeletes();
    EXPECT_FALSE(account);
}

TEST_F(AccountManagerTest, RemovingAnAccountBeforeItsLogoutIsUnderWayChangesNothing)
{
    AccountManager& manager = start();
    const AccountKey key = login("42");
    manager.logout(key);
    m_state.journal.entries.clear();
    ManagerLogCapture log;
    QSignalSpy loggedOut(&manager, &AccountManager::gotLoggedOut);

    manager.removeAccount(key);

    EXPECT_EQ(log.countAsserts("logoutProcessing"), 1);
    EXPECT_EQ(log.countLines("AccountManager::removeAccount(): unexpected state of the removed account"), 1);
    EXPECT_EQ(loggedOut.count(), 0);
    EXPECT_TRUE(m_state.journal.entries.isEmpty());
    EXPECT_NE(manager.getAccountByKey(key), nullptr);
    EXPECT_TRUE(readBack()->getAuthParams(key));
}

TEST_F(AccountManagerTest, ARegistryApartFromItsAccountIsDeletedThroughTheEventLoop)
{
    m_state.makeSeparateRegistries = true;
    AccountManager& manager = start();
    const AccountKey key = login("42");
    m_state.account("42")->reportLogoutInProgress(false);
    m_state.journal.entries.clear();

    manager.removeAccount(key);
    EXPECT_EQ(m_state.journal.entries, QStringList({"purge 42", "gotLoggedOut " + key.getInternalId()}));

    deliverDeferredDeletes();
    EXPECT_EQ(m_state.journal.count("registry destroyed 42"), 1);
    EXPECT_EQ(m_state.journal.count("destroyed 42 stored=0"), 1);
}

TEST_F(AccountManagerTest, KeyListsSeparateUserAnonymousAndLoggingOutAccounts)
{
    AccountManager& manager = start();
    login("42");
    login("43");

    m_state.account(kAnonymUserId)->reportLogoutInProgress(false);
    m_state.account("43")->reportLogoutInProgress(false);

    EXPECT_EQ(manager.getAccountKeys(), std::vector<AccountKey>{keyOf("42")});
    std::vector<AccountKey> deactivated = manager.getDeactivatedAccountKeys();
    std::sort(deactivated.begin(), deactivated.end());
    std::vector<AccountKey> expected{AccountKey::anonym(), keyOf("43")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(deactivated, expected);
}

TEST_F(AccountManagerTest, AnonymousCredentialErrorsAreRelayedFromTheAnonymousAccountOnly)
{
    AccountManager& manager = start();
    login("42");
    QSignalSpy errors(&manager, &AccountManager::gotAnonymCredentialsError);

    Q_EMIT m_state.account("42")->gotAnonymCredentialsError(keyOf("42"));
    Q_EMIT m_state.account(kAnonymUserId)->gotAnonymCredentialsError(AccountKey::anonym());

    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<AccountKey>(), AccountKey::anonym());
}

TEST_F(AccountManagerTest, VisitTogglesWithOnlyTheAnonymousAccountGetsAnEmptyList)
{
    AccountManager& manager = start();
    m_state.account(kAnonymUserId)->toggles()->values.set(ToggleName::call_bgfx, ToggleValue(true, "1"));
    int calls = 0;
    std::vector<std::optional<ToggleValue>> seen{ToggleValue(true, "x")};

    manager.visitToggles(ToggleName::call_bgfx, [&](const auto& values) {
        ++calls;
        seen = values;
    });

    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen.empty());
}

TEST_F(AccountManagerTest, VisitTogglesCollectsTheRawValuesOfAccountsWhoseTogglesLive)
{
    AccountManager& manager = start();
    login("42");
    login("43");
    login("44");
    m_state.account("42")->toggles()->values.set(ToggleName::call_bgfx, ToggleValue(true, "on"));
    m_state.account("44")->dropToggles();

    std::vector<std::optional<ToggleValue>> seen;
    manager.visitToggles(ToggleName::call_bgfx, [&](const auto& values) { seen = values; });

    ASSERT_EQ(seen.size(), 2u);
    const std::vector<std::optional<ToggleValue>> present{ToggleValue(true, "on")};
    EXPECT_EQ(std::count(seen.begin(), seen.end(), present.front()), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::nullopt), 1);
}

TEST_F(AccountManagerTest, OperationsBeforeInitialisationAreReportedAndDoNothing)
{
    AccountManager& manager = create();
    ManagerLogCapture log;
    bool visited = false;

    manager.initAccounts();
    manager.loginNewAccount();
    manager.addAccount(AccountKey::anonym());
    manager.visitToggles(ToggleName::call_bgfx, [&](const auto&) { visited = true; });
    EXPECT_EQ(manager.getAccountByKey(AccountKey::anonym()), nullptr);
    EXPECT_EQ(manager.getDataModelsRegistryByKey(AccountKey::anonym()), nullptr);
    EXPECT_TRUE(manager.getAccountKeys().empty());
    EXPECT_TRUE(manager.getDeactivatedAccountKeys().empty());

    EXPECT_FALSE(visited);
    EXPECT_FALSE(manager.isInitialized());
    EXPECT_EQ(log.countAsserts("isInitialized()", "AccountManager is not initialized"), 8);
    EXPECT_TRUE(m_state.journal.entries.isEmpty());
}

TEST_F(AccountManagerTest, RunWithoutAnActiveAccountStartsNothing)
{
    AccountManager& manager = create();
    manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
    ManagerLogCapture log;

    manager.run();

    EXPECT_EQ(log.countAsserts("m_activeAccountKey", "No active account found. Call init() before calling run()"), 1);
    EXPECT_TRUE(m_state.journal.entries.isEmpty());
}

TEST_F(AccountManagerTest, WithoutAnActiveAccountTheActiveAccountIsAnEmptyOne)
{
    AccountManager& manager = create();
    manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
    ManagerLogCapture log;

    EXPECT_TRUE(manager.getActiveAccountKey().getInternalId().isEmpty());
    EXPECT_EQ(log.countAsserts("optional.has_value()"), 1);
    EXPECT_FALSE(manager.isUserAccountActive());
}

TEST_F(AccountManagerTest, AddingAnAccountTwiceOrWithoutARecordIsRefused)
{
    AccountManager& manager = start();
    ManagerLogCapture log;
    QSignalSpy added(&manager, &AccountManager::gotAccountAdded);
    const AccountKey unknown = AccountKey::generate();

    manager.addAccount(AccountKey::anonym());
    manager.addAccount(unknown);

    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(log.countLines("AccountManager::addAccount(): key \"" + anonym() + "\" is already in use"), 1);
    EXPECT_EQ(log.countLines("AccountManager::addAccount(): key \"" + unknown.getInternalId() + "\" is missed in settings"), 1);
    EXPECT_EQ(manager.getAccountByKey(unknown), nullptr);
    EXPECT_EQ(log.countLines("AccountManager::getAccountByKey(): failed to find an account by key"), 1);
}

TEST_F(AccountManagerTest, ALoginWhoseAccountCannotBeMadeIsNotAnnounced)
{
    AccountManager& manager = start();
    m_state.makeNoRegistry = true;
    ManagerLogCapture log;
    QSignalSpy loggedIn(&manager, &AccountManager::gotLoggedIn);
    QSignalSpy changed(&manager, &AccountManager::gotActiveAccountChanged);

    login("42");

    EXPECT_EQ(loggedIn.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.countLines("not added in registry"), 1);
    EXPECT_EQ(manager.getActiveAccountKey(), AccountKey::anonym());
    // The login itself is kept for the next start.
    const auto stored = readBack();
    EXPECT_EQ(stored->getKeys().size(), 2u);
}

TEST_F(AccountManagerTest, OperationsOnUnknownKeysAreReported)
{
    AccountManager& manager = start();
    ManagerLogCapture log;
    const AccountKey unknown = AccountKey::generate();

    manager.logout(unknown);
    manager.removeAccount(unknown);
    manager.switchAccount(unknown);

    EXPECT_EQ(log.countAsserts("it != m_registry.end()"), 3);
    EXPECT_TRUE(m_state.journal.entries.isEmpty());
    EXPECT_EQ(manager.getActiveAccountKey(), AccountKey::anonym());
}

TEST_F(AccountManagerTest, AManagerWithoutAStoredListIsReported)
{
    ManagerLogCapture log;
    {
        AccountManager manager(nullptr, true);
        manager.initWithAccountFactory(std::make_unique<FakeFactory>(m_state));
        manager.initAccounts();
        manager.loginNewAccountFromExternalAgent({QStringLiteral("42"), QStringLiteral("t")});
        EXPECT_FALSE(manager.isInitialized());
    }
    EXPECT_EQ(log.countAsserts("m_settings"), 1);
    EXPECT_EQ(log.countAsserts("isInitialized()", "AccountManager is not initialized"), 3);
    EXPECT_TRUE(m_state.journal.entries.isEmpty());
}

TEST_F(AccountManagerTest, DestructionWritesTheListAndEndsRegistriesWhileItExists)
{
    start();
    m_manager->loginNewAccountFromExternalAgent({QStringLiteral("42"), QStringLiteral("t")});
    QFile::remove(filePath());
    m_state.journal.entries.clear();

    m_manager.reset();

    EXPECT_TRUE(QFile::exists(filePath()));
    EXPECT_EQ(m_state.journal.count("destroyed 42 stored=1"), 1);
    EXPECT_EQ(m_state.journal.count("destroyed " + kAnonymUserId + " stored=1"), 1);
}

} // namespace
