#pragma once

// Timing statistics of media streams: per series of stream events the minimum, maximum and average
// of the measured durations, gathered over streams into one report with its collection time, and
// the one-line texts the session engine logs.

#include "core/metrics/metrics_manager.h"
#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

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

// One series' record with the time it was collected.
struct Report {
    ReportRecord report;
    std::chrono::steady_clock::time_point collectionTime;
    bool operator==(const Report&) const = default;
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

BOOST_HANA_ADAPT_STRUCT(calls::metrics::ReportRecord, min, max, avg, eventsProcessed);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::AverageReportRecord, min, max, avg, sum, eventsProcessed);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::StreamsReport, recordsPerStream, average, collectionTime);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::Report, report, collectionTime);

namespace calls::meta {

// A duration as {"duration": count, "num": 1, "denum": units per second}; of it only the first
// member is read back, and an object without members reads as zero.
template <>
struct JsonMember<std::chrono::microseconds> {
    static void read(cereal::JSONInputArchive& ar, const char* name, std::chrono::microseconds& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const std::chrono::microseconds& value);
};
template <>
struct JsonMember<std::chrono::steady_clock::time_point> {
    static void read(cereal::JSONInputArchive& ar, const char* name, std::chrono::steady_clock::time_point& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const std::chrono::steady_clock::time_point& value);
};
// Stream ids as decimal member names; a name that is no number reads as stream 0.
template <>
struct JsonMember<std::unordered_map<metrics::StreamId, metrics::ReportRecord>> {
    static void read(cereal::JSONInputArchive& ar, const char* name,
                     std::unordered_map<metrics::StreamId, metrics::ReportRecord>& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name,
                      const std::unordered_map<metrics::StreamId, metrics::ReportRecord>& value);
};

} // namespace calls::meta

CALLS_JSON_EXTERN(calls::metrics::ReportRecord)
CALLS_JSON_EXTERN(calls::metrics::AverageReportRecord)
CALLS_JSON_EXTERN(calls::metrics::StreamsReport)
CALLS_JSON_EXTERN(calls::metrics::Report)
