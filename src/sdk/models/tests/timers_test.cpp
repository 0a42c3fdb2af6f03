#include "qt_app_test.h"

#include <QSignalSpy>

#include <optional>
#include <vector>

#include "sdk/models/timers.h"

namespace {

using rurud_calls_sdk::impl::utils::CallTimer;
using rurud_calls_sdk::impl::utils::RecordTimer;
using namespace std::chrono_literals;

// A tick comes once a second; a loaded machine gets a generous bound.
constexpr int tickBoundMs = 10000;

using TimersTest = QtAppTest;

std::chrono::seconds seconds(const QSignalSpy& spy, qsizetype i) { return spy.at(i).at(0).value<std::chrono::seconds>(); }

TEST_F(TimersTest, TheCallTimerCountsWholeSecondsPlusTheAdditionFromEachStart)
{
    CallTimer& timer = CallTimer::instance();
    EXPECT_EQ(timer.objectName(), QStringLiteral("CallTimer"));
    QSignalSpy spy(&timer, &CallTimer::callTimeElapsed);
    timer.stop(); // never started: nothing to stop, nothing reported
    timer.setAddition(30s);
    timer.start();
    ASSERT_TRUE(spy.wait(tickBoundMs));
    EXPECT_GE(seconds(spy, 0), 31s) << "the first tick comes a whole second after the start";
    ASSERT_TRUE(spy.wait(tickBoundMs));
    EXPECT_GT(seconds(spy, 1), seconds(spy, 0));

    // A stop and an immediate start count from zero again.
    const std::chrono::seconds before = seconds(spy, spy.count() - 1);
    timer.stop();
    timer.setAddition(0s);
    timer.start();
    spy.clear();
    ASSERT_TRUE(spy.wait(tickBoundMs));
    EXPECT_GE(seconds(spy, 0), 1s);
    EXPECT_LT(seconds(spy, 0), before);
    timer.stop();
}

TEST_F(TimersTest, TheRecordTimerCountsDownItsLeadThenAnnouncesTheStartOnce)
{
    RecordTimer timer(nullptr);
    // What the timer said, in order: a value, or "start".
    std::vector<std::optional<std::chrono::milliseconds>> said;
    QObject::connect(&timer, &RecordTimer::recordTimeElapsed, [&](std::chrono::milliseconds ms) { said.emplace_back(ms); });
    QObject::connect(&timer, &RecordTimer::recordStart, [&] { said.emplace_back(std::nullopt); });
    QSignalSpy ticks(&timer, &RecordTimer::recordTimeElapsed);
    EXPECT_EQ(timer.elapsed(), 0ms) << "nothing counted before the first start";

    // A recording that began 65 s ago goes on from there.
    timer.start(-65000ms);
    ASSERT_EQ(said.size(), 1u) << "the start reports at once";
    EXPECT_EQ(said[0], 65000ms);
    ASSERT_TRUE(ticks.wait(tickBoundMs));
    ASSERT_TRUE(ticks.wait(tickBoundMs));
    ASSERT_EQ(said.size(), 4u) << "one start announcement in two ticks";
    EXPECT_EQ(said[1], std::nullopt) << "the start comes before the first tick's value";
    ASSERT_TRUE(said[2].has_value());
    EXPECT_GE(*said[2], 66000ms);
    EXPECT_GT(said[3], said[2]);

    // A lead still to run counts down from minus the lead and announces nothing yet.
    said.clear();
    timer.start(3000ms);
    EXPECT_EQ(said.at(0), -3000ms);
    EXPECT_LE(timer.elapsed(), 0ms);
    ASSERT_TRUE(ticks.wait(tickBoundMs));
    ASSERT_TRUE(said.back().has_value());
    const bool leadPassed = *said.back() >= 0ms;
    EXPECT_EQ(said.size(), leadPassed ? 3u : 2u) << "recordStart comes only once the lead has passed";
    timer.stop();
}

} // namespace
