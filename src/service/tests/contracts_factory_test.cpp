// The contracts the service hands the calls SDK: the factory, the local join-link resolver and the
// numbering of the service's own requests to the messenger.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "account/account_manager_adapter.h"
#include "account/app_data.h"
#include "contracts/call_auth_provider_impl.h"
#include "contracts/contracts_factory_impl.h"
#include "contracts/join_connection_info_resolver_impl.h"
#include "contracts_test_support.h"
#include "controller/service_components.h"
#include "ipc/ipc_requests.h"
#include "ipc_test_support.h"
#include "message_capture.h"
#include "sdk/account/account_manager.h"
#include "sdk/account/account_settings.h"
#include "settings/path_manager.h"

namespace {

TEST(IpcRequestIdsTest, IdsArePrefixedAndCountFromOne)
{
    IpcRequestIds ids(QStringLiteral("rvct"));
    IpcRequestIds others(QStringLiteral("rvfh"));
    EXPECT_EQ(ids.next(), QStringLiteral("rvct_1"));
    EXPECT_EQ(ids.next(), QStringLiteral("rvct_2"));
    EXPECT_EQ(others.next(), QStringLiteral("rvfh_1")) << "each kind keeps its own sequence";
    EXPECT_EQ(ids.next(), QStringLiteral("rvct_3"));
}

// What a resolver answered.
struct Answers {
    std::vector<SDK::ResolvedJoinConnectionInfo> resolved;
    std::vector<SDK::Error> errors;

    SDK::JoinConnectionResolvedCallback onResolved()
    {
        return [this](SDK::ResolvedJoinConnectionInfo info) { resolved.push_back(std::move(info)); };
    }
    SDK::JoinConnectionErrorCallback onError()
    {
        return [this](SDK::Error error) { errors.push_back(std::move(error)); };
    }
};

TEST(JoinConnectionResolverTest, LinksAndTheMessengersJoinsPassUnchanged)
{
    Answers answers;
    SDK::JoinConnectionInfoResolverImpl resolver(answers.onResolved(), answers.onError());

    resolver.resolve(SDK::JoinCallLinkConnectionInfo{QStringLiteral("https://call/abc")});
    resolver.resolve(SDK::JoinCallLinkConnectionInfo{QString()});
    resolver.resolve(SDK::JoinCallFastConnectionInfo{QStringLiteral("conv-1"), QStringLiteral("params"), std::nullopt});
    resolver.resolve(SDK::JoinCallFastConnectionInfo{QStringLiteral("conv-2"), QString(), QStringLiteral("https://j")});

    EXPECT_TRUE(answers.errors.empty());
    ASSERT_EQ(answers.resolved.size(), 4u);
    ASSERT_TRUE(std::holds_alternative<SDK::JoinCallLinkConnectionInfo>(answers.resolved[0]));
    EXPECT_EQ(std::get<SDK::JoinCallLinkConnectionInfo>(answers.resolved[0]).link, QStringLiteral("https://call/abc"));
    ASSERT_TRUE(std::holds_alternative<SDK::JoinCallLinkConnectionInfo>(answers.resolved[1]));
    EXPECT_TRUE(std::get<SDK::JoinCallLinkConnectionInfo>(answers.resolved[1]).link.isEmpty());

    ASSERT_TRUE(std::holds_alternative<SDK::JoinCallFastConnectionInfo>(answers.resolved[2]));
    const auto& fast = std::get<SDK::JoinCallFastConnectionInfo>(answers.resolved[2]);
    EXPECT_EQ(fast.conversationId, QStringLiteral("conv-1"));
    EXPECT_EQ(fast.internalCallerParams, QStringLiteral("params"));
    EXPECT_FALSE(fast.joinLink);
    ASSERT_TRUE(std::holds_alternative<SDK::JoinCallFastConnectionInfo>(answers.resolved[3]));
    EXPECT_EQ(std::get<SDK::JoinCallFastConnectionInfo>(answers.resolved[3]).joinLink, QStringLiteral("https://j"));
}

TEST(JoinConnectionResolverTest, ExternalAndShortLinksAreInvalidInput)
{
    const std::vector<SDK::JoinConnectionInfo> cases = {
        rurud_calls_sdk_types::JoinCallExternalLinkConnectionInfo{QStringLiteral("https://other/1")},
        rurud_calls_sdk_types::JoinCallShortLinkConnectionInfo{QStringLiteral("https://s/1")},
    };
    for (const SDK::JoinConnectionInfo& info : cases) {
        SCOPED_TRACE(info.index());
        Answers answers;
        SDK::JoinConnectionInfoResolverImpl resolver(answers.onResolved(), answers.onError());
        resolver.resolve(info);

        EXPECT_TRUE(answers.resolved.empty());
        ASSERT_EQ(answers.errors.size(), 1u);
        EXPECT_EQ(answers.errors[0].type, SDK::ErrorType::INVALID_INPUT_ARGUMENTS);
        EXPECT_EQ(static_cast<int>(answers.errors[0].type), 4);
        EXPECT_FALSE(answers.errors[0].message);
        EXPECT_FALSE(answers.errors[0].details);
    }
}

TEST(JoinConnectionResolverTest, AnEmptyCallbackIsNeverCalled)
{
    Answers answers;
    SDK::JoinConnectionInfoResolverImpl withoutError(answers.onResolved(), nullptr);
    SDK::JoinConnectionInfoResolverImpl withoutResolved(nullptr, answers.onError());

    withoutError.resolve(rurud_calls_sdk_types::JoinCallShortLinkConnectionInfo{});
    withoutResolved.resolve(SDK::JoinCallLinkConnectionInfo{QStringLiteral("https://call/abc")});
    EXPECT_TRUE(answers.resolved.empty());
    EXPECT_TRUE(answers.errors.empty());

    // Each resolver still answers through the callback it has.
    withoutError.resolve(SDK::JoinCallLinkConnectionInfo{QStringLiteral("https://call/abc")});
    withoutResolved.resolve(rurud_calls_sdk_types::JoinCallExternalLinkConnectionInfo{});
    EXPECT_EQ(answers.resolved.size(), 1u);
    EXPECT_EQ(answers.errors.size(), 1u);
}

// The factory over the calls SDK's account manager with the service's messenger accounts.
class ContractsFactoryTest : public QtAppTest {
protected:
    void SetUp() override
    {
        QtAppTest::SetUp();
        AppData::setPathToAppData(m_folder.path());
        auto settings = std::make_unique<Settings::AccountSettings>(QDir(m_folder.path()).filePath("auth.json"), "app");
        manager = std::make_shared<account::AccountManager>(std::move(settings), false);
        accounts = std::make_unique<Controllers::AccountManagerAdapter>(manager, ipc, paths);
        accounts->start();
        factory = std::make_shared<SDK::ContractsFactoryImpl>(manager, sharedView(ipc));
        QObject::connect(&ipc, &IpcServerAdapter::notifyNeedCallToken,
                         [this](const QString&, const QString& userId, bool) { askedFor.push_back(userId); });
    }
    void TearDown() override
    {
        factory.reset();
        accounts.reset();
        manager.reset();
        AppData::setPathToAppData(QString());
        QtAppTest::TearDown();
    }

