#include "core/exec/task_executor.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace calls::common;
using namespace std::chrono_literals;
using foundation::execution::ExecutionContextManager;

namespace {

constexpr auto kBound = 5s;

class TaskExecutorTest : public testing::Test {
protected:
    TaskExecutorTest() { TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager)); }
    ~TaskExecutorTest() override
    {
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    static void drain(TaskThread thread)
    {
        std::promise<void> done;
        TaskExecutor::getInstanceRef().post(thread, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    }

    std::shared_ptr<ExecutionContextManager<>> manager = std::make_shared<ExecutionContextManager<>>(2);
};

} // namespace

TEST(TaskThreadTest, Names)
{
    EXPECT_EQ(toString(TaskThread::immediate), "immediate");
    EXPECT_EQ(toString(TaskThread::internal), "internal");
    EXPECT_EQ(toString(TaskThread::external), "external");
    DefaultLogCapture log;
    EXPECT_EQ(toString(static_cast<TaskThread>(3)), "");
    EXPECT_TRUE(log.contains("(false)"));
}

TEST_F(TaskExecutorTest, InternalTasksRunInOrderOnTheInternalQueue)
{
    auto& executor = TaskExecutor::getInstanceRef();
    std::vector<int> order;
    bool onInternal = true;
    for (int i = 0; i < 100; ++i) {
        executor.post(TaskThread::internal, [&, i] {
            onInternal = onInternal && executor.getInternalQueue()->IsCurrent();
            order.push_back(i);
        });
    }
    drain(TaskThread::internal);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onInternal);
}

TEST_F(TaskExecutorTest, ImmediateRunsOnlyThroughExecute)
{
    DefaultLogCapture log;
    auto& executor = TaskExecutor::getInstanceRef();
    bool posted = false;
    executor.post(TaskThread::immediate, [&] { posted = true; });
    EXPECT_TRUE(log.contains("(false)"));
    bool executed = false;
    executor.execute(TaskThread::immediate, [&] { executed = true; });
    EXPECT_TRUE(executed);

    const auto before = log.text();
    bool unknown = false;
    executor.post(static_cast<TaskThread>(7), [&] { unknown = true; });
    drain(TaskThread::internal);
    drain(TaskThread::external);
    EXPECT_FALSE(posted);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(log.text(), before);
}

TEST_F(TaskExecutorTest, DelayedPostRunsOnTheChosenQueue)
{
    auto& executor = TaskExecutor::getInstanceRef();
    std::promise<bool> ran;
    executor.post(
        TaskThread::external, [&] { ran.set_value(executor.getExternalQueue()->IsCurrent()); }, boost::posix_time::seconds(0));
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

TEST_F(TaskExecutorTest, ContinuationRunsOnTheInternalQueue)
{
    auto& executor = TaskExecutor::getInstanceRef();
    boost::promise<int> promise;
    auto future = promise.get_future();
    std::promise<std::pair<int, bool>> seen;
    executor.then(future, TaskThread::internal, [&](boost::future<int> done) {
        seen.set_value({done.get(), executor.getInternalQueue()->IsCurrent()});
    });
    std::thread completer([&] { promise.set_value(42); });
    completer.join();
    auto result = seen.get_future();
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(result.get(), std::make_pair(42, true));
}

TEST_F(TaskExecutorTest, NothingRunsAfterClose)
{
    DefaultLogCapture log;
    auto& executor = TaskExecutor::getInstanceRef();
    TaskExecutor::closeInstance();
    bool ran = false;
    executor.post(TaskThread::internal, [&] { ran = true; });
    executor.post(
        TaskThread::external, [&] { ran = true; }, boost::posix_time::seconds(0));
    boost::promise<void> promise;
    auto future = promise.get_future();
    executor.then(future, TaskThread::external, [&](boost::future<void>) { ran = true; });
    promise.set_value();
    // A fresh queue of the same pool shows that the pool went on while nothing of ours ran.
    auto probe = calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager)->CreateTaskQueue(
        "probe", webrtc::TaskQueueFactory::Priority::NORMAL);
    std::promise<void> done;
    probe->PostTask([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(ran);
}

TEST_F(TaskExecutorTest, CloseWaitsForTheRunningTask)
{
    auto& executor = TaskExecutor::getInstanceRef();
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    executor.post(TaskThread::internal, [&, released] {
        started.set_value();
        released.wait();
        // Posting to its own queue while it is being closed must neither block nor run.
        TaskExecutor::getInstanceRef().post(TaskThread::internal, [] {});
        finished = true;
    });
    ASSERT_EQ(started.get_future().wait_for(kBound), std::future_status::ready);
    auto closed = std::async(std::launch::async, [] { TaskExecutor::closeInstance(); });
    release.set_value();
    ASSERT_EQ(closed.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(finished);
}

TEST_F(TaskExecutorTest, TryExecutingOneNeverLendsWork)
{
    DefaultLogCapture log;
    TaskExecutor::TaskQueueBoostExecutor executor(nullptr);
    EXPECT_FALSE(executor.try_executing_one());
    EXPECT_TRUE(log.contains("webrtc::TaskQueueBase runs on its own"));
}

TEST_F(TaskExecutorTest, ContinuationOfAReadyFutureRunsLaterAlsoFromTheInternalQueue)
{
    auto& executor = TaskExecutor::getInstanceRef();
    for (const bool fromInternal : {false, true}) {
        std::promise<std::pair<bool, bool>> seen; // (ran inside then, on the internal queue)
        std::promise<void> attached;
        auto attach = [&] {
            // Set while `then` runs, on the attaching thread only.
            thread_local bool inside = false;
            inside = true;
            auto ready = boost::make_ready_future(5).share();
            executor.then(ready, TaskThread::internal, [&, ready](boost::shared_future<int> done) {
                seen.set_value({inside, executor.getInternalQueue()->IsCurrent() && done.get() == 5});
            });
            inside = false;
            // The caller's copy stays valid.
            EXPECT_EQ(ready.get(), 5);
            attached.set_value();
        };
        if (fromInternal) {
            executor.post(TaskThread::internal, attach);
        } else {
            attach();
        }
        ASSERT_EQ(attached.get_future().wait_for(kBound), std::future_status::ready);
        auto result = seen.get_future();
        ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
        EXPECT_EQ(result.get(), std::make_pair(false, true));
    }
}

TEST_F(TaskExecutorTest, ContinuationDroppedByAClosedQueueReleasesItsCapture)
{
    auto& executor = TaskExecutor::getInstanceRef();
    TaskExecutor::closeInstance();
    auto owned = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owned;
    boost::promise<int> promise;
    auto future = promise.get_future();
    bool ran = false;
    executor.then(future, TaskThread::internal, [&ran, owned = std::move(owned)](boost::future<int>) { ran = true; });
    EXPECT_FALSE(watch.expired());
    promise.set_exception(std::runtime_error("failed"));
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
}
