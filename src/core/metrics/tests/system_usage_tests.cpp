#include "core/metrics/system_usage.h"
#include "core/types/json/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace calls::metrics;
namespace fs = std::filesystem;

namespace {

class FakeProc : public testing::Test {
protected:
    FakeProc() { fs::create_directories(m_root / "proc" / "self"); }
    ~FakeProc() override { fs::remove_all(m_root); }

    void write(const std::string& path, const std::string& text) { std::ofstream(m_root / path) << text; }

    fs::path m_root = fs::temp_directory_path() / ("fake-proc-" + std::to_string(::getpid()));
};

std::string cpuBlock(int processor)
{
    return "processor\t: " + std::to_string(processor) +
        "\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 2.00GHz \ncpu MHz\t\t: 2000.000\nsiblings\t: 16\n"
        "cpu cores\t: 8\n\n";
}

} // namespace

TEST(ProcLineParsers, KeyColonBlanksValue)
{
    std::string text;
    EXPECT_TRUE(parseTextField("model name\t: X  ", "model name", 10, text));
    EXPECT_EQ(text, "X  ");
    EXPECT_FALSE(parseTextField("model name\t:   ", "model name", 10, text));
    EXPECT_FALSE(parseTextField("model", "model name", 10, text));
    std::int32_t number = 7;
    EXPECT_TRUE(parseIntField("siblingsXY: -12 rest", "siblings", 8, number));
    EXPECT_EQ(number, -12);
    EXPECT_FALSE(parseIntField("siblings: -", "siblings", 8, number));
    EXPECT_TRUE(parseIntField("siblings: 99999999999", "siblings", 8, number));
    EXPECT_EQ(number, -12);
}

TEST_F(FakeProc, CpuAndMemoryDescriptions)
{
    std::string cpuinfo;
    for (int i = 0; i < 3; ++i) {
        cpuinfo += cpuBlock(i);
    }
    write("proc/cpuinfo", cpuinfo);
    write("proc/meminfo", "MemFree:  1 kB\nMemTotal:       2047 kB\nMemTotal: 4096 kB\n");
    SystemReader reader(m_root);
    EXPECT_EQ(readCpuInfo(reader), (CpuInfo{"Test CPU @ 2.00GHz ", "GenuineIntel", 8, 16}));
    EXPECT_EQ(readRamInfo(reader).ramMB, 1);
    write("proc/meminfo", "MemTotal: none\nMemTotal: 2048 kB\n");
    EXPECT_EQ(readRamInfo(reader).ramMB, 2);
    EXPECT_EQ(calls::util::toJSON(readCpuInfo(reader), false),
              R"({"name":"Test CPU @ 2.00GHz ","vendor":"GenuineIntel","physicalCores":8,"logicalCores":16})");
}

TEST_F(FakeProc, ProcessMemoryIsTheSumOfFourFigures)
{
    write("proc/self/status", "Name: x\nVmRSS:\t2048 kB\nVmData: none\nVmDataX:  1024 kB\n");
    SystemReader reader(m_root);
    EXPECT_EQ(readProcessMemoryMb(reader), 3U);
    write("proc/self/status", "VmRSS: 500 kB\nVmData: 500 kB\nVmStk: 20 kB\nVmSwap: 3 kB\n");
    EXPECT_EQ(readProcessMemoryMb(reader), 0U);
}

TEST_F(FakeProc, ProcessorShareOverTheClockTicks)
{
    std::string cpuinfo;
    for (int i = 0; i < 8; ++i) {
        cpuinfo += cpuBlock(i);
    }
    write("proc/cpuinfo", cpuinfo + "cpu MHz : fast\n");
    SystemReader reader(m_root);
    tms times{};
    sampleCpuUsage(reader, 1000, times);
    times.tms_utime = 3;
    times.tms_stime = 1;
    const auto usage = sampleCpuUsage(reader, 1010, times);
    ASSERT_TRUE(usage);
    EXPECT_FLOAT_EQ(usage->selfUsage, 5.0F);
    EXPECT_EQ(usage->selfUsageNative, 40);
    EXPECT_EQ(usage->cpuScore, 800);
    // Within the same tick: nothing measured, and the sample is the new baseline.
    times.tms_utime = 50;
    const auto same = sampleCpuUsage(reader, 1010, times);
    EXPECT_EQ(same->selfUsageNative, 0);
    EXPECT_EQ(sampleCpuUsage(reader, 1020, times)->selfUsageNative, 0);
}