    QTemporaryDir m_folder;
    SignalOnlyAdapter ipc;
    DesktopAppModels::PathManager paths{QDir(m_folder.path()), QDir(m_folder.path()), {}};
    std::shared_ptr<account::AccountManager> manager;
    std::unique_ptr<Controllers::AccountManagerAdapter> accounts;
    std::shared_ptr<SDK::ContractsFactory> factory;
    std::vector<QString> askedFor;
};

TEST_F(ContractsFactoryTest, ProvidersServeTheUserActiveWhenTheyWereMade)
{
    accounts->loginNewAccountFromExternalAgent(QStringLiteral("1001"), QStringLiteral("token"));
    const std::shared_ptr<SDK::CallAuthProvider> first = factory->createCallAuthProvider();
    accounts->loginNewAccountFromExternalAgent(QStringLiteral("1002"), QStringLiteral("token"));
    const std::shared_ptr<SDK::CallAuthProvider> second = factory->createCallAuthProvider();

    ASSERT_TRUE(dynamic_cast<SDK::ZiredServiceCallAuthProviderImpl*>(first.get()));
    ASSERT_TRUE(dynamic_cast<SDK::ZiredServiceCallAuthProviderImpl*>(second.get()));
    EXPECT_FALSE(first->hasSameAuthCredentials(*second));
    EXPECT_EQ(std::get<calls::ParticipantKeyExternal>(first->getSelfExternalId()).id, "1001");
    EXPECT_EQ(std::get<calls::ParticipantKeyExternal>(second->getSelfExternalId()).id, "1002");

    // Each asks the messenger through the factory's adapter, for its own user.
    first->loadAuthConfig([](auto) {});
    second->loadAuthConfig([](auto) {});
    EXPECT_EQ(askedFor, (std::vector<QString>{QStringLiteral("1001"), QStringLiteral("1002")}));

    // A new provider for the same user has the same credentials.
    EXPECT_TRUE(factory->createCallAuthProvider()->hasSameAuthCredentials(*second));
}

TEST_F(ContractsFactoryTest, ItHandsOutResolversButNoFastHangup)
{
    EXPECT_FALSE(factory->createFastCallHanguper());
    EXPECT_FALSE(factory->createFastCallHanguper());

    Answers answers;
    const std::shared_ptr<SDK::JoinConnectionInfoResolver> resolver =
        factory->createJoinConnectionInfoResolver(answers.onResolved(), answers.onError());
    ASSERT_TRUE(dynamic_cast<SDK::JoinConnectionInfoResolverImpl*>(resolver.get()));
    resolver->resolve(SDK::JoinCallLinkConnectionInfo{QStringLiteral("https://call/abc")});
    resolver->resolve(rurud_calls_sdk_types::JoinCallShortLinkConnectionInfo{});
    EXPECT_EQ(answers.resolved.size(), 1u);
    EXPECT_EQ(answers.errors.size(), 1u);
}

TEST_F(ContractsFactoryTest, TheProgramMakesItsFactoryOverItsAccounts)
{
    const std::unique_ptr<Controllers::IServiceComponents> components = Controllers::makeProductionComponents();
    auto programAccounts = std::make_shared<Controllers::AccountManagerAdapter>(manager, ipc, paths);
    const std::shared_ptr<SDK::ContractsFactory> programFactory =
        components->createContractsFactory(programAccounts, sharedView(ipc));
    ASSERT_TRUE(dynamic_cast<SDK::ContractsFactoryImpl*>(programFactory.get()));

    accounts->loginNewAccountFromExternalAgent(QStringLiteral("1001"), QStringLiteral("token"));
    EXPECT_EQ(std::get<calls::ParticipantKeyExternal>(programFactory->createCallAuthProvider()->getSelfExternalId()).id, "1001");

    // Without the calls SDK's account layer there is nothing to serve.
    EXPECT_FALSE(components->createContractsFactory(nullptr, sharedView(ipc)));
}

} // namespace
