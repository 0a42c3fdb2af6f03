#include "core/metrics/system_usage.h"

#include <cctype>
#include <charconv>
#include <fstream>

namespace calls::metrics {

namespace {

// The value part of "key...: value": where it starts, or npos when the line does not match.
std::size_t valueStart(std::string_view line, std::string_view key, std::size_t from)
{
    if (line.size() < key.size() || !line.starts_with(key) || line.size() <= from) {
        return std::string_view::npos;
    }
    auto at = line.find(':', from);
    if (at == std::string_view::npos) {
        return at;
    }
    ++at;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    return at < line.size() ? at : std::string_view::npos;
}

// A kB figure after the key; nothing when there is no digit; 0 when it does not fit.
std::optional<std::uint64_t> parseKilobytes(std::string_view line, std::string_view key)
{
    const auto at = valueStart(line, key, key.size());
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    if (error == std::errc::invalid_argument) {
        return std::nullopt;
    }
    return error == std::errc::result_out_of_range ? 0 : value;
}

} // namespace

bool parseTextField(std::string_view line, std::string_view key, std::size_t from, std::string& value)
{
    const auto at = valueStart(line, key, from);
    if (at == std::string_view::npos) {
        return false;
    }
    value.assign(line.substr(at));
    return true;
}

bool parseIntField(std::string_view line, std::string_view key, std::size_t from, std::int32_t& value)
{
    const auto at = valueStart(line, key, from);
    if (at == std::string_view::npos) {
        return false;
    }
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), parsed);
    if (error == std::errc::invalid_argument) {
        return false;
    }
    if (error == std::errc()) {
        value = parsed;
    }
    return true;
}

SystemReader::SystemReader(std::filesystem::path root)
    : m_root(std::move(root))
{
    m_lastClock = ::times(&m_lastTimes);
}

template <class OnLine>
void SystemReader::readLines(const char* relativePath, OnLine onLine)
{
    std::ifstream file(m_root / relativePath);
    m_line.clear();
    while (file && std::getline(file, m_line)) {
        if (!onLine(std::string_view(m_line))) {
            break;
        }
    }
}

CpuInfo readCpuInfo(SystemReader& reader)
{
    CpuInfo info;
    const SpinGuard lock(reader.m_lock);
    reader.readLines("proc/cpuinfo", [&](std::string_view line) {
        if (!parseTextField(line, "vendor_id", 9, info.vendor) && !parseTextField(line, "model name", 10, info.name)) {
            std::int32_t number = 0; // a count beyond 32 bits stores 0
            if (parseIntField(line, "siblings", 8, number)) {
                info.logicalCores = number;
            } else if (parseIntField(line, "cpu cores", 9, number)) {
                info.physicalCores = number;
            } else {
                return true;
            }
        }
        return info.name.empty() || info.vendor.empty() || info.logicalCores <= 0 || info.physicalCores <= 0;
    });
    return info;
}

RamInfo readRamInfo(SystemReader& reader)
{
    RamInfo info;
    const SpinGuard lock(reader.m_lock);
    reader.readLines("proc/meminfo", [&](std::string_view line) {
        if (line.size() <= 8) {
            return true;
        }
        const auto kilobytes = parseKilobytes(line, "MemTotal");
        if (!kilobytes) {
            return true;
        }
        info.ramMB = static_cast<std::int32_t>(*kilobytes >> 10);
        return false;
    });
    return info;
}

GpuInfo readGpuInfo(SystemReader&) { return {}; }
std::vector<GpuInfo> readGpuInfos(SystemReader&) { return {}; }
VideoInputs readVideoInputs(SystemReader&) { return {}; }
std::optional<GpuUsage> readGpuUsage(SystemReader&) { return std::nullopt; }

std::uint32_t readProcessMemoryMb(SystemReader& reader)
{
    constexpr std::string_view kKeys[] = {"VmRSS", "VmData", "VmStk", "VmSwap"};
    bool found[4] = {};
    int foundCount = 0;
    std::uint64_t total = 0;
    const SpinGuard lock(reader.m_lock);
    reader.readLines("proc/self/status", [&](std::string_view line) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (found[i]) {
                continue;
            }
            if (const auto kilobytes = parseKilobytes(line, kKeys[i])) {
                total += *kilobytes;
                found[i] = true;
                ++foundCount;
                break;
            }
        }
        return foundCount < 4;
    });
    return static_cast<std::uint32_t>(total >> 10);
}

void SystemReader::readCpuFrequencies()
{
    m_frequencies.clear();
    std::string value;
    readLines("proc/cpuinfo", [&](std::string_view line) {
        if (!parseTextField(line, "cpu MHz", 7, value)) {
            return true;
        }
        float frequency = 0.0F;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frequency);
        if (error == std::errc::invalid_argument) {
            return true;
        }
        m_frequencies.push_back(error == std::errc::result_out_of_range ? 0.0F : frequency);
        return true;
    });
}

std::optional<CpuUsage> sampleCpuUsage(SystemReader& reader, clock_t now, const tms& times)
{
    const SpinGuard lock(reader.m_lock);
    reader.readCpuFrequencies();
    const auto count = reader.m_frequencies.size();
    float sum = 0.0F;
    for (const float frequency : reader.m_frequencies) {
        sum += frequency;
    }
    const clock_t elapsed = now - reader.m_lastClock;
    double share = 0.0;
    if (elapsed >= 1) {
        const auto used =
            double((times.tms_utime + times.tms_stime) - (reader.m_lastTimes.tms_utime + reader.m_lastTimes.tms_stime));
        share = used / double(elapsed);
    }
    if (count > 0) {
        share /= double(count);
    }
    reader.m_lastTimes = times;
    reader.m_lastClock = now;
    CpuUsage usage;
    usage.selfUsage = static_cast<float>(100.0 * share);
    usage.selfUsageNative = static_cast<std::int32_t>(double(count) * 100.0 * share);
    usage.cpuScore = static_cast<std::int32_t>(double(sum) * share);
    return usage;
}

std::optional<CpuUsage> readCpuUsage(SystemReader& reader)
{
    tms times{};
    const clock_t now = ::times(&times);
    return sampleCpuUsage(reader, now, times);
}

std::optional<UsageSnapshot> readUsageSnapshot(SystemReader& reader)
{
    const auto cpu = readCpuUsage(reader);
    if (!cpu) {
        return std::nullopt;
    }
    UsageSnapshot snapshot;
    snapshot.cpu = *cpu;
    snapshot.gpu = readGpuUsage(reader);
    snapshot.memory.selfUsageMb = static_cast<std::int32_t>(readProcessMemoryMb(reader));
    return snapshot;
}

} // namespace calls::metrics
