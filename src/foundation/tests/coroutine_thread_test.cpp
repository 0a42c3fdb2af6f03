#include "execution_test_support.h"
#include "foundation/coroutine/fire_and_forget.h"
#include "foundation/coroutine/thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using Coroutine::ContextLifetimeBase;
using Coroutine::ContextThread;
using Coroutine::FireAndForget;
using Coroutine::IThread;
using ExecutionTest::BlockedThread;
using ExecutionTest::Event;
using ExecutionTest::SharedLog;
using ExecutionTest::waitUntil;

FireAndForget recordAfterHop(std::shared_ptr<IThread> thread, SharedLog<char>& log, char name)
{
    co_await thread;
    log.add(name);
}

// Counts the suspensions that reach a real thread.
class CountingThread final : public IThread {
public:
    bool isAwaitReady() const override { return m_thread->isAwaitReady(); }
    void onAwaitSuspend(std::coroutine_handle<> handle, Coroutine::Lifetime lifetime) override
    {
        ++suspensions;
        m_thread->onAwaitSuspend(handle, std::move(lifetime));
    }
    void onAwaitResume() const override { m_thread->onAwaitResume(); }
    void join() override { m_thread->join(); }

    std::atomic<int> suspensions{0};

private:
    std::shared_ptr<IThread> m_thread = Coroutine::createThread();
};

FireAndForget hopTwice(std::shared_ptr<IThread> thread, std::atomic<bool>& readyOnWorker, Event& done)
{
    co_await thread;
    readyOnWorker = thread->isAwaitReady();
    co_await thread;
    done.set();
}

TEST(CoroutineThreadTest, AwaitingTheThreadItRunsOnDoesNotSuspend)
{
    const auto thread = std::make_shared<CountingThread>();
    EXPECT_FALSE(thread->isAwaitReady());
    std::atomic<bool> readyOnWorker{false};
    Event done;
    hopTwice(thread, readyOnWorker, done);
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(readyOnWorker);
    EXPECT_EQ(thread->suspensions, 1);
}

// Records on which thread it was destroyed.
struct DestructionProbe {
    explicit DestructionProbe(std::atomic<std::thread::id>& where)
        : m_where(where)
    {
    }
    ~DestructionProbe() { m_where = std::this_thread::get_id(); }
    std::atomic<std::thread::id>& m_where;
};

FireAndForget hopWithContext(ContextThread context, std::atomic<std::thread::id>& probeDestroyedOn, std::atomic<bool>& continued)
{
    DestructionProbe probe(probeDestroyedOn);
    co_await context;
    continued = true;
}

struct LifetimeCase {
    const char* name;
    bool releaseOwner;
    bool expectContinued;
};

class CoroutineLifetimeTest : public testing::TestWithParam<LifetimeCase> {};

TEST_P(CoroutineLifetimeTest, QueuedCoroutineIsResumedOnlyWhileItsOwnerLives)
{
    const auto thread = Coroutine::createThread();
    auto owner = std::make_shared<ContextLifetimeBase>();
    std::atomic<std::thread::id> probeDestroyedOn;
    std::atomic<bool> continued{false};
    std::atomic<std::thread::id> workerId;
    {
        BlockedThread blocked(thread);
        hopWithContext(ContextThread{thread, std::weak_ptr<const ContextLifetimeBase>(owner)}, probeDestroyedOn, continued);
        if (GetParam().releaseOwner) {
            owner.reset();
        }
        blocked.release();
    }
    ASSERT_TRUE(waitUntil([&] { return probeDestroyedOn.load() != std::thread::id(); }));
    EXPECT_EQ(continued, GetParam().expectContinued);
    // The frame's locals went on the worker either way.
    EXPECT_NE(probeDestroyedOn.load(), std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Owners, CoroutineLifetimeTest,
                         testing::Values(LifetimeCase{"OwnerAlive", false, true}, LifetimeCase{"OwnerGone", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoroutineThreadTest, EmptyLifetimeReferenceCountsAsGone)
{
    const auto thread = Coroutine::createThread();
    std::atomic<std::thread::id> probeDestroyedOn;
    std::atomic<bool> continued{false};
    hopWithContext(ContextThread{thread, std::weak_ptr<const ContextLifetimeBase>()}, probeDestroyedOn, continued);
    ASSERT_TRUE(waitUntil([&] { return probeDestroyedOn.load() != std::thread::id(); }));
    EXPECT_FALSE(continued);
}

TEST(CoroutineThreadTest, QueuedCoroutinesResumeInOrderAndJoinWaitsForThemAll)
{
    const auto thread = Coroutine::createThread();
    SharedLog<char> log;
    BlockedThread blocked(thread);
    recordAfterHop(thread, log, 'a');
    recordAfterHop(thread, log, 'b');
    recordAfterHop(thread, log, 'c');
    blocked.release();
    thread->join();
    EXPECT_THAT(log.values(), testing::ElementsAre('a', 'b', 'c'));
}

// A coroutine the test owns and resumes or destroys itself.
struct OwnedCoroutine {
    struct promise_type {
        OwnedCoroutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> handle;
};

OwnedCoroutine markResumed(bool& resumed)
{
    resumed = true;
    co_return;
}

TEST(CoroutineThreadTest, CoroutineQueuedAfterJoinIsNeitherResumedNorDestroyed)
{
    const auto thread = Coroutine::createThread();
    thread->join();
    bool resumed = false;
    auto coroutine = markResumed(resumed);
    thread->onAwaitSuspend(coroutine.handle, std::nullopt);
    thread->join();
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(coroutine.handle.done());
    coroutine.handle.destroy();
}

FireAndForget releaseLastReference(std::shared_ptr<IThread> thread, Event& released, Event& done)
{
    co_await thread;
    thread.reset();
    released.set();
    done.set();
}

TEST(CoroutineThreadTest, LastReferenceReleasedOnItsOwnWorkerDoesNotBlock)
{
    Event released;
    Event done;
    std::weak_ptr<IThread> watch;
    {
        auto thread = Coroutine::createThread();
        watch = thread;
        releaseLastReference(std::move(thread), released, done);
    }
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(released.isSet());
    EXPECT_TRUE(watch.expired());
}

TEST(CoroutineThreadTest, FactoryMakesADistinctThreadEachTime)
{
    const Coroutine::ThreadFactory factory;
    const auto first = factory.createThread();
    const auto second = factory.createThread();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
}

} // namespace
