// The calls SDK's account manager as the application controller drives it, with the service's
// messenger accounts behind it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "account/account_manager_adapter.h"
#include "account/app_data.h"
#include "ipc_test_support.h"
#include "sdk/account/account_manager.h"
#include "sdk/account/account_settings.h"
#include "settings/path_manager.h"

namespace {

class AccountManagerAdapterTest : public QtAppTest {
protected:
    void SetUp() override
    {
        QtAppTest::SetUp();
        AppData::setPathToAppData(m_folder.path());
        auto settings = std::make_unique<Settings::AccountSettings>(authFile(), "app");
        adapter = std::make_unique<Controllers::AccountManagerAdapter>(
            std::make_shared<account::AccountManager>(std::move(settings), false), ipc, paths);
        QObject::connect(adapter.get(), &Controllers::IAccountManager::gotActiveAccountChanged,
                         [this](const Controllers::AccountKey& key) { announced.push_back(key); });
    }
    void TearDown() override
    {
        adapter.reset();
        AppData::setPathToAppData(QString());
        QtAppTest::TearDown();
    }

    QString authFile() const { return QDir(m_folder.path()).filePath("auth.json"); }

    QTemporaryDir m_folder;
    SignalOnlyAdapter ipc;
    DesktopAppModels::PathManager paths{QDir(m_folder.path()), QDir(m_folder.path()), {}};
    std::unique_ptr<Controllers::AccountManagerAdapter> adapter;
    std::vector<Controllers::AccountKey> announced;
};

TEST_F(AccountManagerAdapterTest, KnowsNoAccountBeforeItStarts)
{
    EXPECT_FALSE(adapter->getActiveAccountKey());
    EXPECT_TRUE(adapter->getAccountKeys().empty());
    EXPECT_FALSE(adapter->getAccountUserId(QStringLiteral("{any}")));
    EXPECT_TRUE(announced.empty());
}

TEST_F(AccountManagerAdapterTest, StartAnnouncesTheAnonymousAccount)
{
    adapter->start();

    ASSERT_EQ(announced.size(), 1u);
    const Controllers::AccountKey anonymous = announced[0];
    EXPECT_EQ(adapter->getActiveAccountKey(), anonymous);
    EXPECT_TRUE(adapter->isAnonymous(anonymous));
    EXPECT_TRUE(adapter->getAccountUserId(anonymous));
    EXPECT_TRUE(adapter->getAccountKeys().empty());
}

TEST_F(AccountManagerAdapterTest, ALoginFromTheMessengerBecomesTheActiveAccount)
{
    adapter->start();
    adapter->loginNewAccountFromExternalAgent(QStringLiteral("1001"), QStringLiteral("token"));

    ASSERT_EQ(announced.size(), 2u);
    const Controllers::AccountKey user = announced[1];
    EXPECT_EQ(adapter->getActiveAccountKey(), user);
    EXPECT_EQ(adapter->getAccountUserId(user), QStringLiteral("1001"));
    EXPECT_FALSE(adapter->isAnonymous(user));
    EXPECT_EQ(adapter->getAccountKeys(), std::vector<Controllers::AccountKey>{user});
    EXPECT_TRUE(adapter->manager().isUserAccountActive());

    // The stored list names the user's account as the active one; the token is not written.
    QFile file(authFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("1001"));
    EXPECT_FALSE(stored.contains("token"));
    EXPECT_EQ(QJsonDocument::fromJson(stored).object().value("activeKey").toObject().value("internalId").toString(), user);
}

TEST_F(AccountManagerAdapterTest, DeactivationReturnsToTheAnonymousAccountAndKeepsTheUser)
{
    adapter->start();
    const Controllers::AccountKey anonymous = announced.at(0);
    adapter->loginNewAccountFromExternalAgent(QStringLiteral("1001"), QStringLiteral("token"));
    const Controllers::AccountKey user = announced.at(1);

    adapter->deactivateAccount();
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[2], anonymous);
    EXPECT_EQ(adapter->getActiveAccountKey(), anonymous);
    EXPECT_EQ(adapter->getAccountKeys(), std::vector<Controllers::AccountKey>{user});

    adapter->activateAccount(user);
    ASSERT_EQ(announced.size(), 4u);
    EXPECT_EQ(announced[3], user);
    EXPECT_EQ(adapter->getActiveAccountKey(), user);
}

TEST_F(AccountManagerAdapterTest, ASecondLoginOfTheSameUserKeepsItsAccountKey)
{
    adapter->start();
    adapter->loginNewAccountFromExternalAgent(QStringLiteral("1001"), QStringLiteral("token"));
    const Controllers::AccountKey user = announced.at(1);

    adapter->loginNewAccountFromExternalAgent(QStringLiteral("1001"), QStringLiteral("token-2"));

    EXPECT_EQ(announced.back(), user);
    EXPECT_EQ(adapter->getAccountKeys(), std::vector<Controllers::AccountKey>{user});
    EXPECT_EQ(adapter->getAccountUserId(user), QStringLiteral("1001"));
}

} // namespace
