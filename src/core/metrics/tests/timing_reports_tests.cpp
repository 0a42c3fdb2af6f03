#include "core/metrics/timing_reports.h"

#include <gtest/gtest.h>

using namespace calls::metrics;
using namespace std::chrono_literals;

namespace {

EventSeries series(std::initializer_list<std::pair<std::uint64_t, std::chrono::nanoseconds>> events)
{
    EventSeries made;
    for (const auto& [key, time] : events) {
        made[key] = StreamEvent{std::chrono::steady_clock::time_point(time)};
    }
    return made;
}

} // namespace

TEST(TimingReports, PairedDurationsMatchKeys)
{
    const auto sent = series({{1, 1ms}, {2, 2ms}, {3, 3ms}});
    const auto received = series({{1, 2ms}, {3, 6ms}, {4, 9ms}});
    const auto record = makePairedReportRecord(sent, received);
    EXPECT_EQ(record, (ReportRecord{1000us, 3000us, 2000.0, 2}));
    EXPECT_EQ(makePairedReportRecord(sent, {}), ReportRecord{});
    // Durations are signed microseconds, truncated.
    EXPECT_EQ(makePairedReportRecord(series({{1, 5000ns}}), series({{1, 3500ns}})).min, -1us);
}

TEST(TimingReports, IntervalsSkipTheFirstEventAndZeroTimes)
{
    EXPECT_EQ(makeIntervalReportRecord(series({{1, 10ms}, {2, 11ms}, {3, 13ms}})), (ReportRecord{1000us, 2000us, 1500.0, 2}));
    EXPECT_EQ(makeIntervalReportRecord(series({{1, 0ms}, {2, 11ms}, {3, 13ms}})), (ReportRecord{2000us, 2000us, 2000.0, 1}));
    EXPECT_EQ(makeIntervalReportRecord({}), ReportRecord{});
}

TEST(TimingReports, StreamsReportAveragesMeasuredStreams)
{
    std::unordered_map<StreamId, ReportRecord> empty{{3, ReportRecord{}}};
    EXPECT_EQ(makeStreamsReport(std::move(empty)), StreamsReport{});
    EXPECT_EQ(toString(StreamsReport{}), "");

    std::unordered_map<StreamId, ReportRecord> records{
        {7, ReportRecord{1000us, 2000us, 1500.0, 2}}, {8, ReportRecord{3000us, 5000us, 4000.0, 3}}, {9, ReportRecord{}}};
    const auto before = std::chrono::steady_clock::now();
    const auto report = makeStreamsReport(std::move(records));
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(report.recordsPerStream.size(), 3U);
    EXPECT_EQ(report.average, (AverageReportRecord{2000.0, 3500.0, 3000.0, 15000.0, 5}));
    EXPECT_GE(report.collectionTime, before);
}

TEST(TimingReports, LogText)
{
    StreamsReport report;
    report.recordsPerStream[7] = ReportRecord{1000us, 2000us, 1500.0, 2};
    report.average = AverageReportRecord{1000.0, 2000.0, 1500.0, 3000.0, 2};
    report.collectionTime = std::chrono::steady_clock::time_point(5000000ns);
    EXPECT_EQ(
        toString(report),
        "timestamp=5000000ns, avg=1.5ms,min=1.0ms,max=2.0ms,sum=3.0ms,events=2, [7:avg=1.5ms,min=1.0ms,max=2.0ms,events=2]");
}
