#include "foundation/scheduler_based_timer.h"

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
using Utilities::ActionType;
using Utilities::Timers::ITimer;
using Utilities::Timers::SchedulerBasedTimer;
using Utilities::Timers::SchedulerBasedTimerFactory;
using Clock = std::chrono::steady_clock;
using Mode = ITimer::WorkMode;
using testing::_;
using testing::Return;

class MockScheduler : public Utilities::IScheduler {
public:
    MOCK_METHOD(Utilities::ActionId, schedule, (std::chrono::milliseconds, std::function<void()>, ActionType), (override));
    MOCK_METHOD(void, cancelAction, (Utilities::ActionId), (override));
    MOCK_METHOD(std::chrono::milliseconds, tickInterval, (), (const, override));
};

template <typename F>
void expectCheckFailure(F&& f, const char* text)
{
    try {
        f();
        ADD_FAILURE() << "expected a CheckException \"" << text << "\"";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), text);
    }
}

TEST(SchedulerBasedTimerTest, NullSchedulerIsRefused)
{
    expectCheckFailure([] { SchedulerBasedTimer(nullptr, 100ms, Mode::Periodic); }, "scheduller is null!");
    expectCheckFailure([] { SchedulerBasedTimerFactory(nullptr); }, "Scheduler is empty!");
}

TEST(SchedulerBasedTimerTest, IntervalsBelowTheTickIntervalAreRefused)
{
    auto scheduler = std::make_shared<MockScheduler>();
    EXPECT_CALL(*scheduler, tickInterval()).WillRepeatedly(Return(25ms));
    SchedulerBasedTimerFactory factory(scheduler);
    expectCheckFailure([&] { factory.createTimer(24ms, Mode::Periodic); }, "Timer timeout is less than sheduler tick period");
    const auto timer = factory.createTimer(25ms, Mode::Periodic);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
}

struct ModeCase {
    Mode mode;
    ActionType type;
};

class SchedulerBasedTimerModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(SchedulerBasedTimerModeTest, StartSchedulesOneActionOfTheMatchingType)
{
    auto scheduler = std::make_shared<MockScheduler>();
    SchedulerBasedTimer timer(scheduler, 150ms, GetParam().mode);
    testing::InSequence sequence;
    EXPECT_CALL(*scheduler, schedule(150ms, _, GetParam().type)).WillOnce(Return(7));
    EXPECT_CALL(*scheduler, cancelAction(7));
    EXPECT_CALL(*scheduler, schedule(150ms, _, GetParam().type)).WillOnce(Return(8));
    EXPECT_CALL(*scheduler, cancelAction(8));
    timer.start([] {});
    EXPECT_TRUE(timer.isActive());
    // Starting again replaces the scheduled action.
    timer.start([] {});
    timer.stop();
    EXPECT_FALSE(timer.isActive());
}

INSTANTIATE_TEST_SUITE_P(Modes, SchedulerBasedTimerModeTest,
                         testing::Values(ModeCase{Mode::SingleShot, ActionType::Single},
                                         ModeCase{Mode::Periodic, ActionType::Periodic},
                                         ModeCase{static_cast<Mode>(5), ActionType::Single}));

TEST(SchedulerBasedTimerTest, RefusalOfTheSchedulerFailsTheStart)
{
    auto scheduler = std::make_shared<MockScheduler>();
    EXPECT_CALL(*scheduler, schedule(_, _, _)).WillOnce(Return(0));
    SchedulerBasedTimer timer(scheduler, 100ms, Mode::Periodic);
    expectCheckFailure([&] { timer.start([] {}); }, "failed to schedule action!");
    EXPECT_FALSE(timer.isActive());
}

TEST(SchedulerBasedTimerTest, EmptyCallbackFailsTheStartAndLeavesTheScheduledActionAlone)
{
    auto scheduler = std::make_shared<MockScheduler>();
    EXPECT_CALL(*scheduler, schedule(_, _, _)).WillOnce(Return(3));
    SchedulerBasedTimer timer(scheduler, 100ms, Mode::Periodic);
    timer.start([] {});
    testing::Mock::VerifyAndClearExpectations(scheduler.get());
    EXPECT_CALL(*scheduler, cancelAction(_)).Times(0);
    expectCheckFailure([&] { timer.start({}); }, "callback is not set!");
    EXPECT_TRUE(timer.isActive());
    // The stored callback was replaced by the empty one, so there is nothing to restart with.
    testing::Mock::VerifyAndClearExpectations(scheduler.get());
    EXPECT_CALL(*scheduler, cancelAction(3));
    EXPECT_CALL(*scheduler, schedule(_, _, _)).Times(0);
    EXPECT_FALSE(timer.restart());
    EXPECT_FALSE(timer.isActive());
}

TEST(SchedulerBasedTimerTest, RestartOfATimerNeverStartedSchedulesNothing)
{
    auto scheduler = std::make_shared<MockScheduler>();
    EXPECT_CALL(*scheduler, schedule(_, _, _)).Times(0);
    EXPECT_CALL(*scheduler, cancelAction(_)).Times(0);
    SchedulerBasedTimer timer(scheduler, 100ms, Mode::SingleShot);
    EXPECT_FALSE(timer.restart());
    EXPECT_FALSE(timer.isActive());
}

TEST(SchedulerBasedTimerTest, DestructionCancelsTheAction)
{
    auto scheduler = std::make_shared<MockScheduler>();
    EXPECT_CALL(*scheduler, schedule(_, _, _)).WillOnce(Return(11));
    EXPECT_CALL(*scheduler, cancelAction(11));
    auto timer = std::make_unique<SchedulerBasedTimer>(scheduler, 100ms, Mode::Periodic);
    timer->start([] {});
    timer.reset();
}

