#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sdk/account/account.h"
#include "sdk/account/account_factory.h"
#include "sdk/account/account_settings.h"
#include "sdk/account/data_models_registry.h"
#include "sdk/account/in_call_data_models_factory.h"
#include "sdk/account/login_model.h"
#include "sdk/account/toggles.h"

// Accounts made by a test's own factory, with registries that offer no data model; shared by the
// tests of the account layer and of the layers above it.
namespace account_testing {

using account::AccountKey;
using account::ToggleName;
using account::ToggleValue;

// What the fakes and the manager's signals did, in order.
struct Journal {
    QStringList entries;
    void add(const QString& entry) { entries.append(entry); }
    int count(const QString& entry) const { return static_cast<int>(entries.count(entry)); }
};

class FakeToggles final : public account::Toggles {
public:
    std::optional<ToggleValue> getToggleRaw(ToggleName name) const override { return values.get(name); }
    ToggleValue getToggle(ToggleName name) const override { return values.get(name).value_or(ToggleValue::disabled()); }
    bool isLocal(ToggleName) const override { return false; }
    void setLocalToggle(ToggleName, const ToggleValue&) override {}
    void unsetLocalToggle(ToggleName) override {}
    void resetLocalToggles() override {}

    account::TogglesMap values;
};

// A registry that offers none of the account's data models.
class NoModelsRegistry : public account::DataModelsRegistry {
public:
    std_utils::WeakPtr<account::SelfDataModel> getSelfDataModel() override { return {}; }
    std_utils::WeakPtr<account::CallTokenProvider> getCallTokenProvider() override { return {}; }
    std_utils::WeakPtr<account::ActiveCallsDataModel> getActiveCallsDataModel() override { return {}; }
    std_utils::WeakPtr<account::ChatsDataModel> getChatsDataModel() override { return {}; }
    std_utils::WeakPtr<account::FriendsDataModel> getFriendsDataModel() override { return {}; }
    std_utils::WeakPtr<account::GroupsForCallDataModel> getGroupsForCallDataModel() override { return {}; }
    std_utils::WeakPtr<account::GroupsForStreamDataModel> getGroupsForStreamDataModel() override { return {}; }
    std_utils::WeakPtr<account::ScheduledCallsDataModel> getScheduledCallsDataModel() override { return {}; }
    std_utils::WeakPtr<account::UsersDataModel> getUsersDataModel() override { return {}; }
    std_utils::WeakPtr<account::GroupsDataModel> getGroupsDataModel() override { return {}; }
    std_utils::WeakPtr<account::JoinLinkResolver> getJoinLinkResolver() override { return {}; }
    std_utils::WeakPtr<account::CallHistoryRurudDataModel> getCallHistoryRurudDataModel() override { return {}; }
    std_utils::WeakPtr<account::RecordsModel> getRecordsModel() override { return {}; }
    std_utils::WeakPtr<account::ConversationsDataModel> getConversationsDataModel() override { return {}; }
    std_utils::WeakPtr<account::QueuepollManager> getQueuePoll() override { return {}; }
    std_utils::WeakPtr<account::WatchTogetherVideos> getWatchTogetherVideos() override { return {}; }
    std_utils::SinglePtr<account::InCallDataModelsFactory> createDataModelsFactory(QString) override { return {}; }
    std_utils::WeakPtr<account::StatsService> getStatsService() override { return {}; }
    std_utils::WeakPtr<account::StatsDataModel> getStatsDataModel() override { return {}; }
};

// One account and its registry in one object, as the service makes them.
class FakeAccount : public account::Account, public NoModelsRegistry {
public:
    FakeAccount(AccountKey key, QString userId, bool anonym, Settings::AccountSettings& settings, Journal& journal)
        : m_key(std::move(key))
        , m_userId(std::move(userId))
        , m_anonym(anonym)
        , m_settings(settings)
        , m_journal(journal)
        , m_toggles(std_utils::makeSingle<FakeToggles>())
    {
    }
    ~FakeAccount() override
    {
        // The stored list must still be there when a registry goes.
        m_journal.add(QStringLiteral("destroyed %1 stored=%2").arg(m_userId).arg(m_settings.getAuthParams(m_key) ? 1 : 0));
    }

    void executeCaptchaRequest(QString, QString) override {}
    void executeNotRobotCaptchaRequest(QString) override {}
    void rejectCaptchaRequest() override {}
    AccountKey getKey() const override { return m_key; }
    QString getUserId() const override { return m_userId; }
    bool isAnonym() const override { return m_anonym; }
    QString loadCustomName() const override { return {}; }
    void saveCustomName(QString) override {}
    bool isKeychainEnabled() const override { return false; }
    bool enableKeychain() override { return false; }
    bool disableKeychain() override { return false; }
    void initPolling() override { m_journal.add("initPolling " + m_userId); }