TEST(SystemReader, TheRealProcessReadsItself)
{
    SystemReader reader;
    const auto snapshot = readUsageSnapshot(reader);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->gpu);
    EXPECT_GT(snapshot->memory.selfUsageMb, 0);
    EXPECT_GT(readRamInfo(reader).ramMB, 0);
}

namespace {

// The text of the failure of reading `text` as a T.
template <class T>
std::string readFailure(const std::string& text, T& into)
{
    try {
        into = calls::util::fromJSON<T>(text);
    } catch (const calls::StructCerealizationError& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(MachineRecordsJson, DescriptionsAndUsageRoundTrip)
{
    const CpuInfo cpu{"Quote \" back \\ tab \t bell \x07", "vendor", 4, 8};
    EXPECT_EQ(calls::util::fromJSON<CpuInfo>(calls::util::toJSON(cpu)), cpu);
    EXPECT_EQ(calls::util::fromJSON<CpuInfo>(R"({"extra":1,"logicalCores":8,"physicalCores":4,"vendor":"v","name":"n"})"),
              (CpuInfo{"n", "v", 4, 8}));

    const GpuInfo gpu{"gpu", "vendor", "driver 1.2", 2048, "1920x1080@60"};
    EXPECT_EQ(calls::util::fromJSON<GpuInfo>(calls::util::toJSON(gpu)), gpu);

    GpuUsage usage{12.5f, 0.1f, 64};
    EXPECT_EQ(calls::util::toJSON(usage), R"({"usage":12.5,"usageNative":0.10000000149011612,"ramMB":64})");
    EXPECT_EQ(calls::util::fromJSON<GpuUsage>(calls::util::toJSON(usage)), usage);
    EXPECT_EQ(calls::util::fromJSON<GpuUsage>(R"({"usage":5,"usageNative":1,"ramMB":1})").usage, 5.f);

    const CpuUsage cpuUsage{1.5f, 150, -5, 0, 2000, 7};
    EXPECT_EQ(calls::util::toJSON(cpuUsage),
              R"({"selfUsage":1.5,"selfUsageNative":150,"systemUsage":-5,"threadCount":0,"cpuScore":2000,"handles":7})");
    EXPECT_EQ(calls::util::fromJSON<CpuUsage>(calls::util::toJSON(cpuUsage)), cpuUsage);
    // 8-bit and 16-bit members keep the low bits of what they read.
    const auto narrowed = calls::util::fromJSON<CpuUsage>(
        R"({"selfUsage":0,"selfUsageNative":0,"systemUsage":300,"threadCount":70000,"cpuScore":0,"handles":0})");
    EXPECT_EQ(narrowed.systemUsage, 44);
    EXPECT_EQ(narrowed.threadCount, 4464);
}

TEST(MachineRecordsJson, ReadingStopsAtTheFirstFailingMember)
{
    CpuInfo cpu{"old", "old", 1, 1};
    EXPECT_EQ(readFailure<CpuInfo>(R"({"name":"n","vendor":"v","physicalCores":4})", cpu),
              "JSON Parsing failed - provided NVP (logicalCores) not found");
    MemoryUsage memory{3};
    EXPECT_NE(readFailure<MemoryUsage>(R"({"selfUsageMb":"12"})", memory), "no failure");
    EXPECT_NE(readFailure<MemoryUsage>(R"({"selfUsageMb":1.5})", memory), "no failure");
}

TEST(MachineRecordsJson, VideoInputsAsNestedObjects)
{
    VideoInputs inputs;
    inputs.videoInputs["cam"].resolutions["1280x720"].formats["MJPG"] = FpsRange{5.0, 30.0};
    const auto text = calls::util::toJSON(inputs);
    EXPECT_EQ(text, R"({"videoInputs":{"cam":{"resolutions":{"1280x720":{"formats":{"MJPG":{"minFps":5.0,"maxFps":30.0}}}}}}})");
    EXPECT_EQ(calls::util::fromJSON<VideoInputs>(text), inputs);
    EXPECT_EQ(calls::util::toJSON(VideoInputs{}), R"({"videoInputs":{}})");

    const auto twice =
        calls::util::fromJSON<VideoFormats>(R"({"formats":{"YUYV":{"minFps":1,"maxFps":2},"YUYV":{"minFps":3,"maxFps":4}}})");
    EXPECT_EQ(twice.formats.at("YUYV"), (FpsRange{1, 2}));

    for (const auto* refused :
         {R"({"formats":{}})", R"({"formats":[]})", R"({"formats":[{"minFps":1,"maxFps":2}]})", R"({"formats":7})"}) {
        VideoFormats formats;
        EXPECT_EQ(readFailure<VideoFormats>(refused, formats), "JSON Parsing error - not an unordered map") << refused;
    }
}
