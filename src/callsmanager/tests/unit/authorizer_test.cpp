#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_support.h"
#include "calls/authorizer.h"
#include "platform/logger_records.h"

namespace CallsTest {
namespace {

using Calls::AuthorizationResult;
using Calls::ConfigResult;
using Calls::SdkParamId;
using testing::ElementsAre;

template <class Result>
class Results {
public:
    std::function<void(Result)> callback()
    {
        return [this](Result result) {
            std::lock_guard lock(m_mutex);
            m_results.push_back(result);
        };
    }
    std::vector<Result> results() const
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Result> m_results;
};

class AuthorizerTest : public testing::Test {
protected:
    void connected(bool value) { authorizer->onSdkParamChanged(SdkParamId::ServiceConnected, value); }

    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    std::shared_ptr<FakeDataProvider> dataProvider = std::make_shared<FakeDataProvider>(journal);
    Journal journal;
    std::shared_ptr<Calls::Native::Authorizer> authorizer = Calls::Native::Authorizer::create(client, dataProvider);
    Results<AuthorizationResult> logins;
};

TEST_F(AuthorizerTest, ConstructionAndCallbacksAreChecked)
{
    EXPECT_EQ(checkMessage([&] { Calls::Native::Authorizer::create(nullptr, dataProvider); }),
              "Authorizer: grpcClient is empty!");
    EXPECT_EQ(checkMessage([&] { Calls::Native::Authorizer::create(client, nullptr); }), "Authorizer: rpcDataProvider is empty!");
    EXPECT_EQ(checkMessage([&] { authorizer->login(7, "t", {}); }), "Authorizer::login callback is empty!");
    EXPECT_EQ(checkMessage([&] { authorizer->pushConfig("c", {}); }), "Authorizer::pushConfig callback is empty!");
}

TEST_F(AuthorizerTest, ALoginWaitsForTheStatusStreamAndIsSentOnce)
{
    authorizer->login(7, "secret-token", logins.callback());
    EXPECT_TRUE(client->logins.empty());
    connected(true);
    connected(true);
    ASSERT_EQ(client->logins.size(), 1u);
    EXPECT_EQ(client->logins.front().args.userId, "7");
    EXPECT_EQ(client->logins.front().args.token, "secret-token");
    client->logins.front().answer({});
    EXPECT_THAT(logins.results(), ElementsAre(AuthorizationResult::Success));
}

TEST_F(AuthorizerTest, EveryReturnOfTheServiceSendsTheRememberedLoginAgain)
{
    connected(true);
    authorizer->login(7, "t", logins.callback());
    connected(false);
    connected(true);
    ASSERT_EQ(client->logins.size(), 2u);
    client->logins.at(0).answer({});
    client->logins.at(1).answer(responseWith<calls::sdk::LoginResponse>(0, 5));
    EXPECT_THAT(logins.results(), ElementsAre(AuthorizationResult::Success, AuthorizationResult::Success));
}

TEST_F(AuthorizerTest, OnlyTheLatestLoginIsRemembered)
{
    Results<AuthorizationResult> first;
    authorizer->login(7, "old", first.callback());
    authorizer->login(8, "new", logins.callback());
    connected(true);
    ASSERT_EQ(client->logins.size(), 1u);
    EXPECT_EQ(client->logins.front().args.userId, "8");
    client->logins.front().answer({});
    EXPECT_TRUE(first.results().empty());
    EXPECT_EQ(logins.results().size(), 1u);
}

TEST_F(AuthorizerTest, AFailedLoginLogsTheServicesCode)
{
    Logger::ScopedRecordCapture capture;
    connected(true);
    authorizer->login(7, "t", logins.callback());
    authorizer->login(7, "t", logins.callback());
    client->logins.at(0).answer(responseWith<calls::sdk::LoginResponse>(7, 42));
    client->logins.at(1).answer(responseWith<calls::sdk::LoginResponse>(7));
    EXPECT_THAT(logins.results(), ElementsAre(AuthorizationResult::Failed, AuthorizationResult::Failed));
    std::vector<std::string> lines;
    for (const auto& record : capture.withCategory("Authorizer")) {
        lines.push_back(record.message);
        EXPECT_EQ(record.message.find("t\""), std::string::npos);
    }
    EXPECT_THAT(lines,
                testing::IsSupersetOf({"Calls SDK Login failed! error code = 42", "Calls SDK Login failed! error code = 0"}));
}

TEST_F(AuthorizerTest, LogoutUnregistersTheGivenUserAndLogsOutTheRememberedOne)
{
    connected(true);
    authorizer->login(8, "t", logins.callback());
    Results<AuthorizationResult> logouts;
    authorizer->logout(7, logouts.callback());
    EXPECT_THAT(journal.entries(), ElementsAre("data.remove.7"));
    ASSERT_EQ(client->logouts.size(), 1u);
    EXPECT_EQ(client->logouts.front().args.userId, "8");
    client->logouts.front().answer(responseWith<calls::sdk::LogoutResponse>(calls::sdk::result::ServiceFailure));
    EXPECT_THAT(logouts.results(), ElementsAre(AuthorizationResult::Failed));

    // Nothing is remembered any more: the next logout sends nothing and the service's return no login.
    authorizer->logout(8, logouts.callback());
    connected(false);
    connected(true);
    EXPECT_EQ(client->logouts.size(), 1u);
    EXPECT_EQ(client->logins.size(), 1u);
    EXPECT_THAT(journal.entries(), ElementsAre("data.remove.7", "data.remove.8"));
}

TEST_F(AuthorizerTest, ALogoutAnswerAfterTheAuthorizerIsGoneIsIgnored)
{
    authorizer->login(8, "t", logins.callback());
    Results<AuthorizationResult> logouts;
    authorizer->logout(8, logouts.callback());
    auto pending = client->logouts.front();
    authorizer.reset();
    pending.answer({});
    EXPECT_TRUE(logouts.results().empty());
}

TEST_F(AuthorizerTest, UsersAreRegisteredWithTheDataProvider)
{
    authorizer->initUser(7, nullptr);
    authorizer->deinitUser(7);
    EXPECT_THAT(journal.entries(), ElementsAre("data.add.7", "data.remove.7"));
}

TEST_F(AuthorizerTest, ConfigurationIsPushedOnlyWhileTheServiceIsConnected)
{
    Results<ConfigResult> pushes;
    authorizer->pushConfig("{\"a\":1}", pushes.callback());
    EXPECT_TRUE(client->configs.empty());
    connected(true);
    EXPECT_TRUE(client->configs.empty()) << "a configuration is not remembered";
    authorizer->pushConfig("{\"a\":2}", pushes.callback());
    ASSERT_EQ(client->configs.size(), 1u);
    EXPECT_EQ(client->configs.front().args.ownerId, "");
    EXPECT_EQ(client->configs.front().args.config, "{\"a\":2}");
    authorizer->pushConfig("{\"a\":3}", pushes.callback());
    client->configs.at(0).answer({});
    client->configs.at(1).answer(responseWith<calls::sdk::PushConfigResponse>(4, 1));
    EXPECT_THAT(pushes.results(), ElementsAre(ConfigResult::Success, ConfigResult::Failed));
}

TEST_F(AuthorizerTest, OtherParametersAreIgnored)
{
    authorizer->login(7, "t", logins.callback());
    authorizer->onSdkParamChanged(SdkParamId::MicrophonesSet, true);
    authorizer->onSdkParamChanged(SdkParamId::ServiceConnected, std::string("true"));
    EXPECT_TRUE(client->logins.empty());
}

} // namespace
} // namespace CallsTest
