#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_auth_provider.h"
#include "sdk/adaptor/auth_adapter.h"
#include "sdk/adaptor/call_auth_manager_impl.h"

namespace {

using calls::AuthError;
using calls::AuthSession;
using calls::CallAuthConfig;
using calls::CallAuthManagerImpl;
using SDK::Adapters::AuthAdapter;
using Journal = std::vector<std::string>;

CallAuthConfig config(const std::string& token) { return CallAuthConfig{token, "app-key", "calls.host", std::nullopt}; }

std::string errorOf(const boost::shared_future<CallAuthConfig>& future)
{
    try {
        future.get();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

class CallAuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_provider = std::make_shared<FakeAuthProvider>();
        m_adapter = AuthAdapter::create(m_provider);
        m_manager = std::make_shared<CallAuthManagerImpl>(m_adapter);
    }

    // Runs the queued calls to the contract.
    static void deliver() { QCoreApplication::processEvents(); }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[1] = {m_arg0};
    QCoreApplication m_app{m_argc, m_argv};
    std::shared_ptr<FakeAuthProvider> m_provider;
    std::shared_ptr<AuthAdapter> m_adapter;
    std::shared_ptr<CallAuthManagerImpl> m_manager;
};

TEST_F(CallAuthTest, AdapterQueuesRequestsToTheMainThreadInOrder)
{
    std::vector<std::variant<CallAuthConfig, AuthError>> results;
    std::thread core([&] {
        m_adapter->loadAuthConfig([&](auto result) { results.push_back(std::move(result)); });
        m_adapter->refreshAuthConfig([&](auto result) { results.push_back(std::move(result)); });
        m_adapter->storeAuthSession(AuthSession{"session", 7});
    });
    core.join();
    EXPECT_TRUE(m_provider->journal.empty()) << "nothing reaches the contract before the event loop runs";

    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"load", "refresh", "store session 7"}));
    EXPECT_FALSE(m_provider->offMainThread);
    m_provider->answer(config("first"));
    m_provider->answer(AuthError{"refused"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::get<CallAuthConfig>(results[0]).authToken, "first");
    EXPECT_EQ(std::get<AuthError>(results[1]).message, "refused");
}

TEST_F(CallAuthTest, AdapterWithoutContractAnswersAtOnce)
{
    const auto adapter = AuthAdapter::create(nullptr);
    std::vector<std::string> errors;
    adapter->loadAuthConfig([&](auto result) { errors.push_back(std::get<AuthError>(result).message); });
    adapter->refreshAuthConfig([&](auto result) { errors.push_back(std::get<AuthError>(result).message); });
    EXPECT_EQ(errors, (Journal{"AuthAdapter:provider lost", "Auth contract lost"}));
    adapter->storeAuthSession(AuthSession{"dropped", 1});
    deliver();
    EXPECT_FALSE(adapter->isAnonym());
    EXPECT_FALSE(adapter->hasSameAuthCredentials(m_adapter));
    EXPECT_FALSE(m_adapter->hasSameAuthCredentials(adapter));
    EXPECT_FALSE(m_adapter->hasSameAuthCredentials(nullptr));
}

TEST_F(CallAuthTest, AdapterDroppedOnAnotherThreadIsDeletedByTheMainLoop)
{
    std::atomic<bool> destroyed = false;
    Qt::HANDLE destroyedOn = nullptr;
    QObject::connect(m_adapter.get(), &QObject::destroyed, [&] {
        destroyedOn = QThread::currentThreadId();
        destroyed = true;
    });
    m_manager.reset();
    std::thread core([adapter = std::move(m_adapter)]() mutable { adapter.reset(); });
    core.join();
    EXPECT_FALSE(destroyed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(destroyedOn, QThread::currentThreadId());
}

TEST_F(CallAuthTest, ConcurrentLoadsShareOneRequest)
{
    constexpr int kLoads = 8;
    std::vector<boost::shared_future<CallAuthConfig>> futures(kLoads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLoads; ++i) {
        threads.emplace_back([&, i] { futures[i] = m_manager->loadAuthConfig(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"load"}));
    m_provider->answer(config("token"));
    for (const auto& future : futures) {
        ASSERT_TRUE(future.is_ready());
        EXPECT_EQ(future.get().authToken, "token");
    }

    // Later loads come from the cache, without the contract.
    const auto cached = m_manager->loadAuthConfig();
    ASSERT_TRUE(cached.is_ready());
    EXPECT_EQ(cached.get().authToken, "token");
    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"load"}));
}

