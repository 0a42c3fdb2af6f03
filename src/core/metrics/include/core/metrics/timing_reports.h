#pragma once

// Timing statistics of media streams: per series of stream events the minimum, maximum and average
// of the measured durations, gathered over streams into one report with its collection time, and
// the one-line texts the session engine logs.

#include "core/metrics/metrics_manager.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace calls::metrics {

struct StreamEvent {
    std::chrono::steady_clock::time_point time;
};

// Events of one stream and kind by their key (a frame key, for example), in ascending key order.
using EventSeries = std::map<std::uint64_t, StreamEvent>;

struct ReportRecord {
    std::chrono::microseconds min{0};
    std::chrono::microseconds max{0};
    double avg = 0; // microseconds
    std::uint64_t eventsProcessed = 0;
    bool operator==(const ReportRecord&) const = default;
};

struct AverageReportRecord {
    double min = 0; // microseconds
    double max = 0;
    double avg = 0;
    double sum = 0;
    std::uint64_t eventsProcessed = 0;
    bool operator==(const AverageReportRecord&) const = default;
};

struct StreamsReport {
    std::unordered_map<StreamId, ReportRecord> recordsPerStream;
    AverageReportRecord average;
    std::chrono::steady_clock::time_point collectionTime;
    bool operator==(const StreamsReport&) const = default;
};

// From each event of `first` to the event of the same key in `second`.
ReportRecord makePairedReportRecord(const EventSeries& first, const EventSeries& second);
// Between successive events.
ReportRecord makeIntervalReportRecord(const EventSeries& series);
// Takes the records only when some stream measured something; otherwise the zero report.
StreamsReport makeStreamsReport(std::unordered_map<StreamId, ReportRecord>&& records);

std::string toString(const ReportRecord& record);
std::string toString(const AverageReportRecord& record);
// Empty for a report without streams and measurements.
std::string toString(const StreamsReport& report);

} // namespace calls::metrics
