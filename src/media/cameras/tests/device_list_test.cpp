#include "camera/platform_specific/device_list.h"
#include "fake_v4l2_device.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace camera::platform_specific {
namespace {

using test::FakeDeviceSpec;
using test::FakeFormat;
using test::FakeSize;
using test::FakeV4l2;

FakeSize discrete(std::uint32_t w, std::uint32_t h, std::vector<v4l2_fract> intervals)
{
    FakeSize size;
    size.width = w;
    size.height = h;
    size.intervals = std::move(intervals);
    return size;
}

FakeSize continuous(std::uint32_t maxW, std::uint32_t maxH, v4l2_fract shortest, v4l2_fract longest)
{
    FakeSize size;
    size.type = V4L2_FRMSIZE_TYPE_CONTINUOUS;
    size.range = {640, maxW, 1, 480, maxH, 1};
    size.intervalRange = true;
    size.intervalStepwise = {shortest, longest, {1, 1}};
    return size;
}

struct Probed {
    int w;
    int h;
    float fps;
    friend bool operator==(const Probed&, const Probed&) = default;
};

std::vector<Probed> probed(const DeviceInfo& device)
{
    std::vector<Probed> result;
    for (const auto& format : device.availableCaptureFormats)
        result.push_back({format.resolution.width, format.resolution.height, format.fps});
    return result;
}

class DeviceListTest : public ::testing::Test {
protected:
    void TearDown() override { setV4l2Io(nullptr); }

    std::vector<DeviceInfo> enumerate(const MediaEngineSettings& settings = {})
    {
        DeviceListImpl list(settings, {});
        return list.getCurrentDeviceList();
    }

    std::shared_ptr<FakeV4l2> m_fake = FakeV4l2::install();
};

TEST_F(DeviceListTest, LeavesOutNodesThatAreNotCameras)
{
    auto metadata = test::yuyvCamera("Meta");
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE;
    m_fake->addDevice(0, metadata);
    m_fake->addDevice(1, test::yuyvCamera("ipu3 imgu stats"));
    m_fake->addDevice(2, test::yuyvCamera("USB Camera", "usb-3"));
    m_fake->addDevice(64, test::yuyvCamera("Beyond"));

    const auto devices = enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceName, "USB Camera");
    EXPECT_EQ(devices[0].nameForGui, "USB Camera");
    EXPECT_EQ(devices[0].uniqueId, "USB Camera usb-3");
    EXPECT_EQ(devices[0].platformDetails.devicePath, "/dev/video2");
    EXPECT_EQ(probed(devices[0]), (std::vector<Probed>{{640, 480, 30}}));
    EXPECT_EQ(devices[0].availableCaptureFormats[0].captureFormat, CaptureFormat::YUYV422);
    EXPECT_EQ(devices[0].availableCaptureFormats[0].colorPrimaries, ColorPrimaries::BT709);
    EXPECT_EQ(devices[0].availableCaptureFormats[0].platformDetails.fourccText, "YUYV");
}

// Every discrete size has its own interval list counted from 0; a later size with a single
// interval must keep its format.
TEST_F(DeviceListTest, EveryDiscreteSizeReadsItsOwnFirstInterval)
{
    FakeDeviceSpec spec = test::yuyvCamera("Cam");
    spec.formats[0].sizes = {discrete(640, 480, {{1, 30}, {1, 15}}), discrete(1280, 720, {{1, 10}}),
                             discrete(1920, 1080, {{1001, 30000}})};
    m_fake->addDevice(0, spec);
    const auto devices = enumerate();
    ASSERT_EQ(devices.size(), 1u);
    const auto formats = probed(devices[0]);
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0], (Probed{640, 480, 30}));
    EXPECT_EQ(formats[1], (Probed{1280, 720, 10}));
    EXPECT_NEAR(formats[2].fps, 29.97, 0.001);
}

