#include "core/exec/execution_context.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace foundation::execution;
using namespace std::chrono_literals;

TEST(ExecutionContextTest, SharedPoolLeavesOneHardwareThreadAndHasAtLeastTwo)
{
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {16, 15}};
    for (const auto& [hardware, expected] : cases)
        EXPECT_EQ(sharedThreadPoolSize(hardware), expected) << hardware;
}

TEST(ExecutionContextTest, ManagerStartsOnlyTheSharedPool)
{
    ExecutionContextManager<> manager(2);
    ASSERT_TRUE(manager.sharedThreadPool());
    EXPECT_TRUE(manager.sharedThreadPool()->isStarted());
    EXPECT_FALSE(manager.createThreadPoolExecutionContext(1)->isStarted());
    const auto single = manager.createSingleThreadExecutionContext();
    EXPECT_FALSE(single->isStarted());
    single->startImpl();
    EXPECT_TRUE(single->isStarted());
}

TEST(ExecutionContextTest, EachStrandIsNew)
{
    ExecutionContextManager<> manager(2);
    const auto a = manager.sharedThreadPool()->createStrandImpl();
    const auto b = manager.sharedThreadPool()->createStrandImpl();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->backend(), b->backend());
    EXPECT_NE(a->backend()->executor(), b->backend()->executor());
}

TEST(ExecutionContextTest, RestartingASingleThreadContextIsReportedAndKeepsItsThread)
{
    DefaultLogCapture log;
    ExecutionContextManager<> manager(2);
    const auto single = manager.createSingleThreadExecutionContext();
    single->startImpl();
    const auto backend = single->backend();
    single->startImpl();
    EXPECT_TRUE(log.contains("!m_thread.has_value()"));
    EXPECT_EQ(single->backend(), backend);

    std::promise<void> ran;
    backend->postImpl([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(ExecutionContextTest, RestartingAPoolIsReportedAndRunsOnANewPool)
{
    DefaultLogCapture log;
    ExecutionContextManager<> manager(2);
    const auto pool = manager.createThreadPoolExecutionContext(2);
    pool->startImpl();
    const auto first = pool->backend();
    pool->startImpl();
    EXPECT_TRUE(log.contains("!m_threadPool.has_value()"));
    EXPECT_NE(pool->backend(), first);
    EXPECT_EQ(pool->threadCount(), 2u);

    std::promise<void> ran;
    pool->backend()->postImpl([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(ExecutionContextTest, StrandOfAPoolThatNeverStartedIsReportedAndEmpty)
{
    DefaultLogCapture log;
    ExecutionContextManager<> manager(2);
    EXPECT_EQ(manager.createThreadPoolExecutionContext(1)->createStrandImpl(), nullptr);
    EXPECT_TRUE(log.contains("m_threadPool.has_value()"));
}

TEST(ExecutionContextTest, ManagerDestructionDropsWorkQueuedOnAThreadAndJoinsIt)
{
    auto manager = std::make_unique<ExecutionContextManager<>>(2);
    const auto single = manager->createSingleThreadExecutionContext();
    single->startImpl();
    std::promise<void> blockerStarted;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool queuedRan = false;
    single->backend()->postImpl([&, released] {
        blockerStarted.set_value();
        released.wait();
    });
    single->backend()->postImpl([&] { queuedRan = true; });
    ASSERT_EQ(blockerStarted.get_future().wait_for(5s), std::future_status::ready);

    // The manager stops the loop before it joins: the handler behind the blocker never runs.
    auto& loop = boost::asio::query(single->backend()->executor(), boost::asio::execution::context);
    auto destroyed = std::async(std::launch::async, [&] { manager.reset(); });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!loop.stopped() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(loop.stopped());
    EXPECT_EQ(destroyed.wait_for(0s), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(destroyed.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(single->isStarted());
}
