#include "core/exec/task_queue.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace calls::tasks;
using namespace std::chrono_literals;
using foundation::execution::ExecutionContextManager;

namespace {

constexpr auto kBound = 5s;

class TaskQueueTest : public testing::Test {
protected:
    std::shared_ptr<ExecutionContextManager<>> manager = std::make_shared<ExecutionContextManager<>>(3);
    TaskQueueFactoryPtr pool = createTaskQueueFactoryOnTopOfSharedThreadPool(manager);
    TaskQueueFactoryPtr thread = createTaskQueueFactoryOnTopOfDedicatedThread(manager);

    static TaskQueuePtr make(const TaskQueueFactoryPtr& factory, const char* name = "test")
    {
        return factory->CreateTaskQueue(name, webrtc::TaskQueueFactory::Priority::NORMAL);
    }

    // Waits until every task posted to the queue before this call has run.
    static void drain(webrtc::TaskQueueBase& queue)
    {
        std::promise<void> done;
        queue.PostTask([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    }
};

} // namespace

TEST(TaskQueueDelayTest, DelaysRoundToTheNearestMillisecond)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},    {499, 0},    {500, 1},    {1499, 1},
                                                           {1500, 2}, {-1500, -1}, {-1501, -2}, {5'000'000, 5000}};
    for (const auto& [micros, millis] : cases)
        EXPECT_EQ(roundToMilliseconds(micros).count(), millis) << micros;
}

TEST_F(TaskQueueTest, TasksOfOneQueueRunInOrderOneAtATime)
{
    for (const auto& factory : {std::cref(pool), std::cref(thread)}) {
        auto queue = make(factory.get());
        std::vector<int> order;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        for (int i = 0; i < 500; ++i) {
            queue->PostTask([&, i] {
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                order.push_back(i);
                inside.fetch_sub(1);
            });
        }
        drain(*queue);
        EXPECT_FALSE(overlapped);
        ASSERT_EQ(order.size(), 500u);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(order[i], i);
    }
}

