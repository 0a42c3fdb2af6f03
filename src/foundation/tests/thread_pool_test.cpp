#include "foundation/thread_pool.h"

#include "execution_test_support.h"
#include "foundation/check_exception.h"
#include "foundation/task.h"
#include "platform/logger_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using ExecutionTest::Event;
using ExecutionTest::SharedLog;
using Utilities::FunctionalPriorityTask;
using Utilities::FunctionalTask;
using Utilities::ITask;

std::shared_ptr<ITask> task(std::function<void()> body) { return std::make_shared<FunctionalTask>(std::move(body)); }

std::shared_ptr<ITask> recordingTask(SharedLog<int>& log, int value)
{
    return task([&log, value] { log.add(value); });
}

// Occupies the pool's worker until released, so that later pushes wait in the container.
class BlockedWorker {
public:
    explicit BlockedWorker(Utilities::IThreadPool& pool)
    {
        pool.pushBack(task([started = m_started, release = m_release] {
            started->set();
            release->wait();
        }));
        EXPECT_TRUE(m_started->wait());
    }
    ~BlockedWorker() { release(); }

    void release() { m_release->set(); }

private:
    std::shared_ptr<Event> m_started = std::make_shared<Event>();
    std::shared_ptr<Event> m_release = std::make_shared<Event>();
};

TEST(ThreadPoolTest, DequePoolRunsPushBackInOrderAndPushFrontFirst)
{
    auto pool = Utilities::CreateDequeThreadPool(1);
    SharedLog<int> log;
    BlockedWorker blocked(*pool);
    pool->pushBack(recordingTask(log, 1));
    pool->pushBack(recordingTask(log, 2));
    pool->pushFront(recordingTask(log, 0));
    pool->pushBack(recordingTask(log, 3));
    blocked.release();
    pool->join();
    EXPECT_THAT(log.values(), testing::ElementsAre(0, 1, 2, 3));
}

TEST(ThreadPoolTest, JoinRunsEveryQueuedTaskBeforeReturning)
{
    auto pool = Utilities::CreateDequeThreadPool(2);
    std::atomic<int> runs{0};
    for (int i = 0; i < 100; ++i) {
        pool->pushBack(task([&runs] { ++runs; }));
    }
    pool->join();
    EXPECT_EQ(runs, 100);
}

TEST(ThreadPoolTest, PushAfterJoinIsRefusedAndNeverRuns)
{
    auto pool = Utilities::CreateDequeThreadPool(1);
    pool->join();
    std::atomic<bool> ran{false};
    EXPECT_FALSE(pool->pushBack(task([&ran] { ran = true; })));
    EXPECT_FALSE(pool->pushFront(task([&ran] { ran = true; })));
    pool.reset();
    EXPECT_FALSE(ran);
}

TEST(ThreadPoolTest, SecondJoinReturnsAtOnce)
{
    auto pool = Utilities::CreateDequeThreadPool(1);
    pool->join();
    pool->join();
    EXPECT_FALSE(pool->pushBack(task([] {})));
}

TEST(ThreadPoolTest, CancelledQueuedTaskNeverCallsItsBody)
{
    auto pool = Utilities::CreateDequeThreadPool(1);
    BlockedWorker blocked(*pool);
    std::atomic<bool> ran{false};
    auto cancelled = task([&ran] { ran = true; });
    SharedLog<int> log;
    pool->pushBack(cancelled);
    pool->pushBack(recordingTask(log, 1));
    cancelled->cancel();
    blocked.release();
    pool->join();
    EXPECT_FALSE(ran);
    EXPECT_THAT(log.values(), testing::ElementsAre(1));
}

TEST(ThreadPoolTest, PriorityPoolRefusesPushFrontAndKeepsItsTasks)
{
    auto pool = Utilities::CreatePriorityThreadPool(1);
    BlockedWorker blocked(*pool);
    SharedLog<int> log;
    pool->pushBack(recordingTask(log, 1));
    try {
        pool->pushFront(recordingTask(log, 2));
        FAIL() << "pushFront on a priority pool must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "not implemented");
    }
    pool->pushBack(recordingTask(log, 3));
    blocked.release();
    pool->join();
    EXPECT_THAT(log.values(), testing::ElementsAre(1, 3));
}

