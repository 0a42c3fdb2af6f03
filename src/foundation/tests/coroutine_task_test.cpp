#include "execution_test_support.h"
#include "foundation/coroutine/fire_and_forget.h"
#include "foundation/coroutine/task.h"
#include "platform/logger_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Coroutine::ContextLifetimeBase;
using Coroutine::FireAndForget;
using Coroutine::IThread;
using Coroutine::Task;
using ExecutionTest::Event;
using ExecutionTest::waitUntil;

Task<int> answer(bool& started)
{
    started = true;
    co_return 42;
}

Task<std::optional<std::string>> maybeText(bool present)
{
    if (!present) {
        co_return std::nullopt;
    }
    co_return std::string("text");
}

Task<> failing()
{
    throw std::runtime_error("task failed");
    co_return;
}

Task<int> failingValue()
{
    throw std::runtime_error("value failed");
    co_return 0;
}

FireAndForget awaitValues(bool& started, bool& startedBeforeAwait, int& value, std::optional<std::string>& text,
                          std::optional<std::string>& none)
{
    auto task = answer(started);
    startedBeforeAwait = started;
    value = co_await task;
    text = co_await maybeText(true);
    none = co_await maybeText(false);
}

TEST(CoroutineTaskTest, TaskStartsWhenAwaitedAndHandsOverItsValue)
{
    bool started = false;
    bool startedBeforeAwait = true;
    int value = 0;
    std::optional<std::string> text;
    std::optional<std::string> none = "unset";
    awaitValues(started, startedBeforeAwait, value, text, none);
    EXPECT_FALSE(startedBeforeAwait);
    EXPECT_TRUE(started);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(none, std::nullopt);
}

Task<int> holdParameter(std::shared_ptr<int> value, bool& started)
{
    started = true;
    co_return *value;
}

TEST(CoroutineTaskTest, TaskNeverAwaitedFreesItsFrameWithoutRunning)
{
    const auto value = std::make_shared<int>(5);
    bool started = false;
    {
        auto task = holdParameter(value, started);
        EXPECT_EQ(value.use_count(), 2);
    }
    EXPECT_EQ(value.use_count(), 1);
    EXPECT_FALSE(started);
}

FireAndForget catchFromTasks(std::string& voidError, std::string& valueError)
{
    try {
        co_await failing();
    } catch (const std::runtime_error& error) {
        voidError = error.what();
    }
    try {
        co_await failingValue();
    } catch (const std::runtime_error& error) {
        valueError = error.what();
    }
}

TEST(CoroutineTaskTest, ExceptionOfATaskIsRethrownInTheAwaiter)
{
    std::string voidError;
    std::string valueError;
    catchFromTasks(voidError, valueError);
    EXPECT_EQ(voidError, "task failed");
    EXPECT_EQ(valueError, "value failed");
}

FireAndForget awaitTwice(std::string& secondError)
{
    bool started = false;
    auto task = answer(started);
    co_await task;
    try {
        co_await task;
    } catch (const std::bad_variant_access&) {
        secondError = "taken";
    }
}

TEST(CoroutineTaskTest, ValueIsTakenOnlyOnce)
{
    std::string secondError;
    awaitTwice(secondError);
    EXPECT_EQ(secondError, "taken");
}

Task<std::thread::id> idOnThread(std::shared_ptr<IThread> thread)
{
    co_await thread;
    co_return std::this_thread::get_id();
}

FireAndForget awaitOnThread(std::shared_ptr<IThread> thread, std::atomic<std::thread::id>& taskThread,
                            std::atomic<std::thread::id>& continuedOn, Event& done)
{
    taskThread = co_await idOnThread(thread);
    continuedOn = std::this_thread::get_id();
    done.set();
}

TEST(CoroutineTaskTest, AwaiterContinuesOnTheThreadTheTaskEndedOn)
{
    const auto thread = Coroutine::createThread();
    std::atomic<std::thread::id> taskThread;
    std::atomic<std::thread::id> continuedOn;
    Event done;
    awaitOnThread(thread, taskThread, continuedOn, done);
    ASSERT_TRUE(done.wait());
    EXPECT_NE(taskThread.load(), std::this_thread::get_id());
    EXPECT_EQ(continuedOn.load(), taskThread.load());
}

FireAndForget throwOutOfFireAndForget()
{
    throw std::runtime_error("nobody awaits this");
    co_return;
}

TEST(CoroutineTaskTest, ExceptionOfAFireAndForgetCoroutineIsLoggedAndDropped)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_NO_THROW(throwOutOfFireAndForget());
    const auto records = capture.withCategory("LoggerExceptionHandler");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "nobody awaits this");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].function, "handleException");
}

