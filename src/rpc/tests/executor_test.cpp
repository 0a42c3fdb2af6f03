// The executor behind every callback of the link: one task at a time, in order, never inside the
// call that issued a request, and work that must end on the link's own thread ends there.
#include "../executor.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using calls::sdk::detail::SerialExecutor;

namespace rudiv::rpc::test {
namespace {

TEST(SerialExecutorTest, TasksFromManyThreadsRunOneAtATimeInTheOrderEachHandedThemOver)
{
    constexpr int kThreads = 4;
    constexpr int kTasks = 2000;
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto done = Inbox<int>::make();
    {
        SerialExecutor executor("test");
        std::vector<std::thread> producers;
        for (int producer = 0; producer < kThreads; ++producer) {
            producers.emplace_back([&, producer] {
                for (int i = 0; i < kTasks; ++i) {
                    auto task = [&, producer, i, sink = done->sink()] {
                        if (inside.fetch_add(1) != 0)
                            overlapped = true;
                        {
                            const std::lock_guard lock(mutex);
                            seen[producer].push_back(i);
                        }
                        inside.fetch_sub(1);
                        sink(i);
                    };
                    // gRPC's threads dispatch; the link's own bookkeeping posts.
                    if (i % 3 == 0)
                        executor.post(task);
                    else
                        executor.dispatch(task);
                }
            });
        }
        for (auto& producer : producers)
            producer.join();
        ASSERT_TRUE(done->waitFor(kThreads * kTasks));
    }
    EXPECT_FALSE(overlapped);
    for (int producer = 0; producer < kThreads; ++producer) {
        const std::vector<int>& order = seen[producer];
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(order[i], i) << "producer " << producer;
    }
}

TEST(SerialExecutorTest, NothingDispatchedWhileIssuingRunsInsideTheIssuingCall)
{
    SerialExecutor executor("test");
    auto ran = Inbox<bool>::make();
    std::mutex callerLock;
    {
        // Requesters hold their own non-recursive lock while they issue a request.
        const std::lock_guard lock(callerLock);
        const SerialExecutor::Issuing issuing;
        executor.dispatch([&, sink = ran->sink()] {
            const std::lock_guard inner(callerLock);
            sink(executor.isCurrentThread());
        });
    }
    ASSERT_TRUE(ran->waitFor(1));
    EXPECT_NE(ran->threadOf(0), std::this_thread::get_id());
    EXPECT_TRUE(ran->at(0));
}

TEST(SerialExecutorTest, AnIdleExecutorRunsADispatchAtOnceAndPostsOnItsOwnThread)
{
    SerialExecutor executor("test");
    auto posted = Inbox<bool>::make();
    bool inTask = false;
    executor.dispatch([&, sink = posted->sink()] {
        inTask = executor.isCurrentThread();
        // What must end on the executor's own thread is posted from the task.
        executor.post([&executor, sink] { sink(executor.isCurrentThread()); });
    });
    EXPECT_TRUE(inTask);
    EXPECT_FALSE(executor.isCurrentThread());
    ASSERT_TRUE(posted->waitFor(1));
    EXPECT_NE(posted->threadOf(0), std::this_thread::get_id());
    EXPECT_TRUE(posted->at(0));
}

TEST(SerialExecutorTest, DestroyedInsideItsOwnDispatchedTaskItStillRunsWhatWasQueued)
{
    auto executor = std::make_unique<SerialExecutor>("test");
    auto ran = Inbox<int>::make();
    executor->dispatch([&, sink = ran->sink()] {
        executor->post([sink] { sink(1); });
        executor.reset();
    });
    ASSERT_TRUE(ran->waitFor(1));
}

} // namespace
} // namespace rudiv::rpc::test
