#include "execution_test_support.h"
#include "foundation/timers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using ExecutionTest::Event;
using ExecutionTest::waitUntil;
using Utilities::Timers::ITimer;
using Utilities::Timers::Timer;
using Clock = std::chrono::steady_clock;
using Mode = ITimer::WorkMode;

// A callback that also tells when the timer's worker copies it, which it does when a period begins.
class ObservedCallback {
public:
    struct State {
        std::atomic<int> copies{0};
        std::atomic<int> calls{0};
        std::atomic<Clock::rep> firstCall{0};
        std::function<void()> onCall;
    };

    explicit ObservedCallback(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    ObservedCallback(const ObservedCallback& other)
        : m_state(other.m_state)
    {
        ++m_state->copies;
    }
    ObservedCallback(ObservedCallback&&) noexcept = default;

    void operator()() const
    {
        if (++m_state->calls == 1) {
            m_state->firstCall = Clock::now().time_since_epoch().count();
        }
        if (m_state->onCall) {
            m_state->onCall();
        }
    }

private:
    std::shared_ptr<State> m_state;
};

std::shared_ptr<ObservedCallback::State> observed() { return std::make_shared<ObservedCallback::State>(); }

Clock::time_point firstCallOf(const ObservedCallback::State& state)
{
    return Clock::time_point(Clock::duration(state.firstCall.load()));
}

TEST(ThreadTimerTest, SingleShotCallsOnceAfterItsIntervalAndBecomesInactive)
{
    auto timer = Utilities::Timers::CreateTimer(100ms, Mode::SingleShot);
    EXPECT_FALSE(timer->isActive());
    const auto callback = observed();
    const auto start = Clock::now();
    timer->start(ObservedCallback(callback));
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(waitUntil([&] { return !timer->isActive(); }));
    EXPECT_EQ(callback->calls, 1);
    EXPECT_GT(firstCallOf(*callback) - start, 100ms);
    timer.reset();
    EXPECT_EQ(callback->calls, 1);
}

TEST(ThreadTimerTest, PeriodicCallsAtTheWorkersPollRateUntilStoppedFromItsCallback)
{
    Timer timer(25ms, Mode::Periodic);
    std::atomic<int> calls{0};
    Clock::time_point third;
    const auto start = Clock::now();
    timer.start([&] {
        if (calls.load() == 2) {
            third = Clock::now();
            timer.stop();
        }
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return calls >= 3; }));
    // The worker looks at the clock after waits of 50 ms, so 25 ms comes out as 50 ms.
    EXPECT_GE(third - start, 150ms);
    EXPECT_FALSE(timer.isActive());
    // Once the worker has taken the next callback, the stopped one can no longer come.
    const auto next = observed();
    timer.start(ObservedCallback(next));
    ASSERT_TRUE(waitUntil([&] { return next->calls >= 1; }));
    EXPECT_EQ(calls, 3);
}

TEST(ThreadTimerTest, StopAbandonsThePeriodUnderWay)
{
    Timer timer(500ms, Mode::SingleShot);
    const auto stopped = observed();
    timer.start(ObservedCallback(stopped));
    ASSERT_TRUE(waitUntil([&] { return stopped->copies >= 1; }));
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const auto next = observed();
    timer.start(ObservedCallback(next));
    ASSERT_TRUE(waitUntil([&] { return next->copies >= 1; }));
    EXPECT_EQ(stopped->calls, 0);
}

TEST(ThreadTimerTest, StartDuringAPeriodChangesTheCallbackFromTheNextPeriodOn)
{
    Timer timer(200ms, Mode::Periodic);
    ExecutionTest::SharedLog<char> order;
    const auto first = observed();
    first->onCall = [&order] { order.add('f'); };
    const auto second = observed();
    second->onCall = [&order] { order.add('g'); };
    timer.start(ObservedCallback(first));
    ASSERT_TRUE(waitUntil([&] { return first->copies >= 1; }));
    timer.start(ObservedCallback(second));
    ASSERT_TRUE(waitUntil([&] { return second->calls >= 1; }));
    timer.stop();
    const auto calls = order.values();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], 'f');
    EXPECT_EQ(calls[1], 'g');
    EXPECT_EQ(first->calls, 1);
}

TEST(ThreadTimerTest, RestartBeginsANewPeriodWithAFreshCopyOfTheCallback)
{
    Timer timer(200ms, Mode::SingleShot);
    const auto replaced = observed();
    const auto current = observed();
    timer.start(ObservedCallback(replaced));
    ASSERT_TRUE(waitUntil([&] { return replaced->copies >= 1; }));
    timer.start(ObservedCallback(current));
    const auto restartedAt = Clock::now();
    EXPECT_TRUE(timer.restart());
    ASSERT_TRUE(waitUntil([&] { return current->calls >= 1; }));
    EXPECT_GT(firstCallOf(*current) - restartedAt, 200ms);
    ASSERT_TRUE(waitUntil([&] { return !timer.isActive(); }));
    EXPECT_EQ(replaced->calls, 0);
    EXPECT_EQ(current->calls, 1);
}

TEST(ThreadTimerTest, RestartOfATimerNeverStartedDoesNothing)
{
    Timer timer(25ms, Mode::SingleShot);
    EXPECT_TRUE(timer.restart());
    EXPECT_FALSE(timer.isActive());
    // The flag it left does not cut the first real period short.
    const auto callback = observed();
    const auto start = Clock::now();
    timer.start(ObservedCallback(callback));
    ASSERT_TRUE(waitUntil([&] { return !timer.isActive(); }));
    EXPECT_EQ(callback->calls, 1);
    EXPECT_GT(firstCallOf(*callback) - start, 25ms);
}

TEST(ThreadTimerTest, SingleShotStartedAgainFromItsOwnCallbackRunsAgain)
{
    Timer timer(25ms, Mode::SingleShot);
    const auto again = observed();
    timer.start([&] { timer.start(ObservedCallback(again)); });
    ASSERT_TRUE(waitUntil([&] { return again->calls >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return !timer.isActive(); }));
    EXPECT_EQ(again->calls, 1);
}

TEST(ThreadTimerTest, DestructionWaitsForTheRunningCallback)
{
    auto timer = std::make_unique<Timer>(25ms, Mode::Periodic);
    Event entered;
    Event release;
    std::atomic<bool> finished{false};
    timer->start([&] {
        entered.set();
        release.wait();
        finished = true;
    });
    ASSERT_TRUE(entered.wait());
    std::thread releaser([&release] { release.set(); });
    timer.reset();
    EXPECT_TRUE(finished);
    releaser.join();
}

TEST(CurrentTimeTest, ReadsTheSystemClock)
{
    const Utilities::Timers::CurrentTime clock;
    const auto before = std::chrono::system_clock::now();
    const auto now = clock.get();
    const auto after = std::chrono::system_clock::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace
