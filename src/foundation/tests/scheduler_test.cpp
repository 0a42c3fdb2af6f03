#include "foundation/scheduler.h"

#include "execution_test_support.h"
#include "foundation/check_exception.h"
#include "platform/logger_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using ExecutionTest::Event;
using ExecutionTest::ManualTickSource;
using ExecutionTest::RecordingPool;
using Utilities::ActionId;
using Utilities::ActionType;
using Utilities::Scheduler;
using Clock = std::chrono::steady_clock;

// A scheduler ticked by the test, whose pool keeps the runs it is handed.
class ManualSchedulerTest : public testing::Test {
protected:
    ManualSchedulerTest()
        : m_ticks(std::make_shared<ManualTickSource::State>())
        , m_pool(std::make_shared<RecordingPool::State>())
        , m_scheduler(
              std::make_unique<Scheduler>(std::make_unique<ManualTickSource>(m_ticks), std::make_unique<RecordingPool>(m_pool)))
    {
    }

    // Ticks far enough ahead for everything scheduled so far with at most this delay to be due.
    Clock::time_point tickAfter(std::chrono::milliseconds delay)
    {
        const auto now = Clock::now() + delay;
        m_ticks->onTick(now);
        return now;
    }

    // Runs what the last ticks handed out and returns the values the actions recorded.
    std::vector<int> runHandedOut()
    {
        m_ranValues.clear();
        RecordingPool::runAll(*m_pool);
        return m_ranValues;
    }

    ActionId scheduleRecording(std::chrono::milliseconds delay, int value, ActionType type = ActionType::Single)
    {
        return m_scheduler->schedule(
            delay, [this, value] { m_ranValues.push_back(value); }, type);
    }

    std::shared_ptr<ManualTickSource::State> m_ticks;
    std::shared_ptr<RecordingPool::State> m_pool;
    std::unique_ptr<Scheduler> m_scheduler;
    std::vector<int> m_ranValues;
};

TEST_F(ManualSchedulerTest, IdsStartAtOneAndCountUp)
{
    EXPECT_EQ(scheduleRecording(100ms, 1), 1u);
    EXPECT_EQ(scheduleRecording(100ms, 2, ActionType::Periodic), 2u);
    EXPECT_EQ(scheduleRecording(0ms, 3), 3u);
}

TEST_F(ManualSchedulerTest, EmptyActionIsRefusedAndLogged)
{
    Logger::ScopedRecordCapture capture;
    EXPECT_EQ(m_scheduler->schedule(10ms, {}, ActionType::Single), 0u);
    const auto records = capture.withCategory("Scheduler");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "action is empty");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].function, "schedule");
    // Nothing was stored and no id was used up.
    tickAfter(1h);
    EXPECT_TRUE(m_pool->tasks.empty());
    EXPECT_EQ(scheduleRecording(10ms, 1), 1u);
}

TEST_F(ManualSchedulerTest, ActionRunsAtTheFirstTickAtOrAfterItsDueTime)
{
    const auto before = Clock::now();
    scheduleRecording(100ms, 1);
    m_ticks->onTick(before + 99ms);
    EXPECT_TRUE(m_pool->tasks.empty());
    tickAfter(100ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(1));
    tickAfter(1h);
    EXPECT_TRUE(m_pool->tasks.empty());
}

TEST_F(ManualSchedulerTest, ZeroDelayRunsAtTheNextTick)
{
    scheduleRecording(0ms, 1);
    tickAfter(0ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(1));
}

TEST_F(ManualSchedulerTest, DueActionsAreHandedOutInOrderOfDueTime)
{
    scheduleRecording(300ms, 3);
    scheduleRecording(100ms, 1);
    scheduleRecording(200ms, 2);
    tickAfter(300ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(1, 2, 3));
}

TEST_F(ManualSchedulerTest, PeriodicActionsWithEqualDueTimesChangePlacesAtEveryTick)
{
    scheduleRecording(100ms, 1, ActionType::Periodic);
    scheduleRecording(100ms, 2, ActionType::Periodic);
    auto now = tickAfter(100ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(1, 2));
    // Both are put back with the same due time; the one put back last goes first.
    std::vector<std::vector<int>> rounds;
    for (int i = 0; i < 3; ++i) {
        now += 100ms;
        m_ticks->onTick(now);
        rounds.push_back(runHandedOut());
    }
    EXPECT_THAT(rounds, testing::ElementsAre(testing::ElementsAre(2, 1), testing::ElementsAre(1, 2), testing::ElementsAre(2, 1)));
}

TEST_F(ManualSchedulerTest, PeriodicActionIsReArmedFromTheTickThatRanIt)
{
    scheduleRecording(100ms, 1, ActionType::Periodic);
    const auto tick = tickAfter(130ms);
    EXPECT_EQ(m_pool->tasks.size(), 1u);
    m_ticks->onTick(tick + 99ms);
    EXPECT_EQ(m_pool->tasks.size(), 1u);
    m_ticks->onTick(tick + 100ms);
    EXPECT_EQ(m_pool->tasks.size(), 2u);
}

TEST_F(ManualSchedulerTest, CancelledActionNeverRuns)
{
    const auto single = scheduleRecording(100ms, 1);
    const auto periodic = scheduleRecording(100ms, 2, ActionType::Periodic);
    scheduleRecording(100ms, 3);
    m_scheduler->cancelAction(single);
    m_scheduler->cancelAction(periodic);
    tickAfter(1h);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(3));
}

TEST_F(ManualSchedulerTest, CancelOfAnUnknownOrFinishedIdChangesNothing)
{
    const auto done = scheduleRecording(0ms, 1);
    tickAfter(0ms);
    runHandedOut();
    scheduleRecording(100ms, 2);
    m_scheduler->cancelAction(done);
    m_scheduler->cancelAction(0);
    m_scheduler->cancelAction(12345);
    tickAfter(100ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(2));
}

TEST_F(ManualSchedulerTest, PeriodicActionThatCancelsItselfIsNotRunAgain)
{
    ActionId id = 0;
    int runs = 0;
    id = m_scheduler->schedule(
        50ms,
        [&] {
            ++runs;
            m_scheduler->cancelAction(id);
        },
        ActionType::Periodic);
    auto now = tickAfter(50ms);
    RecordingPool::runAll(*m_pool);
    for (int i = 1; i <= 3; ++i) {
        m_ticks->onTick(now + i * 50ms);
    }
    EXPECT_TRUE(m_pool->tasks.empty());
    EXPECT_EQ(runs, 1);
}

TEST_F(ManualSchedulerTest, PeriodicActionCancelledWhileItsTickHandsItOutIsNotReArmed)
{
    const auto id = scheduleRecording(50ms, 1, ActionType::Periodic);
    // The cancel arrives between taking the action out and putting it back, as from another thread.
    m_pool->onPush = [&] { m_scheduler->cancelAction(id); };
    const auto now = tickAfter(50ms);
    m_pool->onPush = nullptr;
    // The run already handed out still happens.
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(1));
    m_ticks->onTick(now + 1h);
    EXPECT_TRUE(m_pool->tasks.empty());
}

TEST_F(ManualSchedulerTest, RunsRefusedByAStoppedPoolAreLostButPeriodicActionsStayArmed)
{
    scheduleRecording(50ms, 1, ActionType::Periodic);
    scheduleRecording(50ms, 2);
    m_pool->accept = false;
    const auto now = tickAfter(50ms);
    EXPECT_TRUE(m_pool->tasks.empty());
    m_pool->accept = true;
    m_ticks->onTick(now + 50ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(1));
}

TEST_F(ManualSchedulerTest, ActionsMayScheduleFromTheirOwnRun)
{
    m_scheduler->schedule(
        0ms, [this] { scheduleRecording(0ms, 2); }, ActionType::Single);
    tickAfter(0ms);
    RecordingPool::runAll(*m_pool);
    tickAfter(0ms);
    EXPECT_THAT(runHandedOut(), testing::ElementsAre(2));
}

TEST_F(ManualSchedulerTest, TickIntervalIsTwentyFiveMilliseconds)
{
    EXPECT_EQ(m_scheduler->tickInterval(), 25ms);
    EXPECT_EQ(Scheduler().tickInterval(), 25ms);
}

TEST_F(ManualSchedulerTest, DestructionStopsTheTicksAndDropsPendingActions)
{
    bool destroyed = false;
    auto guard = std::shared_ptr<void>(nullptr, [&destroyed](void*) { destroyed = true; });
    m_scheduler->schedule(
        10ms, [guard] {}, ActionType::Periodic);
    guard.reset();
    m_scheduler.reset();
    EXPECT_TRUE(m_ticks->stopped);
    EXPECT_FALSE(m_ticks->onTick);
    EXPECT_TRUE(m_pool->joined);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(m_pool->tasks.empty());
}

