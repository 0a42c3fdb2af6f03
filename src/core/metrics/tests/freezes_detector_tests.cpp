#include "core/metrics/freezes_detector.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace calls::metrics::freezes_detector;
using namespace std::chrono_literals;

namespace {

using Frames = std::deque<TimePt>;
using Detector = FreezesDetector<Frames, 30>;

// `history` frames `spacing` apart, then frames after the given gaps.
Frames frames(std::size_t history, std::chrono::milliseconds spacing, std::initializer_list<std::chrono::milliseconds> gaps)
{
    Frames made;
    TimePt at(1s);
    for (std::size_t i = 0; i < history; ++i, at += spacing) {
        made.push_back(at);
    }
    at -= spacing;
    for (const auto gap : gaps) {
        at += gap;
        made.push_back(at);
    }
    return made;
}

} // namespace

TEST(FreezesDetector, GapsAgainstTheMeanOfThePrecedingFrames)
{
    struct Case {
        std::chrono::milliseconds spacing;
        std::initializer_list<std::chrono::milliseconds> gaps;
        std::int32_t count;
        std::chrono::milliseconds total;
    };
    const Case cases[] = {
        {40ms, {200ms}, 1, 200ms},                    // threshold max(120, 190) = 190
        {40ms, {190ms}, 0, 0ms},                      // only longer gaps count
        {100ms, {290ms}, 0, 0ms},                     // threshold max(300, 250) = 300
        {100ms, {301ms}, 1, 301ms},                   //
        {40ms, {}, 0, 0ms},                           // nothing new to examine
        {40ms, {40ms, 500ms, 40ms, 400ms}, 2, 900ms}, // a freeze stays in the history of the next frames
    };
    for (const auto& c : cases) {
        const auto times = frames(30, c.spacing, c.gaps);
        Detector detector(times, 30);
        const auto [count, total] = detector.countFreezes();
        EXPECT_EQ(count, c.count) << c.spacing.count() << " ms spacing";
        EXPECT_EQ(total, c.total) << c.spacing.count() << " ms spacing";
    }
}

TEST(FreezesDetector, DurationsAreWholeMillisecondsAndOutOfOrderIsReported)
{
    EXPECT_EQ(calcDuration(TimePt(1s), TimePt(1s + 1999us)), 1ms);
    DefaultLogCapture log;
    EXPECT_EQ(calcDuration(TimePt(2s), TimePt(1s)), -1000ms);
    EXPECT_TRUE(log.contains("end >= start")) << log.text();
}
