#include "foundation/stats/exp_moving_average_tracker.h"

#include "test_support/default_log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using std_utils::stats::ExpMovingAverageTracker;

TEST(ExpMovingAverageTest, FoldsSamples)
{
    ExpMovingAverageTracker<double> tracker(0.3);
    EXPECT_FALSE(tracker.getAverage());
    tracker.update(100);
    EXPECT_DOUBLE_EQ(*tracker.getAverage(), 100);
    tracker.update(200);
    EXPECT_DOUBLE_EQ(*tracker.getAverage(), 130);
    tracker.update(100);
    EXPECT_DOUBLE_EQ(*tracker.getAverage(), 121);
}

TEST(ExpMovingAverageTest, ResetForgetsTheAverageAndKeepsTheWeight)
{
    ExpMovingAverageTracker<float> tracker(0.3f);
    tracker.update(0.5f);
    tracker.reset();
    EXPECT_FALSE(tracker.getAverage());
    tracker.update(100.f);
    EXPECT_FLOAT_EQ(*tracker.getAverage(), 100.f);
    tracker.update(200.f);
    EXPECT_FLOAT_EQ(*tracker.getAverage(), 130.f);
}

TEST(ExpMovingAverageTest, WeightBounds)
{
    struct Case {
        double weight;
        bool reported;
        double afterSamples; // average after 10, 20, 40
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.0, false, 40}, {0.0, false, 10}, {1.5, true, 40}, {-0.2, true, 10}, {nan, true, 10},
    };
    for (const auto& c : cases) {
        DefaultLogCapture log;
        ExpMovingAverageTracker<double> tracker(c.weight);
        for (double sample : {10.0, 20.0, 40.0})
            tracker.update(sample);
        EXPECT_DOUBLE_EQ(*tracker.getAverage(), c.afterSamples) << c.weight;
        const auto reports = log.texts(spdlog::level::critical);
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.weight;
        if (c.reported) {
            EXPECT_THAT(reports[0],
                        ::testing::StartsWith("Assertion failed \"Weight should be in a range "
                                              "(0,1)\" ((w >= X{0}) && (w <= X{1})) "));
        }
    }
}

} // namespace