TEST(ThreadPoolTest, PriorityPoolRunsHigherPriorityFirstAndEqualOnesInPushOrder)
{
    auto pool = Utilities::CreatePriorityThreadPool(1);
    BlockedWorker blocked(*pool);
    SharedLog<int> log;
    const std::vector<std::pair<int, std::int32_t>> pushes = {{1, 1}, {2, 5}, {3, 1}, {4, -2}, {5, 5}, {6, 1}};
    for (const auto& [value, priority] : pushes) {
        pool->pushBack(std::make_shared<FunctionalPriorityTask>([&log, value = value] { log.add(value); }, priority));
    }
    blocked.release();
    pool->join();
    EXPECT_THAT(log.values(), testing::ElementsAre(2, 5, 1, 3, 6, 4));
}

TEST(ThreadPoolTest, StartWithoutThreadsIsRefused)
{
    for (auto create : {&Utilities::CreateDequeThreadPool, &Utilities::CreatePriorityThreadPool}) {
        try {
            create(0);
            FAIL() << "a pool without workers must be refused";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "threads count are too small");
        }
    }
}

TEST(ThreadPoolTest, FunctionalTaskRefusesAnEmptyBody)
{
    try {
        FunctionalTask empty{std::function<void()>{}};
        FAIL() << "an empty body must be refused";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "FunctionalTask: task is empty!");
    }
}

struct ThrowingBodyCase {
    const char* category;
    std::function<std::shared_ptr<ITask>(std::function<void()>)> make;
};

class ThrowingBodyTest : public testing::TestWithParam<ThrowingBodyCase> {};

TEST_P(ThrowingBodyTest, IsLoggedOnceAndTheNextTaskStillRuns)
{
    Logger::ScopedRecordCapture capture;
    auto pool = Utilities::CreateDequeThreadPool(1);
    Event nextRan;
    pool->pushBack(GetParam().make([] { throw std::runtime_error("body failed"); }));
    pool->pushBack(task([&nextRan] { nextRan.set(); }));
    EXPECT_TRUE(nextRan.wait());
    pool->join();
    const auto records = capture.withCategory(GetParam().category);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "body failed");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].function, "execute");
}

INSTANTIATE_TEST_SUITE_P(TaskKinds, ThrowingBodyTest,
                         testing::Values(ThrowingBodyCase{"FunctionalTask",
                                                          [](std::function<void()> body) { return task(std::move(body)); }},
                                         ThrowingBodyCase{"FunctionalPriorityTask", [](std::function<void()> body) {
                                                              return std::make_shared<FunctionalPriorityTask>(std::move(body), 1);
                                                          }}));

TEST(ThreadPoolTest, PriorityTaskReportsItsPriority)
{
    EXPECT_EQ(FunctionalPriorityTask([] {}, 7).priority(), 7);
    EXPECT_EQ(FunctionalTask([] {}).priority(), 0);
}

TEST(ThreadPoolTest, TaskRunsOnAWorkerAndMayPushIntoItsOwnPool)
{
    auto pool = Utilities::CreateDequeThreadPool(1);
    EXPECT_FALSE(pool->containsCurrentThread());
    Event innerRan;
    std::atomic<bool> onWorker{false};
    pool->pushBack(task([&] {
        onWorker = pool->containsCurrentThread();
        pool->pushBack(task([&innerRan] { innerRan.set(); }));
    }));
    EXPECT_TRUE(innerRan.wait());
    EXPECT_TRUE(onWorker);
}

TEST(ThreadPoolTest, SeveralWorkersRunTasksAtTheSameTime)
{
    auto pool = Utilities::CreateDequeThreadPool(2);
    Event first;
    Event second;
    std::atomic<bool> bothMet{true};
    // Each task waits for the other: they can only both finish when they run side by side.
    pool->pushBack(task([&] {
        first.set();
        bothMet = bothMet && second.wait();
    }));
    pool->pushBack(task([&] {
        second.set();
        bothMet = bothMet && first.wait();
    }));
    pool->join();
    EXPECT_TRUE(bothMet);
}

} // namespace
