#include "core/auth/auth_executor.h"
#include "rest_test_ground.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>

namespace {

using namespace calls;
using namespace calls::api::dozova;
using namespace rest_test_ground;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;

const std::string kExpired = R"({"error_code":102,"error_msg":"SESSION : session.expired"})";
const std::string kUnauthorized = R"({"error_code":401,"error_msg":"AUTH : error.auth.token.expired"})";

// Answers each path from its own script, in order; the last answer repeats.
class ScriptedServer {
public:
    explicit ScriptedServer(const TestTrust& trust)
        : m_server(trust.localhost(), [this](const HttpsRequest& request) { return answer(request); })
    {
    }

    void script(const std::string& path, std::deque<HttpsAnswer> answers)
    {
        const std::lock_guard lock(m_mutex);
        m_scripts[path] = std::move(answers);
    }

    std::vector<std::string> targets(const std::string& path) const
    {
        std::vector<std::string> found;
        for (const auto& request : m_server.requests()) {
            if (request.target.rfind(path, 0) == 0) {
                found.push_back(request.target);
            }
        }
        return found;
    }

    std::uint16_t port() const { return m_server.port(); }

private:
    HttpsAnswer answer(const HttpsRequest& request)
    {
        const std::lock_guard lock(m_mutex);
        auto& script = m_scripts[request.target.substr(0, request.target.find('?'))];
        if (script.empty()) {
            return json("", 404);
        }
        HttpsAnswer next = script.front();
        if (script.size() > 1) {
            script.pop_front();
        }
        return next;
    }

    std::mutex m_mutex;
    std::map<std::string, std::deque<HttpsAnswer>> m_scripts;
    HttpsTestServer m_server;
};

class FakeAuthManager final : public CallAuthManager {
public:
    boost::shared_future<CallAuthConfig> loadAuthConfig() override
    {
        const std::lock_guard lock(m_mutex);
        ++loads;
        return boost::make_ready_future(config).share();
    }
    boost::shared_future<CallAuthConfig> refreshAuthConfig() override
    {
        const std::lock_guard lock(m_mutex);
        ++refreshes;
        if (refreshFailure) {
            return boost::make_exceptional_future<CallAuthConfig>(std::runtime_error(*refreshFailure)).share();
        }
        CallAuthConfig refreshed = config;
        refreshed.authToken = "TOKEN-" + std::to_string(refreshes);
        refreshed.session = AuthSession{"SESSION-OF-REFRESH", 77};
        return boost::make_ready_future(refreshed).share();
    }
    void storeAuthSession(const AuthSession& session) override
    {
        const std::lock_guard lock(m_mutex);
        stored.push_back(session);
    }
    bool hasSameAuthCredentials(const std::shared_ptr<CallAuthManager>&) const override { return false; }
    bool isAnonym() const override { return anonym; }

