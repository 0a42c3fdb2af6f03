#include "core/metrics/timing_reports.h"

#include <fmt/format.h>

#include <algorithm>

namespace calls::metrics {

namespace {

class Accumulator {
public:
    void add(std::chrono::microseconds duration)
    {
        if (m_count == 0 || duration < m_min) {
            m_min = duration;
        }
        if (m_count == 0 || duration > m_max) {
            m_max = duration;
        }
        m_sum += duration.count();
        ++m_count;
    }
    ReportRecord record() const
    {
        if (m_count == 0) {
            return {};
        }
        return ReportRecord{m_min, m_max, double(m_sum) / double(m_count), m_count};
    }

private:
    std::uint64_t m_count = 0;
    std::int64_t m_sum = 0;
    std::chrono::microseconds m_min{0};
    std::chrono::microseconds m_max{0};
};

std::chrono::microseconds between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from);
}

void appendRecord(std::string& text, const ReportRecord& record)
{
    fmt::format_to(std::back_inserter(text), "avg={:.1F}ms,min={:.1F}ms,max={:.1F}ms,events={}", record.avg / 1000,
                   double(record.min.count()) / 1000, double(record.max.count()) / 1000, record.eventsProcessed);
}

} // namespace

ReportRecord makePairedReportRecord(const EventSeries& first, const EventSeries& second)
{
    Accumulator accumulator;
    if (first.empty() || second.empty()) {
        return {};
    }
    for (const auto& [key, event] : first) {
        const auto match = second.find(key);
        if (match != second.end()) {
            accumulator.add(between(event.time, match->second.time));
        }
    }
    return accumulator.record();
}

ReportRecord makeIntervalReportRecord(const EventSeries& series)
{
    Accumulator accumulator;
    std::chrono::steady_clock::time_point previous{};
    for (const auto& [key, event] : series) {
        if (previous.time_since_epoch().count() != 0) {
            accumulator.add(between(previous, event.time));
        }
        previous = event.time;
    }
    return accumulator.record();
}

StreamsReport makeStreamsReport(std::unordered_map<StreamId, ReportRecord>&& records)
{
    std::size_t streams = 0;
    std::uint64_t events = 0;
    double weighted = 0;
    double mins = 0;
    double maxes = 0;
    for (const auto& [id, record] : records) {
        if (record.eventsProcessed == 0) {
            continue;
        }
        ++streams;
        events += record.eventsProcessed;
        weighted += record.avg * double(record.eventsProcessed);
        mins += double(record.min.count());
        maxes += double(record.max.count());
    }
    if (streams == 0) {
        return {};
    }
    StreamsReport report;
    report.recordsPerStream = std::move(records);
    records.clear();
    report.average =
        AverageReportRecord{mins / double(streams), maxes / double(streams), weighted / double(events), weighted, events};
    report.collectionTime = std::chrono::steady_clock::now();
    return report;
}

std::string toString(const ReportRecord& record)
{
    std::string text;
    appendRecord(text, record);
    return text;
}

std::string toString(const AverageReportRecord& record)
{
    return fmt::format("avg={:.1F}ms,min={:.1F}ms,max={:.1F}ms,sum={:.1F}ms,events={}", record.avg / 1000, record.min / 1000,
                       record.max / 1000, record.sum / 1000, record.eventsProcessed);
}

std::string toString(const StreamsReport& report)
{
    if (report.recordsPerStream.empty() && report.average.eventsProcessed == 0) {
        return {};
    }
    std::string text = fmt::format("timestamp={}ns, ", report.collectionTime.time_since_epoch().count());
    text += toString(report.average);
    text += ", [";
    bool first = true;
    for (const auto& [id, record] : report.recordsPerStream) {
        if (!first) {
            text += "; ";
        }
        first = false;
        fmt::format_to(std::back_inserter(text), "{}:", id);
        appendRecord(text, record);
    }
    text += "]";
    return text;
}

} // namespace calls::metrics
