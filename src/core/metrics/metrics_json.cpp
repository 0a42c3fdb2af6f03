// JSON forms of the machine descriptions, usage records and timing reports.

#include "core/metrics/system_usage.h"
#include "core/metrics/timing_reports.h"
#include "core/types/json/json.h"
#include "foundation/assert.h"

#include <cstdlib>

namespace calls::meta {

namespace {

using namespace detail;

// Needs an object with at least one member; the map is emptied first, and of two equal keys the
// first stays.
template <class Map, class KeyOf>
void readUnorderedMap(cereal::JSONInputArchive& ar, const char* name, Map& out, KeyOf keyOf)
{
    bool read = false;
    if (openNode(ar, name) == NodeKind::Container) {
        NodeGuard guard(ar);
        // Array elements have no names, so an array is refused with the empty object.
        if (ar.getNodeName() != nullptr) {
            out.clear();
            while (const char* key = ar.getNodeName()) {
                auto mapped = keyOf(key);
                typename Map::mapped_type value{};
                readValue(&ar, nullptr, value);
                out.emplace(std::move(mapped), std::move(value));
            }
            read = true;
        }
    }
    if (!read) {
        throwMemberFailure("JSON Parsing error - not an unordered map");
    }
}

template <class Map, class KeyText>
void writeUnorderedMap(cereal::JSONOutputArchive& ar, const char* name, const Map& value, KeyText keyText)
{
    ar.setNextName(name);
    ar.startNode();
    for (const auto& [key, item] : value) {
        const std::string text = keyText(key);
        writeValue(ar, text.c_str(), item);
    }
    ar.finishNode();
}

std::string sameText(const std::string& key) { return key; }

void readDuration(cereal::JSONInputArchive& ar, const char* name, std::int64_t& count)
{
    if (openNode(ar, name) == NodeKind::Scalar) {
        throwMemberFailure("JSON Parsing error - not a duration");
    }
    NodeGuard guard(ar);
    count = 0;
    if (ar.getNodeName() != nullptr) {
        ar.setNextName(nullptr); // the first member, whatever its name
        ar.loadValue(count);
    }
}

void writeDuration(cereal::JSONOutputArchive& ar, const char* name, std::int64_t count, std::int64_t perSecond)
{
    ar.setNextName(name);
    ar.startNode();
    writeValue(ar, "duration", count);
    writeValue(ar, "num", std::int64_t{1});
    writeValue(ar, "denum", perSecond);
    ar.finishNode();
}

} // namespace

void JsonMember<std::unordered_map<std::string, metrics::FpsRange>>::read(cereal::JSONInputArchive& ar, const char* name,
                                                                          std::unordered_map<std::string, metrics::FpsRange>& out)
{
    readUnorderedMap(ar, name, out, sameText);
}

void JsonMember<std::unordered_map<std::string, metrics::FpsRange>>::write(
    cereal::JSONOutputArchive& ar, const char* name, const std::unordered_map<std::string, metrics::FpsRange>& value)
{
    writeUnorderedMap(ar, name, value, sameText);
}

void JsonMember<std::unordered_map<std::string, metrics::VideoFormats>>::read(
    cereal::JSONInputArchive& ar, const char* name, std::unordered_map<std::string, metrics::VideoFormats>& out)
{
    readUnorderedMap(ar, name, out, sameText);
}

void JsonMember<std::unordered_map<std::string, metrics::VideoFormats>>::write(
    cereal::JSONOutputArchive& ar, const char* name, const std::unordered_map<std::string, metrics::VideoFormats>& value)
{
    writeUnorderedMap(ar, name, value, sameText);
}

void JsonMember<std::unordered_map<std::string, metrics::VideoResolutions>>::read(
    cereal::JSONInputArchive& ar, const char* name, std::unordered_map<std::string, metrics::VideoResolutions>& out)
{
    readUnorderedMap(ar, name, out, sameText);
}

void JsonMember<std::unordered_map<std::string, metrics::VideoResolutions>>::write(
    cereal::JSONOutputArchive& ar, const char* name, const std::unordered_map<std::string, metrics::VideoResolutions>& value)
{
    writeUnorderedMap(ar, name, value, sameText);
}

void JsonMember<std::chrono::microseconds>::read(cereal::JSONInputArchive& ar, const char* name, std::chrono::microseconds& out)
{
    std::int64_t count = 0;
    readDuration(ar, name, count);
    out = std::chrono::microseconds(count);
}

void JsonMember<std::chrono::microseconds>::write(cereal::JSONOutputArchive& ar, const char* name,
                                                  const std::chrono::microseconds& value)
{
    writeDuration(ar, name, value.count(), 1'000'000);
}

void JsonMember<std::chrono::steady_clock::time_point>::read(cereal::JSONInputArchive& ar, const char* name,
                                                             std::chrono::steady_clock::time_point& out)
{
    std::int64_t count = 0;
    readDuration(ar, name, count);
    out = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(count));
}

void JsonMember<std::chrono::steady_clock::time_point>::write(cereal::JSONOutputArchive& ar, const char* name,
                                                              const std::chrono::steady_clock::time_point& value)
{
    writeDuration(ar, name, std::chrono::duration_cast<std::chrono::nanoseconds>(value.time_since_epoch()).count(),
                  1'000'000'000);
}

void JsonMember<std::unordered_map<metrics::StreamId, metrics::ReportRecord>>::read(
    cereal::JSONInputArchive& ar, const char* name, std::unordered_map<metrics::StreamId, metrics::ReportRecord>& out)
{
    readUnorderedMap(ar, name, out, [](const char* key) {
        CALLS_ASSERT_MSG(
            false, "Deserializing an unordered map with integer keys from JSON is not practical but needs to be compilable");
        return static_cast<metrics::StreamId>(std::strtol(key, nullptr, 10));
    });
}

void JsonMember<std::unordered_map<metrics::StreamId, metrics::ReportRecord>>::write(
    cereal::JSONOutputArchive& ar, const char* name, const std::unordered_map<metrics::StreamId, metrics::ReportRecord>& value)
{
    writeUnorderedMap(ar, name, value, [](metrics::StreamId id) { return std::to_string(id); });
}

} // namespace calls::meta

CALLS_JSON_INSTANTIATE(calls::metrics::CpuInfo)
CALLS_JSON_INSTANTIATE(calls::metrics::GpuInfo)
CALLS_JSON_INSTANTIATE(calls::metrics::RamInfo)
CALLS_JSON_INSTANTIATE(calls::metrics::CpuUsage)
CALLS_JSON_INSTANTIATE(calls::metrics::GpuUsage)
CALLS_JSON_INSTANTIATE(calls::metrics::MemoryUsage)
CALLS_JSON_INSTANTIATE(calls::metrics::FpsRange)
CALLS_JSON_INSTANTIATE(calls::metrics::VideoFormats)
CALLS_JSON_INSTANTIATE(calls::metrics::VideoResolutions)
CALLS_JSON_INSTANTIATE(calls::metrics::VideoInputs)
CALLS_JSON_INSTANTIATE(calls::metrics::ReportRecord)
CALLS_JSON_INSTANTIATE(calls::metrics::AverageReportRecord)
CALLS_JSON_INSTANTIATE(calls::metrics::StreamsReport)
CALLS_JSON_INSTANTIATE(calls::metrics::Report)
