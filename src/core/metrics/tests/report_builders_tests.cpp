#include "core/metrics/report_builders.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

using namespace calls::metrics;
using namespace std::chrono_literals;

namespace {

FlatEntry at(std::chrono::nanoseconds time, std::uint64_t value, std::optional<ExtraData> extra = std::nullopt)
{
    return FlatEntry{std::chrono::steady_clock::time_point(time), value, FlatEvent::CALL_STARTING, std::move(extra)};
}

} // namespace

TEST(ReportBuilders, DurationsTruncateTowardZero)
{
    DurationReportBuilder builder;
    builder.append(at(0ns, 7), at(1999999ns, 8));
    builder.append(at(0ns, 7), at(999999ns, 9));
    builder.append(at(5000000ns, 3), at(2500000ns, 4));
    EXPECT_EQ(builder.items, (std::vector<std::int32_t>{1, 0, -2}));
    EXPECT_EQ(builder.values, (ConsumedValues{7, 3}));
    collectValue(builder.values, at(0ns, 11));
    EXPECT_EQ(builder.items.size(), 3U);
    EXPECT_EQ(builder.values.count(11), 1U);
}

TEST(ReportBuilders, CallStartDirectionComesFromTheOpeningEntry)
{
    DefaultLogCapture log;
    CallStartReportBuilder builder;
    builder.append(at(0ms, 1, CallStartingExtraData{CallDirection::incoming, CallDirection::outgoing, false}), at(30ms, 2));
    builder.append(at(0ms, 1), at(10ms, 2));
    EXPECT_TRUE(log.entries().empty());
    builder.append(at(0ms, 1, CallDirection::outgoing), at(20ms, 2));
    EXPECT_EQ(log.texts(spdlog::level::critical).size(), 1U);
    EXPECT_EQ(builder.items,
              (std::vector<CallStartReportBuilder::Item>{
                  {30, CallDirection::incoming}, {10, CallDirection::join}, {20, CallDirection::join}}));
}

TEST(ReportBuilders, ScreencastSizeComesFromTheClosingEntry)
{
    DefaultLogCapture log;
    ScreencastReportBuilder builder;
    builder.append(at(0ms, 5, ScreencastExtraData{1, 1}), at(40ms, 6, ScreencastExtraData{1920, 1080}));
    builder.append(at(0ms, 5, ScreencastExtraData{1, 1}), at(40ms, 6));
    builder.append(at(0ms, 5), at(40ms, 6, std::string("text")));
    EXPECT_TRUE(log.contains("expected ScreencastExtraData"));
    EXPECT_EQ(builder.items, (std::vector<ScreencastReportBuilder::Item>{{40, 1920, 1080}, {40, 0, 0}, {40, 0, 0}}));
    EXPECT_EQ(builder.values, (ConsumedValues{5}));
}