    account::Account& getAccount() override { return *this; }
    std_utils::WeakPtr<account::Toggles> getToggles() override { return m_toggles; }
    std_utils::WeakPtr<account::Toggles> getToggles() const override { return m_toggles; }

    void activate() override { m_journal.add("activate " + m_userId); }
    void deactivate() override { m_journal.add("deactivate " + m_userId); }
    void purge() override { m_journal.add("purge " + m_userId); }
    void logout() override { m_journal.add("logout " + m_userId); }
    bool isLogoutProcessing() const override { return m_logoutProcessing; }
    void enableLogoutProcessingFlag() override { m_logoutProcessing = true; }

    // What the account does once its logout has begun.
    void reportLogoutInProgress(bool error)
    {
        m_logoutProcessing = true;
        Q_EMIT gotLogoutInProgress(m_key, error);
    }
    FakeToggles* toggles() { return m_toggles.get(); }
    void dropToggles() { m_toggles.reset(); }

private:
    AccountKey m_key;
    QString m_userId;
    bool m_anonym;
    Settings::AccountSettings& m_settings;
    Journal& m_journal;
    bool m_logoutProcessing = false;
    std_utils::SinglePtr<FakeToggles> m_toggles;
};

// A registry that owns its account as a separate object.
class SeparateRegistry final : public NoModelsRegistry {
public:
    explicit SeparateRegistry(std::unique_ptr<FakeAccount> account, Journal& journal)
        : m_account(std::move(account))
        , m_journal(journal)
    {
    }
    ~SeparateRegistry() override { m_journal.add("registry destroyed " + m_account->getUserId()); }

    account::Account& getAccount() override { return *m_account; }
    std_utils::WeakPtr<account::Toggles> getToggles() override { return m_account->getToggles(); }
    std_utils::WeakPtr<account::Toggles> getToggles() const override { return std::as_const(*m_account).getToggles(); }
    void activate() override { m_account->activate(); }
    void deactivate() override { m_account->deactivate(); }
    void purge() override { m_account->purge(); }
    void logout() override { m_account->logout(); }
    bool isLogoutProcessing() const override { return m_account->isLogoutProcessing(); }
    void enableLogoutProcessingFlag() override { m_account->enableLogoutProcessingFlag(); }

private:
    std::unique_ptr<FakeAccount> m_account;
    Journal& m_journal;
};

class FakeLoginModel final : public account::LoginModel {
public:
    explicit FakeLoginModel(Journal& journal)
        : m_journal(journal)
    {
    }
    void doLogin() override { m_journal.add("doLogin"); }
    void deeplinkAuth(const QString& link) override { m_journal.add("deeplinkAuth " + link); }

private:
    Journal& m_journal;
};

// What the test sees of the factory after the manager took it over.
struct FactoryState {
    Journal journal;
    FakeLoginModel* loginModel = nullptr;
    std::vector<QPointer<FakeAccount>> accounts;
    bool makeNoRegistry = false;
    bool makeSeparateRegistries = false;

    FakeAccount* account(const QString& userId) const
    {
        for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
            if (*it && (*it)->getUserId() == userId) {
                return *it;
            }
        }
        return nullptr;
    }
};

class FakeFactory final : public account::AccountFactory {
public:
    explicit FakeFactory(FactoryState& state)
        : m_state(state)
    {
    }

    void setConfig(std::any) override {}
    std::unique_ptr<account::DataModelsRegistry> createDataModelsRegistry(AccountKey key, QString userId, bool isAnonym,
                                                                          Settings::AccountSettings& settings) override
    {
        m_state.journal.add(QStringLiteral("create %1 anonym=%2").arg(userId).arg(isAnonym ? 1 : 0));
        if (m_state.makeNoRegistry) {
            return {};
        }
        auto account = std::make_unique<FakeAccount>(key, userId, isAnonym, settings, m_state.journal);
        m_state.accounts.emplace_back(account.get());
        if (m_state.makeSeparateRegistries) {
            return std::make_unique<SeparateRegistry>(std::move(account), m_state.journal);
        }
        return account;
    }
    std::unique_ptr<account::LoginModel> createLoginModel() override
    {
        auto model = std::make_unique<FakeLoginModel>(m_state.journal);
        m_state.loginModel = model.get();
        return model;
    }

private:
    FactoryState& m_state;
};

} // namespace account_testing