TEST_F(CallAuthTest, RefreshAndLoadJoinThePendingRequest)
{
    const auto load = m_manager->loadAuthConfig();
    const auto refresh = m_manager->refreshAuthConfig();
    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"load"}));
    m_provider->answer(config("first"));
    EXPECT_EQ(refresh.get().authToken, "first");

    // A refresh drops the cache at once: a load before its answer waits for the new one.
    const auto refreshed = m_manager->refreshAuthConfig();
    const auto loadDuringRefresh = m_manager->loadAuthConfig();
    EXPECT_FALSE(loadDuringRefresh.is_ready());
    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"load", "refresh"}));
    m_provider->answer(config("second"));
    EXPECT_EQ(refreshed.get().authToken, "second");
    EXPECT_EQ(loadDuringRefresh.get().authToken, "second");
}

TEST_F(CallAuthTest, ErrorFailsWaitersAndEmptiesTheCache)
{
    m_manager->loadAuthConfig();
    deliver();
    m_provider->answer(config("old"));

    const auto refresh = m_manager->refreshAuthConfig();
    deliver();
    m_provider->answer(AuthError{"HTTP 401 Unauthorized: token expired"});
    EXPECT_EQ(errorOf(refresh), "HTTP 401 Unauthorized: token expired");

    const auto next = m_manager->loadAuthConfig();
    EXPECT_FALSE(next.is_ready()) << "the old configuration is gone";
    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"load", "refresh", "load"}));
}

TEST_F(CallAuthTest, StoredSessionShowsInLaterLoadsOnlyWithACache)
{
    m_manager->storeAuthSession(AuthSession{"early", 1});
    m_manager->loadAuthConfig();
    deliver();
    m_provider->answer(config("token"));
    EXPECT_FALSE(m_manager->loadAuthConfig().get().session) << "the configuration received decides the session";

    m_manager->storeAuthSession(AuthSession{"late", 42});
    const auto session = m_manager->loadAuthConfig().get().session;
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionKey, "late");
    EXPECT_EQ(session->userId, 42);
    deliver();
    EXPECT_EQ(m_provider->journal, (Journal{"store early 1", "load", "store late 42"}));
}

TEST_F(CallAuthTest, ManagerDroppedWhileWaitingBreaksThePromise)
{
    const auto future = m_manager->loadAuthConfig();
    deliver();
    m_manager.reset();
    EXPECT_THROW(future.get(), boost::broken_promise);
    m_provider->answer(config("late")); // reaches nobody
}

// A contract that is gone answers during the request, on the requesting thread; the manager must
// not hold its own lock then.
TEST_F(CallAuthTest, LostContractFailsTheRequestWithoutDeadlock)
{
    const auto manager = std::make_shared<CallAuthManagerImpl>(AuthAdapter::create(nullptr));
    const auto load = manager->loadAuthConfig();
    ASSERT_TRUE(load.is_ready());
    EXPECT_EQ(errorOf(load), "AuthAdapter:provider lost");
    EXPECT_EQ(errorOf(manager->refreshAuthConfig()), "Auth contract lost");
    EXPECT_FALSE(manager->isAnonym());
}

TEST_F(CallAuthTest, ManagerWithoutAdapter)
{
    const auto manager = std::make_shared<CallAuthManagerImpl>(nullptr);
    EXPECT_EQ(errorOf(manager->loadAuthConfig()), "Absent authAdapter");
    EXPECT_EQ(errorOf(manager->refreshAuthConfig()), "Absent authAdapter");
    manager->storeAuthSession(AuthSession{"s", 1});
    EXPECT_FALSE(manager->isAnonym());
    EXPECT_FALSE(manager->hasSameAuthCredentials(m_manager));
    EXPECT_FALSE(m_manager->hasSameAuthCredentials(manager));
}

TEST_F(CallAuthTest, SameCredentialsAreTheContractsAnswer)
{
    const auto sameUser = std::make_shared<CallAuthManagerImpl>(AuthAdapter::create(std::make_shared<FakeAuthProvider>()));
    const auto otherUser =
        std::make_shared<CallAuthManagerImpl>(AuthAdapter::create(std::make_shared<FakeAuthProvider>("other", true)));
    EXPECT_TRUE(m_manager->hasSameAuthCredentials(sameUser));
    EXPECT_FALSE(m_manager->hasSameAuthCredentials(otherUser));
    EXPECT_FALSE(m_manager->hasSameAuthCredentials(nullptr));
    EXPECT_FALSE(m_manager->isAnonym());
    EXPECT_TRUE(otherUser->isAnonym());
}

} // namespace