TEST_F(DeviceListTest, RangesExpandToStandardSizesAndRates)
{
    struct Case {
        std::uint32_t maxW;
        std::uint32_t maxH;
        bool maxFpsOnly;
        std::vector<Probed> expected;
    };
    const std::vector<Case> cases{
        {1920,
         1080,
         false,
         {{640, 480, 15},
          {640, 480, 25},
          {640, 480, 30},
          {800, 600, 15},
          {800, 600, 25},
          {800, 600, 30},
          {1280, 720, 15},
          {1280, 720, 25},
          {1280, 720, 30},
          {1920, 1080, 15},
          {1920, 1080, 25},
          {1920, 1080, 30}}},
        {1920, 1200, true, {{640, 480, 30}, {800, 600, 30}, {1280, 720, 30}, {1920, 1080, 30}}},
        {2000, 1500, true, {{640, 480, 30}, {800, 600, 30}, {1280, 720, 30}, {1920, 1080, 30}, {2000, 1500, 30}}},
    };
    for (const auto& c : cases) {
        FakeDeviceSpec spec = test::yuyvCamera("Cam");
        spec.formats[0].sizes = {continuous(c.maxW, c.maxH, {1, 30}, {1, 5})};
        m_fake->addDevice(0, spec);
        const auto devices = enumerate(MediaEngineSettings{c.maxFpsOnly, false});
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(probed(devices[0]), c.expected) << c.maxW << "x" << c.maxH;
    }
}

TEST_F(DeviceListTest, MultiPlanarNodesAndPixelFormatMapping)
{
    FakeDeviceSpec spec = test::yuyvCamera("Cam");
    spec.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_EXT_PIX_FORMAT;
    spec.quantization = V4L2_QUANTIZATION_FULL_RANGE;
    spec.formats.push_back(FakeFormat{V4L2_PIX_FMT_NV12, "NV12", {discrete(640, 480, {{1, 30}})}});
    m_fake->addDevice(0, spec);
    const auto devices = enumerate();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices[0].availableCaptureFormats.size(), 2u);
    EXPECT_EQ(devices[0].availableCaptureFormats[0].captureFormat, CaptureFormat::YUVF);
    EXPECT_EQ(devices[0].availableCaptureFormats[0].platformDetails.bufferType, 9u);
    EXPECT_EQ(devices[0].availableCaptureFormats[1].captureFormat, CaptureFormat::Invalid);

    EXPECT_EQ(toCaptureFormat(V4L2_PIX_FMT_YUYV, V4L2_QUANTIZATION_DEFAULT), CaptureFormat::YUYV422);
    EXPECT_EQ(toCaptureFormat(V4L2_PIX_FMT_MJPEG, V4L2_QUANTIZATION_DEFAULT), CaptureFormat::MJPG);
    EXPECT_EQ(toCaptureFormat(V4L2_PIX_FMT_YUYV, 7), CaptureFormat::Invalid);
    EXPECT_EQ(toColorPrimaries(V4L2_COLORSPACE_DCI_P3), ColorPrimaries::SMPTEEG4321);
    EXPECT_EQ(toColorPrimaries(0), ColorPrimaries::Unknown);
}

TEST_F(DeviceListTest, CheckUpdateReportsOnlyChanges)
{
    int changes = 0;
    DeviceListImpl list({}, [&] { ++changes; });
    list.checkUpdate();
    EXPECT_EQ(changes, 0);
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    list.checkUpdate();
    list.checkUpdate();
    EXPECT_EQ(changes, 1);
    m_fake->unplug(0);
    list.checkUpdate();
    EXPECT_EQ(changes, 2);
}

// The registry is changed from other threads while the loop dispatches it.
TEST(TimerLoopTest, TimersFireWhileOthersAreAddedAndRemoved)
{
    auto& loop = TimerLoop::instance();
    std::atomic<int> fired{0};
    const int periodic = loop.addTimer(
        5, [&] { ++fired; }, false);
    ASSERT_GE(periodic, 0);
    std::thread runner([&] { loop.run(); });
    std::atomic<bool> oneShotFired{false};
    const int oneShot = loop.addTimer(
        1, [&] { oneShotFired = true; }, true);
    for (int i = 0; i < 200; ++i)
        loop.removeTimer(loop.addTimer(
            50, [] {}, false));
    EXPECT_TRUE(test::waitUntil([&] { return fired >= 3 && oneShotFired; }));
    EXPECT_TRUE(test::waitUntil([&] { return !loop.hasTimer(oneShot); }));
    loop.stop();
    runner.join();
    loop.removeTimer(periodic);
    EXPECT_FALSE(loop.hasTimer(periodic));
}

} // namespace
} // namespace camera::platform_specific