// Counts live coroutine locals, to show that frames are freed, not left suspended.
struct Counted {
    explicit Counted(std::atomic<int>& live)
        : m_live(live)
    {
        ++m_live;
    }
    ~Counted() { --m_live; }
    std::atomic<int>& m_live;
};

// An owner whose coroutines are bound to its lifetime.
class Owner : public ContextLifetimeBase, public std::enable_shared_from_this<Owner> {
public:
    Owner(std::shared_ptr<IThread> worker, std::atomic<int>& live)
        : m_worker(std::move(worker))
        , m_live(live)
    {
    }

    // Hops onto the worker, where the test holds it until the owner is gone.
    Task<int> slowAnswer(Event& onWorker, Event& release)
    {
        Counted counted(m_live);
        co_await m_worker;
        onWorker.set();
        release.wait();
        co_return 1;
    }

    // Awaits a task that runs without an owner of its own.
    FireAndForget awaitUnowned(std::shared_ptr<IThread> other, Event& onWorker, Event& release, std::atomic<bool>& continued)
    {
        Counted counted(m_live);
        co_await unowned(std::move(other), onWorker, release);
        continued = true;
    }

    FireAndForget awaitOwned(Event& onWorker, Event& release, std::atomic<bool>& continued)
    {
        Counted counted(m_live);
        co_await slowAnswer(onWorker, release);
        continued = true;
    }

    Task<> hop() { co_await m_worker; }

private:
    Task<> unowned(std::shared_ptr<IThread> other, Event& onWorker, Event& release)
    {
        Counted counted(m_live);
        co_await ownerless(std::move(other), onWorker, release);
    }

    static Task<> ownerless(std::shared_ptr<IThread> other, Event& onWorker, Event& release)
    {
        co_await other;
        onWorker.set();
        release.wait();
    }

    std::shared_ptr<IThread> m_worker;
    std::atomic<int>& m_live;
};

TEST(CoroutineTaskTest, AwaiterWhoseOwnerIsGoneIsDestroyedWhenTheTaskEnds)
{
    const auto worker = Coroutine::createThread();
    const auto other = Coroutine::createThread();
    std::atomic<int> live{0};
    auto owner = std::make_shared<Owner>(worker, live);
    Event onWorker;
    Event release;
    std::atomic<bool> continued{false};
    owner->awaitUnowned(other, onWorker, release, continued);
    ASSERT_TRUE(onWorker.wait());
    EXPECT_EQ(live, 2);
    owner.reset();
    release.set();
    ASSERT_TRUE(waitUntil([&] { return live == 0; }));
    EXPECT_FALSE(continued);
}

TEST(CoroutineTaskTest, AwaiterOfATaskDestroyedOnItsThreadIsDestroyedToo)
{
    const auto worker = Coroutine::createThread();
    std::atomic<int> live{0};
    auto owner = std::make_shared<Owner>(worker, live);
    std::atomic<bool> continued{false};
    Event onWorker;
    Event release;
    {
        // The worker is busy, so the task's hop waits in the queue until the owner is gone.
        ExecutionTest::BlockedThread blocked(worker);
        owner->awaitOwned(onWorker, release, continued);
        EXPECT_EQ(live, 2);
        owner.reset();
    }
    ASSERT_TRUE(waitUntil([&] { return live == 0; }));
    EXPECT_FALSE(onWorker.isSet());
    EXPECT_FALSE(continued);
}

TEST(CoroutineTaskTest, AwaiterWithLiveOwnerContinues)
{
    const auto worker = Coroutine::createThread();
    std::atomic<int> live{0};
    const auto owner = std::make_shared<Owner>(worker, live);
    Event onWorker;
    Event release;
    release.set();
    std::atomic<bool> continued{false};
    owner->awaitOwned(onWorker, release, continued);
    ASSERT_TRUE(waitUntil([&] { return continued.load(); }));
    EXPECT_TRUE(waitUntil([&] { return live == 0; }));
}

FireAndForget awaitHopOf(Owner& owner, std::atomic<bool>& continued, Event& done)
{
    co_await owner.hop();
    continued = true;
    done.set();
}

TEST(CoroutineTaskTest, MemberOfAnObjectNotOwnedBySharedPointerHasAnEndedLifetime)
{
    const auto worker = Coroutine::createThread();
    std::atomic<int> live{0};
    Owner unowned(worker, live);
    std::atomic<bool> continued{false};
    Event done;
    awaitHopOf(unowned, continued, done);
    worker->join();
    EXPECT_FALSE(continued);
    EXPECT_FALSE(done.isSet());
}

} // namespace
