#pragma once

// What the machine is and how much of it the calls engine uses, read on Linux from /proc and
// times(): processor, memory and graphics descriptions, and usage snapshots of the engine's own
// processor time and memory.

#include "core/metrics/spin_lock.h"
#include "core/types/json/json_fwd.h"

#include <boost/hana/adapt_struct.hpp>

#include <sys/times.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace calls::metrics {

struct CpuInfo {
    std::string name;
    std::string vendor;
    std::int32_t physicalCores = 0;
    std::int32_t logicalCores = 0;
    bool operator==(const CpuInfo&) const = default;
};

struct GpuInfo {
    std::string name;
    std::string vendor;
    std::string driver;
    std::int32_t vramMB = 0;
    std::string displayConfig;
    bool operator==(const GpuInfo&) const = default;
};

struct RamInfo {
    std::string vendor;
    std::int32_t ramMB = 0;
    bool operator==(const RamInfo&) const = default;
};

struct CpuUsage {
    float selfUsage = 0;              // percent of the whole machine
    std::int32_t selfUsageNative = 0; // percent of one logical processor
    std::int8_t systemUsage = 0;
    std::int16_t threadCount = 0;
    std::int32_t cpuScore = 0; // MHz kept busy
    std::int32_t handles = 0;
    bool operator==(const CpuUsage&) const = default;
};

struct GpuUsage {
    float usage = 0;
    float usageNative = 0;
    std::int32_t ramMB = 0;
    bool operator==(const GpuUsage&) const = default;
};

struct MemoryUsage {
    std::int32_t selfUsageMb = 0;
    bool operator==(const MemoryUsage&) const = default;
};

struct FpsRange {
    double minFps = 0;
    double maxFps = 0;
    bool operator==(const FpsRange&) const = default;
};
struct VideoFormats {
    std::unordered_map<std::string, FpsRange> formats;
    bool operator==(const VideoFormats&) const = default;
};
struct VideoResolutions {
    std::unordered_map<std::string, VideoFormats> resolutions;
    bool operator==(const VideoResolutions&) const = default;
};
struct VideoInputs {
    std::unordered_map<std::string, VideoResolutions> videoInputs;
    bool operator==(const VideoInputs&) const = default;
};

struct UsageSnapshot {
    CpuUsage cpu;
    std::optional<GpuUsage> gpu; // no source on Linux
    MemoryUsage memory;
};

// Line parsers of the /proc files: the key at the line's start, a colon at or after `from`, blanks,
// then the value.
bool parseTextField(std::string_view line, std::string_view key, std::size_t from, std::string& value);
// A number beyond 32 bits matches and leaves `value` as it was.
bool parseIntField(std::string_view line, std::string_view key, std::size_t from, std::int32_t& value);

class SystemReader {
public:
    // `root` stands for "/" (tests give another folder holding proc/...).
    explicit SystemReader(std::filesystem::path root = "/");

    SystemReader(const SystemReader&) = delete;
    SystemReader& operator=(const SystemReader&) = delete;

private:
    friend CpuInfo readCpuInfo(SystemReader& reader);
    friend RamInfo readRamInfo(SystemReader& reader);
    friend std::uint32_t readProcessMemoryMb(SystemReader& reader);
    friend std::optional<CpuUsage> readCpuUsage(SystemReader& reader);
    friend std::optional<CpuUsage> sampleCpuUsage(SystemReader& reader, clock_t now, const tms& times);

    // Calls `onLine` with each line of the file until it returns false; under the caller's lock.
    template <class OnLine>
    void readLines(const char* relativePath, OnLine onLine);
    void readCpuFrequencies();

    std::filesystem::path m_root;
    SpinLock m_lock;
    std::string m_line;
    std::vector<float> m_frequencies;
    tms m_lastTimes{};
    clock_t m_lastClock = 0;
};

CpuInfo readCpuInfo(SystemReader& reader);
RamInfo readRamInfo(SystemReader& reader);
GpuInfo readGpuInfo(SystemReader& reader);
std::vector<GpuInfo> readGpuInfos(SystemReader& reader);
VideoInputs readVideoInputs(SystemReader& reader);
std::optional<CpuUsage> readCpuUsage(SystemReader& reader);
// One processor sample at `now` with the process times `times` (readCpuUsage with times() values).
std::optional<CpuUsage> sampleCpuUsage(SystemReader& reader, clock_t now, const tms& times);
std::optional<GpuUsage> readGpuUsage(SystemReader& reader);
std::uint32_t readProcessMemoryMb(SystemReader& reader);
std::optional<UsageSnapshot> readUsageSnapshot(SystemReader& reader);

} // namespace calls::metrics

BOOST_HANA_ADAPT_STRUCT(calls::metrics::CpuInfo, name, vendor, physicalCores, logicalCores);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::GpuInfo, name, vendor, driver, vramMB, displayConfig);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::RamInfo, vendor, ramMB);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::CpuUsage, selfUsage, selfUsageNative, systemUsage, threadCount, cpuScore, handles);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::GpuUsage, usage, usageNative, ramMB);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::MemoryUsage, selfUsageMb);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::FpsRange, minFps, maxFps);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::VideoFormats, formats);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::VideoResolutions, resolutions);
BOOST_HANA_ADAPT_STRUCT(calls::metrics::VideoInputs, videoInputs);

namespace calls::meta {

// The maps of the video inputs: one member per entry in the map's order; reading needs an object
// with at least one member ("JSON Parsing error - not an unordered map" otherwise), and of two equal
// names the first stays.
template <>
struct JsonMember<std::unordered_map<std::string, metrics::FpsRange>> {
    static void read(cereal::JSONInputArchive& ar, const char* name, std::unordered_map<std::string, metrics::FpsRange>& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name,
                      const std::unordered_map<std::string, metrics::FpsRange>& value);
};
template <>
struct JsonMember<std::unordered_map<std::string, metrics::VideoFormats>> {
    static void read(cereal::JSONInputArchive& ar, const char* name, std::unordered_map<std::string, metrics::VideoFormats>& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name,
                      const std::unordered_map<std::string, metrics::VideoFormats>& value);
};
template <>
struct JsonMember<std::unordered_map<std::string, metrics::VideoResolutions>> {
    static void read(cereal::JSONInputArchive& ar, const char* name,
                     std::unordered_map<std::string, metrics::VideoResolutions>& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name,
                      const std::unordered_map<std::string, metrics::VideoResolutions>& value);
};

} // namespace calls::meta

CALLS_JSON_EXTERN(calls::metrics::CpuInfo)
CALLS_JSON_EXTERN(calls::metrics::GpuInfo)
CALLS_JSON_EXTERN(calls::metrics::RamInfo)
CALLS_JSON_EXTERN(calls::metrics::CpuUsage)
CALLS_JSON_EXTERN(calls::metrics::GpuUsage)
CALLS_JSON_EXTERN(calls::metrics::MemoryUsage)
CALLS_JSON_EXTERN(calls::metrics::FpsRange)
CALLS_JSON_EXTERN(calls::metrics::VideoFormats)
CALLS_JSON_EXTERN(calls::metrics::VideoResolutions)
CALLS_JSON_EXTERN(calls::metrics::VideoInputs)