TEST(SchedulerBasedTimerTest, FailureOfTheDestructorsStopIsLoggedAndSwallowed)
{
    Logger::ScopedRecordCapture capture;
    auto scheduler = std::make_shared<MockScheduler>();
    EXPECT_CALL(*scheduler, schedule(_, _, _)).WillOnce(Return(4));
    EXPECT_CALL(*scheduler, cancelAction(4)).WillOnce([](Utilities::ActionId) { throw std::runtime_error("scheduler gone"); });
    auto timer = std::make_unique<SchedulerBasedTimer>(scheduler, 100ms, Mode::Periodic);
    timer->start([] {});
    EXPECT_NO_THROW(timer.reset());
    const auto records = capture.withCategory("SchedulerBasedTimer");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "scheduler gone");
    EXPECT_EQ(records[0].function, "~SchedulerBasedTimer");
}

// Timers over a scheduler ticked by the test.
class ManualSchedulerTimerTest : public testing::Test {
protected:
    ManualSchedulerTimerTest()
        : m_ticks(std::make_shared<ManualTickSource::State>())
        , m_pool(std::make_shared<RecordingPool::State>())
        , m_scheduler(std::make_shared<Utilities::Scheduler>(std::make_unique<ManualTickSource>(m_ticks),
                                                             std::make_unique<RecordingPool>(m_pool)))
        , m_factory(m_scheduler)
    {
    }

    // Ticks once, far enough ahead for everything armed so far, and runs what was handed out.
    void tickAndRun(std::chrono::milliseconds ahead = 1h)
    {
        m_ticks->onTick(Clock::now() + ahead);
        RecordingPool::runAll(*m_pool);
    }

    std::shared_ptr<ManualTickSource::State> m_ticks;
    std::shared_ptr<RecordingPool::State> m_pool;
    std::shared_ptr<Utilities::Scheduler> m_scheduler;
    SchedulerBasedTimerFactory m_factory;
};

TEST_F(ManualSchedulerTimerTest, SingleShotRunsOnceStaysActiveAndRunsAgainAfterRestart)
{
    const auto timer = m_factory.createTimer(100ms, Mode::SingleShot);
    int runs = 0;
    timer->start([&runs] { ++runs; });
    tickAndRun();
    tickAndRun();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->restart());
    tickAndRun();
    tickAndRun();
    EXPECT_EQ(runs, 2);
}

TEST_F(ManualSchedulerTimerTest, PeriodicRunsAtEveryIntervalUntilStopped)
{
    const auto timer = m_factory.createTimer(100ms, Mode::Periodic);
    int runs = 0;
    timer->start([&runs] { ++runs; });
    auto now = Clock::now() + 100ms;
    for (int i = 0; i < 3; ++i, now += 100ms) {
        m_ticks->onTick(now);
        RecordingPool::runAll(*m_pool);
    }
    EXPECT_EQ(runs, 3);
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    tickAndRun();
    EXPECT_EQ(runs, 3);
}

TEST_F(ManualSchedulerTimerTest, StopBeforeTheFirstRunMeansNoRun)
{
    const auto timer = m_factory.createTimer(100ms, Mode::SingleShot);
    bool ran = false;
    timer->start([&ran] { ran = true; });
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    tickAndRun();
    EXPECT_FALSE(ran);
}

TEST_F(ManualSchedulerTimerTest, RunHandedToThePoolStillHappensAfterTheTimerIsGone)
{
    auto timer = m_factory.createTimer(100ms, Mode::SingleShot);
    bool ran = false;
    timer->start([&ran] { ran = true; });
    m_ticks->onTick(Clock::now() + 1h);
    timer.reset();
    RecordingPool::runAll(*m_pool);
    EXPECT_TRUE(ran);
}

TEST_F(ManualSchedulerTimerTest, CallbackMayStopAndRestartItsOwnTimer)
{
    const auto timer = m_factory.createTimer(100ms, Mode::Periodic);
    int runs = 0;
    timer->start([&] {
        ++runs;
        timer->stop();
    });
    tickAndRun();
    tickAndRun();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timer->isActive());
    timer->start([&] {
        ++runs;
        timer->restart();
    });
    tickAndRun();
    tickAndRun();
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(timer->isActive());
}

// The process-wide scheduler behind default factories, with its real tick thread.
TEST(SchedulerBasedTimerFactoryTest, DefaultFactoriesShareOneSchedulerAndItsWorker)
{
    SchedulerBasedTimerFactory first;
    SchedulerBasedTimerFactory second;
    const auto periodic = first.createTimer(100ms, Mode::Periodic);
    const auto single = second.createTimer(25ms, Mode::SingleShot);
    std::atomic<int> runs{0};
    std::atomic<std::thread::id> periodicThread;
    std::atomic<std::thread::id> singleThread;
    const auto start = Clock::now();
    periodic->start([&] {
        periodicThread = std::this_thread::get_id();
        ++runs;
    });
    single->start([&] { singleThread = std::this_thread::get_id(); });
    ASSERT_TRUE(ExecutionTest::waitUntil([&] { return runs >= 3 && singleThread.load() != std::thread::id(); }));
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_EQ(periodicThread.load(), singleThread.load());
    EXPECT_NE(periodicThread.load(), std::this_thread::get_id());
    periodic->stop();
    // Both timers share one FIFO worker: once this run is over, no handed-out periodic run is left.
    Event marker;
    single->start([&marker] { marker.set(); });
    ASSERT_TRUE(marker.wait());
    const int afterStop = runs;
    Event secondMarker;
    const auto late = second.createTimer(250ms, Mode::SingleShot);
    late->start([&secondMarker] { secondMarker.set(); });
    ASSERT_TRUE(secondMarker.wait());
    EXPECT_EQ(runs, afterStop);
}

} // namespace