    CallAuthConfig config{"TOKEN-0", "APP-KEY", "localhost", std::nullopt};
    std::optional<std::string> refreshFailure;
    bool anonym = false;
    int loads = 0;
    int refreshes = 0;
    std::vector<AuthSession> stored;

private:
    std::mutex m_mutex;
};

class AuthExecutorTest : public testing::Test {
protected:
    AuthExecutorTest()
    {
        common::TaskExecutor::createInstance(tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
        m_client->runAsync();
    }
    ~AuthExecutorTest() override
    {
        m_client->stopAsync();
        m_client->join();
        common::TaskExecutor::closeInstance();
        common::TaskExecutor::resetInstance();
    }

    boost::future<SystemGetInfoResponse> serverTime(bool forceNewSessionKey = false)
    {
        return AuthExecution::startAuthenticateAndExecute<SystemGetInfoResponse>(
            m_manager, m_client, m_config.httpConfig,
            [client = m_client](const RestAuthConfig& auth) { return client->getServerTimeMs(auth); }, forceNewSessionKey);
    }

    template <class R>
    static std::string failureOf(boost::future<R>& future)
    {
        if (future.wait_for(boost::chrono::seconds(20)) != boost::future_status::ready) {
            return "<pending>";
        }
        try {
            future.get();
        } catch (const std::runtime_error& error) {
            return error.what();
        } catch (...) {
            return "<other exception>";
        }
        return "<no failure>";
    }

    template <class R>
    static R resultOf(boost::future<R>& future)
    {
        EXPECT_EQ(future.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
        return future.get();
    }

    TestTrust m_trust;
    ScriptedServer m_server{m_trust};
    RestAuthConfig m_config = restAuth(m_server.port());
    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
    std::shared_ptr<HTTPClientImpl> m_client = std::make_shared<HTTPClientImpl>(m_config.httpConfig, "device-1");
    std::shared_ptr<FakeAuthManager> m_manager = std::make_shared<FakeAuthManager>();
};

} // namespace

TEST_F(AuthExecutorTest, ExpiredSessionIsRenewedTwiceThenTheActionSucceeds)
{
    DefaultLogCapture log;
    m_server.script("/api/auth/anonymLogin",
                    {json(R"({"session_key":"K1","uid":"42"})"), json(R"({"session_key":"K2","uid":"42"})"),
                     json(R"({"session_key":"K3","uid":"42"})")});
    m_server.script("/api/system/getInfo", {json(kExpired), json(kExpired), json(R"({"serverTime":1234})")});
    auto future = serverTime();
    EXPECT_EQ(resultOf(future).serverTime, 1234);

    const auto actions = m_server.targets("/api/system/getInfo");
    ASSERT_EQ(actions.size(), 3U);
    EXPECT_NE(actions[0].find("session_key=K1"), std::string::npos);
    EXPECT_NE(actions[2].find("session_key=K3"), std::string::npos);
    EXPECT_EQ(m_server.targets("/api/auth/anonymLogin").size(), 3U);
    ASSERT_EQ(m_manager->stored.size(), 3U);
    EXPECT_EQ(m_manager->stored[2].sessionKey, "K3");
    EXPECT_EQ(m_manager->stored[2].userId, 42);
    EXPECT_EQ(m_manager->refreshes, 0);
    EXPECT_EQ(log.count("AuthExecutor: action failed: HTTP 102 SESSION : session.expired"), 2U);
    // The executor goes after it delivered the result, on its own thread.
    EXPECT_TRUE(log.waitForCount("AuthExecutor: destroy", 1));
    EXPECT_EQ(log.count("AuthExecutor: destroy"), 1U);
}

TEST_F(AuthExecutorTest, ExpiredSessionBeyondTheLimitFailsWithTheLastText)
{
    DefaultLogCapture log;
    m_server.script("/api/auth/anonymLogin", {json(R"({"session_key":"K","uid":"42"})")});
    m_server.script("/api/system/getInfo", {json(kExpired)});
    auto future = serverTime();
    const std::string failure = failureOf(future);
    EXPECT_EQ(failure, "HTTP 102 SESSION : session.expired");
    EXPECT_EQ(HttpErrorParser::parse(failure).code, 102);
    EXPECT_EQ(m_server.targets("/api/system/getInfo").size(), 3U);
    EXPECT_EQ(m_server.targets("/api/auth/anonymLogin").size(), 3U);
    EXPECT_EQ(log.count("AuthExecutor: action failed:"), 3U);
    EXPECT_EQ(log.count("AuthExecutor: terminate with failure"), 1U);
}

TEST_F(AuthExecutorTest, RefusedTokenIsRefreshedThenTheSessionKeyIsRequestedAgain)
{
    m_server.script("/api/auth/anonymLogin", {json(kUnauthorized), json(R"({"session_key":"K","uid":"9"})")});
    m_server.script("/api/system/getInfo", {json(R"({"serverTime":7})")});
    auto future = serverTime();
    EXPECT_EQ(resultOf(future).serverTime, 7);

    EXPECT_EQ(m_manager->refreshes, 1);
    const auto logins = m_server.targets("/api/auth/anonymLogin");
    ASSERT_EQ(logins.size(), 2U);
    EXPECT_NE(logins[0].find("TOKEN-0"), std::string::npos);
    // The refreshed token is used, and the session the refreshed configuration carried is not.
    EXPECT_NE(logins[1].find("TOKEN-1"), std::string::npos);
    const auto actions = m_server.targets("/api/system/getInfo");
    ASSERT_EQ(actions.size(), 1U);
    EXPECT_TRUE(actions[0].ends_with("session_key=K")) << actions[0];
}

TEST_F(AuthExecutorTest, RefusedTokenBeyondTheLimitFailsWithTheLastText)
{
    DefaultLogCapture log;
    m_server.script("/api/auth/anonymLogin", {json(kUnauthorized)});
    auto future = serverTime();
    EXPECT_EQ(failureOf(future), "HTTP 401 AUTH : error.auth.token.expired");
    EXPECT_EQ(m_manager->refreshes, 2);
    EXPECT_EQ(m_server.targets("/api/auth/anonymLogin").size(), 3U);
    EXPECT_TRUE(m_server.targets("/api/system/getInfo").empty());
    for (const char* retries : {"retries 2", "retries 1", "retries 0"}) {
        EXPECT_EQ(log.count(std::string("code 401, ") + retries), 1U) << log.text();
    }
}

TEST_F(AuthExecutorTest, FailedRefreshEndsWithItsTextBehindAPrefix)
{
    DefaultLogCapture log;
    m_manager->refreshFailure = "no token source";
    m_server.script("/api/auth/anonymLogin", {json(kUnauthorized)});
    auto future = serverTime();
    EXPECT_EQ(failureOf(future), "Request for auth token failed : no token source");
    EXPECT_TRUE(log.contains("AuthExecutor: refresh AuthToken failed: no token source\n"));
}

TEST_F(AuthExecutorTest, OtherCodesEndTheExecutionAtOnce)
{
    struct Case {
        const char* loginAnswer;
        unsigned loginStatus;
        const char* actionAnswer;
        std::string failure;
    };
    const std::vector<Case> cases{
        // An HTTP status alone carries no server code.
        {"", 401, R"({"serverTime":1})", "HTTP 401 Unauthorized"},
        // 102 from the session-key request and 401 from the action are not renewed.
        {kExpired.c_str(), 200, R"({"serverTime":1})", "HTTP 102 SESSION : session.expired"},
        {R"({"session_key":"K","uid":"1"})", 200, kUnauthorized.c_str(), "HTTP 401 AUTH : error.auth.token.expired"},
    };
    for (const auto& c : cases) {
        ScriptedServer server(m_trust);
        server.script("/api/auth/anonymLogin", {json(c.loginAnswer, c.loginStatus)});
        server.script("/api/system/getInfo", {json(c.actionAnswer)});
        RestAuthConfig config = restAuth(server.port());
        auto future = AuthExecution::startAuthenticateAndExecute<SystemGetInfoResponse>(
            m_manager, m_client, config.httpConfig,
            [client = m_client](const RestAuthConfig& auth) { return client->getServerTimeMs(auth); }, false);
        EXPECT_EQ(failureOf(future), c.failure);
        EXPECT_LE(server.targets("/api/auth/anonymLogin").size(), 1U);
        EXPECT_LE(server.targets("/api/system/getInfo").size(), 1U);
    }
    EXPECT_EQ(m_manager->refreshes, 0);
}

TEST_F(AuthExecutorTest, HeldSessionIsUsedUnlessAFreshOneIsDemanded)
{
    m_manager->config.session = AuthSession{"HELD", 5};
    m_server.script("/api/auth/anonymLogin", {json(R"({"session_key":"FRESH","uid":"6"})")});
    m_server.script("/api/system/getInfo", {json(R"({"serverTime":1})")});

    auto held = serverTime(false);
    resultOf(held);
    EXPECT_TRUE(m_server.targets("/api/auth/anonymLogin").empty());
    EXPECT_TRUE(m_manager->stored.empty());

    auto fresh = serverTime(true);
    resultOf(fresh);
    EXPECT_EQ(m_server.targets("/api/auth/anonymLogin").size(), 1U);
    ASSERT_EQ(m_manager->stored.size(), 1U);
    EXPECT_EQ(m_manager->stored[0].sessionKey, "FRESH");
    const auto actions = m_server.targets("/api/system/getInfo");
    ASSERT_EQ(actions.size(), 2U);
    EXPECT_NE(actions[0].find("session_key=HELD"), std::string::npos);
    EXPECT_NE(actions[1].find("session_key=FRESH"), std::string::npos);
}

TEST_F(AuthExecutorTest, SessionUserIdMustBeNonZeroDecimalText)
{
    struct Case {
        std::string answer;
        std::optional<std::int64_t> userId; // none: the execution fails before anything is stored
    };
    const std::vector<Case> cases{
        {R"({"session_key":"K"})", 0},
        {R"({"session_key":"K","uid":""})", 0},
        {R"({"session_key":"K","uid":"42"})", 42},
        {R"({"session_key":"K","uid":"9223372036854775807"})", 9223372036854775807},
        {R"({"session_key":"K","uid":"42abc"})", std::nullopt},
        {R"({"session_key":"K","uid":"abc"})", std::nullopt},
        {R"({"session_key":"K","uid":" 42"})", std::nullopt},
        {R"({"session_key":"K","uid":"0"})", std::nullopt},
        {R"({"session_key":"K","uid":"9223372036854775808"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        m_manager->stored.clear();
        m_server.script("/api/auth/anonymLogin", {json(c.answer)});
        std::optional<std::int64_t> seen;
        auto future = AuthExecution::startAuthenticateAndExecute<SystemGetInfoResponse>(
            m_manager, m_client, m_config.httpConfig,
            [&seen](const RestAuthConfig& auth) {
                seen = auth.userId;
                return boost::make_ready_future(SystemGetInfoResponse{1});
            },
            false);
        if (c.userId) {
            resultOf(future);
            EXPECT_EQ(seen, c.userId);
            ASSERT_EQ(m_manager->stored.size(), 1U);
            EXPECT_EQ(m_manager->stored[0].userId, *c.userId);
        } else {
            const auto failure = failureOf(future);
            EXPECT_NE(failure.find("session user id"), std::string::npos) << failure;
            EXPECT_FALSE(seen);
            EXPECT_TRUE(m_manager->stored.empty());
        }
    }
}

TEST_F(AuthExecutorTest, ConversationParamsOfASignedInUserCarryTheSessionUserId)
{
    m_server.script("/api/auth/anonymLogin", {json(R"({"session_key":"K","uid":"42"})")});
    for (const bool anonym : {false, true}) {
        m_manager->anonym = anonym;
        bool onInternalQueue = false;
        auto future = AuthExecution::startAuthenticateAndExecute<ConversationParams>(
            m_manager, m_client, m_config.httpConfig,
            [&onInternalQueue](const RestAuthConfig&) {
                onInternalQueue = common::TaskExecutor::getInstanceRef().getInternalQueue()->IsCurrent();
                ConversationParams params;
                params.userId = 99;
                return boost::make_ready_future(std::move(params));
            },
            false);
        EXPECT_EQ(resultOf(future).userId, anonym ? 99 : 42);
        EXPECT_TRUE(onInternalQueue);
    }
    const auto logins = m_server.targets("/api/auth/anonymLogin");
    ASSERT_EQ(logins.size(), 2U);
    // Session data version 3 carries the token; 2 (anonymous) does not.
    EXPECT_NE(logins[0].find("TOKEN-0"), std::string::npos);
    EXPECT_EQ(logins[1].find("TOKEN-0"), std::string::npos);
}

TEST_F(AuthExecutorTest, ClosedTaskQueueDropsTheExecution)
{
    DefaultLogCapture log;
    log.setLevel(spdlog::level::debug);
    common::TaskExecutor::closeInstance();
    auto future = serverTime();
    ASSERT_EQ(future.wait_for(boost::chrono::seconds(20)), boost::future_status::ready);
    EXPECT_THROW(future.get(), boost::broken_promise);
    EXPECT_TRUE(log.waitForCount("AuthExecutor: destroy", 1));
    EXPECT_EQ(log.text(), "debug AuthExecutor: start load CallAuthConfig\ninfo AuthExecutor: destroy\n");
}

TEST_F(AuthExecutorTest, MissingCollaboratorsAreReportedAndFail)
{
    DefaultLogCapture log;
    auto noClient = AuthExecution::startAuthenticateAndExecute<SystemGetInfoResponse>(
        m_manager, nullptr, m_config.httpConfig,
        [](const RestAuthConfig&) { return boost::make_ready_future(SystemGetInfoResponse{}); }, false);
    EXPECT_EQ(failureOf(noClient), "AuthExecutor requires HTTPClient");
    auto noManager = AuthExecution::startAuthenticateAndExecute<SystemGetInfoResponse>(
        nullptr, m_client, m_config.httpConfig,
        [](const RestAuthConfig&) { return boost::make_ready_future(SystemGetInfoResponse{}); }, false);
    EXPECT_EQ(failureOf(noManager), "AuthExecutor requires CallAuthManager");
    EXPECT_EQ(log.texts(spdlog::level::critical).size(), 2U);
}

TEST_F(AuthExecutorTest, ThrowingStarterEndsTheExecutionWithItsText)
{
    m_server.script("/api/auth/anonymLogin", {json(R"({"session_key":"K","uid":"1"})")});
    auto future = AuthExecution::startAuthenticateAndExecute<SystemGetInfoResponse>(
        m_manager, m_client, m_config.httpConfig,
        [](const RestAuthConfig&) -> boost::future<SystemGetInfoResponse> { throw std::runtime_error("cannot start"); }, false);
    EXPECT_EQ(failureOf(future), "cannot start");
}