TEST(SchedulerTest, NullTickSourceOrPoolIsRefused)
{
    const auto ticks = std::make_shared<ManualTickSource::State>();
    const auto pool = std::make_shared<RecordingPool::State>();
    try {
        Scheduler(nullptr, std::make_unique<RecordingPool>(pool));
        FAIL() << "a scheduler without tick source must be refused";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "SchedulerTimer is null");
    }
    try {
        Scheduler(nullptr, nullptr);
        FAIL() << "a scheduler without tick source must be refused";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "SchedulerTimer is null");
    }
    try {
        Scheduler(std::make_unique<ManualTickSource>(ticks), nullptr);
        FAIL() << "a scheduler without pool must be refused";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "ThreadPool is null");
    }
}

TEST(SchedulerTest, DestructionRunsWhatThePoolHoldsButNoPendingAction)
{
    const auto ticks = std::make_shared<ManualTickSource::State>();
    auto scheduler = std::make_unique<Scheduler>(std::make_unique<ManualTickSource>(ticks), Utilities::CreateDequeThreadPool(1));
    Event release;
    std::atomic<int> handedOutRuns{0};
    std::atomic<bool> pendingRan{false};
    scheduler->schedule(
        0ms, [&] { release.wait(); }, ActionType::Single);
    scheduler->schedule(
        0ms, [&] { ++handedOutRuns; }, ActionType::Single);
    ticks->onTick(Clock::now());
    scheduler->schedule(
        1h, [&] { pendingRan = true; }, ActionType::Single);
    release.set();
    scheduler.reset();
    EXPECT_EQ(handedOutRuns, 1);
    EXPECT_FALSE(pendingRan);
}

TEST(SchedulerTest, ActionsRunOnThePoolAndMayCancelThemselvesThere)
{
    const auto ticks = std::make_shared<ManualTickSource::State>();
    Scheduler scheduler(std::make_unique<ManualTickSource>(ticks), Utilities::CreateDequeThreadPool(1));
    Event rescheduled;
    Event done;
    ActionId id = 0;
    std::atomic<int> runs{0};
    std::atomic<std::thread::id> runThread;
    id = scheduler.schedule(
        0ms,
        [&] {
            ++runs;
            runThread = std::this_thread::get_id();
            scheduler.cancelAction(id);
            scheduler.schedule(
                0ms, [&done] { done.set(); }, ActionType::Single);
            rescheduled.set();
        },
        ActionType::Periodic);
    ticks->onTick(Clock::now());
    ASSERT_TRUE(rescheduled.wait());
    EXPECT_NE(runThread.load(), std::this_thread::get_id());
    ticks->onTick(Clock::now());
    EXPECT_TRUE(done.wait());
    EXPECT_EQ(runs, 1);
}

// The default scheduler with its own tick thread: a periodic action comes no sooner than its
// interval allows and stops for good once cancelled.
TEST(SchedulerTest, DefaultSchedulerRunsPeriodicActionUntilCancelled)
{
    Scheduler scheduler;
    std::atomic<int> runs{0};
    const auto start = Clock::now();
    const auto id = scheduler.schedule(
        100ms, [&runs] { ++runs; }, ActionType::Periodic);
    ASSERT_TRUE(ExecutionTest::waitUntil([&] { return runs >= 3; }));
    EXPECT_GE(Clock::now() - start, 300ms);
    scheduler.cancelAction(id);
    // A run handed out before the cancel may still come; it is ahead of this marker on the FIFO
    // worker.
    Event marker;
    scheduler.schedule(
        0ms, [&marker] { marker.set(); }, ActionType::Single);
    ASSERT_TRUE(marker.wait());
    const int afterCancel = runs;
    Event secondMarker;
    scheduler.schedule(
        250ms, [&secondMarker] { secondMarker.set(); }, ActionType::Single);
    ASSERT_TRUE(secondMarker.wait());
    EXPECT_EQ(runs, afterCancel);
}

class FakeTimer final : public Utilities::Timers::ITimer {
public:
    void start(std::function<void()> callback) override
    {
        this->callback = std::move(callback);
        active = true;
    }
    void stop() override { active = false; }
    bool restart() override { return true; }
    bool isActive() const override { return active; }

    std::function<void()> callback;
    bool active = false;
};

TEST(SchedulerTimerTest, TicksWithTheSteadyClockEachTimeItsTimerFires)
{
    auto timer = std::make_shared<FakeTimer>();
    Utilities::Timers::SchedulerTimer source(timer);
    std::vector<Clock::time_point> ticks;
    source.start([&ticks](Clock::time_point now) { ticks.push_back(now); });
    ASSERT_TRUE(timer->active);
    const auto before = Clock::now();
    timer->callback();
    timer->callback();
    const auto after = Clock::now();
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_GE(ticks[0], before);
    EXPECT_LE(ticks[0], ticks[1]);
    EXPECT_LE(ticks[1], after);
    source.stop();
    EXPECT_FALSE(timer->active);
}

} // namespace
