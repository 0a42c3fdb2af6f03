#include "core/metrics/timing_reports.h"
#include "core/types/json/json.h"

#include "test_support/default_log_capture.h"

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

namespace {

template <class T>
std::string readFailure(const std::string& text)
{
    try {
        calls::util::fromJSON<T>(text);
    } catch (const calls::StructCerealizationError& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(TimingReportsJson, RecordsAndReportsRoundTrip)
{
    const ReportRecord record{1000us, 3000us, 2000.0, 3};
    const auto text = calls::util::toJSON(record);
    EXPECT_EQ(text,
              R"({"min":{"duration":1000,"num":1,"denum":1000000},"max":{"duration":3000,"num":1,"denum":1000000},)"
              R"("avg":2000.0,"eventsProcessed":3})");
    EXPECT_EQ(calls::util::fromJSON<ReportRecord>(text), record);

    const Report report{record, std::chrono::steady_clock::time_point(5'000'000ns)};
    EXPECT_EQ(calls::util::toJSON(report),
              R"({"report":)" + text + R"(,"collectionTime":{"duration":5000000,"num":1,"denum":1000000000}})");
    EXPECT_EQ(calls::util::fromJSON<Report>(calls::util::toJSON(report)), report);

    StreamsReport streams;
    streams.recordsPerStream[7] = record;
    streams.average = AverageReportRecord{1000, 3000, 2000, 6000, 3};
    streams.collectionTime = std::chrono::steady_clock::time_point(1s);
    const auto streamsText = calls::util::toJSON(streams);
    EXPECT_NE(streamsText.find(R"("recordsPerStream":{"7":{"min")"), std::string::npos) << streamsText;
    EXPECT_EQ(calls::util::fromJSON<StreamsReport>(streamsText), streams);
}

TEST(TimingReportsJson, ReadingRules)
{
    // Only the first member of a duration counts; none is zero; other members come in any order.
    const auto record =
        calls::util::fromJSON<ReportRecord>(R"({"eventsProcessed":1,"avg":2,"max":{"count":9,"num":5},"min":{},"other":true})");
    EXPECT_EQ(record, (ReportRecord{0us, 9us, 2.0, 1}));
    EXPECT_EQ(readFailure<ReportRecord>(R"({"min":{},"max":{},"avg":1})"),
              "JSON Parsing failed - provided NVP (eventsProcessed) not found");
    EXPECT_NE(readFailure<ReportRecord>(R"({"min":{},"max":{},"avg":1,"eventsProcessed":1.5})"), "no failure");

    const std::string average = R"("average":{"min":0,"max":0,"avg":0,"sum":0,"eventsProcessed":0},"collectionTime":{})";
    const std::string one = R"({"min":{},"max":{},"avg":1,"eventsProcessed":1})";
    const std::string two = R"({"min":{},"max":{},"avg":2,"eventsProcessed":2})";
    DefaultLogCapture log;
    const auto streams = calls::util::fromJSON<StreamsReport>(R"({"recordsPerStream":{"12":)" + one + R"(,"x":)" + one +
                                                              R"(,"12":)" + two + "}," + average + "}");
    ASSERT_EQ(streams.recordsPerStream.size(), 2U);
    EXPECT_EQ(streams.recordsPerStream.at(12).avg, 1.0) << "the first of two equal ids stays";
    EXPECT_EQ(streams.recordsPerStream.at(0).avg, 1.0) << "a name that is no number is stream 0";
    EXPECT_EQ(log.count("Deserializing an unordered map with integer keys from JSON is not practical"), 3U) << log.text();
    for (const auto& refused : {std::string(R"({"recordsPerStream":{},)"), std::string(R"({"recordsPerStream":[],)")}) {
        EXPECT_EQ(readFailure<StreamsReport>(refused + average + "}"), "JSON Parsing error - not an unordered map");
    }
}