TEST_F(TaskQueueTest, QueuesOfThePoolRunInParallel)
{
    auto a = make(pool);
    auto b = make(pool);
    std::promise<void> bRan;
    auto bRanFuture = bRan.get_future();
    std::promise<bool> aSawB;
    // The first task can only finish in time when the second queue runs beside it.
    a->PostTask([&] { aSawB.set_value(bRanFuture.wait_for(kBound) == std::future_status::ready); });
    b->PostTask([&] { bRan.set_value(); });
    auto result = aSawB.get_future();
    ASSERT_EQ(result.wait_for(2 * kBound), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST_F(TaskQueueTest, QueuesOfOneDedicatedThreadNeverOverlap)
{
    auto a = make(thread);
    auto b = make(thread);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto body = [&] {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        inside.fetch_sub(1);
    };
    for (int i = 0; i < 200; ++i) {
        a->PostTask(body);
        b->PostTask(body);
    }
    drain(*a);
    drain(*b);
    EXPECT_FALSE(overlapped);
}

TEST_F(TaskQueueTest, CurrentIsTheRunningQueueOnlyWhileItsTaskRuns)
{
    auto queue = make(pool);
    std::promise<std::pair<bool, webrtc::TaskQueueBase*>> seen;
    auto* expected = queue.get();
    queue->PostTask([&] { seen.set_value({expected->IsCurrent(), nullptr}); });
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(future.get().first);
    EXPECT_EQ(webrtc::TaskQueueBase::Current(), nullptr);
    EXPECT_FALSE(queue->IsCurrent());
}

TEST_F(TaskQueueTest, ATaskPostedFromATaskRunsAfterIt)
{
    auto queue = make(pool);
    std::vector<int> order;
    std::promise<void> done;
    auto* self = queue.get();
    queue->PostTask([&] {
        self->PostTask([&] {
            order.push_back(2);
            done.set_value();
        });
        order.push_back(1);
    });
    ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(TaskQueueTest, AThrowingTaskIsLoggedAndTheQueueGoesOn)
{
    DefaultLogCapture log;
    auto queue = make(pool);
    queue->PostTask([] { throw std::runtime_error("boom"); });
    queue->PostTask([] { throw 7; });
    bool after = false;
    queue->PostTask([&] { after = true; });
    drain(*queue);
    EXPECT_TRUE(after);
    EXPECT_EQ(log.count("TaskQueue: the task raised an exception: boom"), 1u);
    EXPECT_EQ(log.count("raised an exception"), 1u);
}

TEST_F(TaskQueueTest, DelayedTasksRunByDueTimeAfterQueuedImmediateTasks)
{
    auto queue = make(pool);
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
    };
    std::promise<void> last;
    std::promise<void> gate;
    auto gateFuture = gate.get_future().share();
    // Hold the queue so that every delayed task comes due while it is blocked.
    queue->PostTask([gateFuture] { gateFuture.wait(); });
    queue->PostTask([&] { note("immediate"); });
    queue->PostDelayedTask(
        [&] {
            note("30ms");
            last.set_value();
        },
        webrtc::TimeDelta::Millis(30));
    queue->PostDelayedTask([&] { note("20ms"); }, webrtc::TimeDelta::Millis(20));
    queue->PostDelayedTask([&] { note("0ms"); }, webrtc::TimeDelta::Zero());
    gate.set_value();
    ASSERT_EQ(last.get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<std::string>{"immediate", "0ms", "20ms", "30ms"}));
}

TEST_F(TaskQueueTest, DeleteWaitsForTheRunningTask)
{
    auto queue = make(pool);
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    queue->PostTask([&, released] {
        started.set_value();
        released.wait();
        finished = true;
    });
    ASSERT_EQ(started.get_future().wait_for(kBound), std::future_status::ready);
    auto deleted = std::async(std::launch::async, [&] { queue.reset(); });
    release.set_value();
    ASSERT_EQ(deleted.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(finished);
}

TEST_F(TaskQueueTest, DeleteDropsPendingDelayedTasksWithoutWaitingForThem)
{
    DefaultLogCapture log;
    auto queue = make(pool);
    std::atomic<bool> delayedRan{false};
    queue->PostDelayedTask([&] { delayedRan = true; }, webrtc::TimeDelta::Millis(50));
    queue.reset();

    // A later task due well after the dropped one shows that its time has passed.
    auto witness = make(pool);
    std::promise<void> passed;
    witness->PostDelayedTask([&] { passed.set_value(); }, webrtc::TimeDelta::Millis(150));
    ASSERT_EQ(passed.get_future().wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(delayedRan);
    EXPECT_FALSE(log.contains("timer"));
}

TEST_F(TaskQueueTest, DeleteFromItsOwnTaskIsReportedInsteadOfHanging)
{
    DefaultLogCapture log;
    for (const auto& factory : {std::cref(pool), std::cref(thread)}) {
        auto queue = make(factory.get());
        auto* raw = queue.release();
        std::promise<void> done;
        std::promise<void> posted;
        auto postedFuture = posted.get_future().share();
        bool laterRan = false;
        raw->PostTask([&, postedFuture] {
            postedFuture.wait();
            raw->Delete();
            done.set_value();
        });
        raw->PostTask([&] { laterRan = true; });
        posted.set_value();
        ASSERT_EQ(done.get_future().wait_for(kBound), std::future_status::ready);
        auto probe = make(factory.get());
        drain(*probe);
        EXPECT_FALSE(laterRan);
    }
    EXPECT_EQ(log.count("a task queue is deleted from its own thread"), 2u);
}

TEST_F(TaskQueueTest, SchedulerIdsCountPerContextKind)
{
    auto p1 = make(pool);
    auto t1 = make(thread);
    auto p2 = make(pool);
    auto t2 = make(thread);
    const auto id = [](const TaskQueuePtr& queue) -> std::uint64_t {
        if (auto* q = dynamic_cast<ThreadPoolTaskQueue*>(queue.get()))
            return q->schedulerId();
        return dynamic_cast<SingleThreadTaskQueue*>(queue.get())->schedulerId();
    };
    EXPECT_EQ(id(p2), id(p1) + 1);
    EXPECT_EQ(id(t2), id(t1) + 1);
}

TEST_F(TaskQueueTest, ProxyForwardsToTheSharedFactory)
{
    std::shared_ptr<webrtc::TaskQueueFactory> shared = createTaskQueueFactoryOnTopOfSharedThreadPool(manager);
    auto proxy = SharedProxyFactory::create(shared);
    auto queue = proxy->CreateTaskQueue("viaProxy", webrtc::TaskQueueFactory::Priority::LOW);
    proxy.reset();
    auto* typed = dynamic_cast<ThreadPoolTaskQueue*>(queue.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->name(), "viaProxy");
    drain(*queue);
}

TEST_F(TaskQueueTest, TwoProxiesShareOneDedicatedThreadAndOutliveEachOther)
{
    std::shared_ptr<webrtc::TaskQueueFactory> shared = createTaskQueueFactoryOnTopOfDedicatedThread(manager);
    std::unique_ptr<webrtc::TaskQueueFactory> first = SharedProxyFactory::create(shared);
    std::unique_ptr<webrtc::TaskQueueFactory> second = SharedProxyFactory::create(std::move(shared));
    auto a = first->CreateTaskQueue("a", webrtc::TaskQueueFactory::Priority::NORMAL);
    first.reset();
    auto b = second->CreateTaskQueue("b", webrtc::TaskQueueFactory::Priority::NORMAL);
    auto* typedA = dynamic_cast<SingleThreadTaskQueue*>(a.get());
    auto* typedB = dynamic_cast<SingleThreadTaskQueue*>(b.get());
    ASSERT_NE(typedA, nullptr);
    ASSERT_NE(typedB, nullptr);
    std::promise<std::thread::id> ranA;
    std::promise<std::thread::id> ranB;
    a->PostTask([&] { ranA.set_value(std::this_thread::get_id()); });
    b->PostTask([&] { ranB.set_value(std::this_thread::get_id()); });
    auto idA = ranA.get_future();
    auto idB = ranB.get_future();
    ASSERT_EQ(idA.wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(idB.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(idA.get(), idB.get());
}

TEST(TaskTokenTest, ACallbackBoundToAReplacedTokenDoesNothing)
{
    auto token = impl::makeTokenObject();
    int calls = 0;
    const auto bind = [&](std::weak_ptr<impl::TokenObject> weak) {
        return [&calls, weak] {
            if (weak.lock())
                ++calls;
        };
    };
    const auto early = bind(token);
    early();
    token = impl::makeTokenObject();
    const auto late = bind(token);
    early();
    late();
    EXPECT_EQ(calls, 2);
}
