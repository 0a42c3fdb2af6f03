#include "camera/platform_specific/device_list.h"
#include "camera/stream_capturer.h"
#include "circles/native/copy_videodev2.h"
#include "fake_v4l2_device.h"
#include "wait_until.h"

#include <circles/main_mem/main_memory_pool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace camera {
namespace {

using circles::native::MappedPlane;

v4l2_format yuyvFormat(std::uint32_t w, std::uint32_t h, std::uint32_t bytesPerLine)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = w;
    format.fmt.pix.height = h;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.bytesperline = bytesPerLine;
    format.fmt.pix.quantization = V4L2_QUANTIZATION_FULL_RANGE;
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    return format;
}

v4l2_buffer mmapBuffer(std::uint32_t bytesUsed)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.bytesused = bytesUsed;
    buffer.timestamp = {2, 5};
    return buffer;
}

class CopyTest : public ::testing::Test {
protected:
    std::shared_ptr<circles::MainMemoryPool> m_pool = circles::getDefaultMainMemoryPool();
};

TEST_F(CopyTest, StrideComesFromBytesUsedWhenTheDriverGivesNone)
{
    std::vector<std::uint8_t> frame(640 * 480 * 2, 0x5a);
    const std::vector<MappedPlane> planes{{frame.data(), frame.size()}};
    const auto result = circles::native::allocateAndCopy(*m_pool, mmapBuffer(614400), yuyvFormat(640, 480, 0), &planes, {});
    ASSERT_TRUE(result);
    const auto& image = result.value();
    const auto& container = std::get<circles::main_mem::YUYVContainer>(image.container);
    EXPECT_EQ(container.plane.width, 640);
    EXPECT_EQ(container.plane.height, 480);
    EXPECT_NE(static_cast<void*>(container.plane.data), static_cast<void*>(frame.data()));
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(container.plane.data)[1280 * 479 + 1279], 0x5a);
    EXPECT_EQ(image.meta.timestampNs, 2000005000);
    EXPECT_EQ(image.meta.colorRange, circles::ImageColorRange::Full);
    EXPECT_EQ(image.meta.colorStandard, circles::ImageColorStandard::BT601);
}

// The driver's figures are outside input: a frame bigger than what was used or mapped is dropped.
TEST_F(CopyTest, RefusesFramesBeyondWhatIsUsedOrMapped)
{
    std::vector<std::uint8_t> frame(640 * 480 * 2);
    struct Case {
        const char* name;
        std::uint32_t bytesUsed;
        std::size_t mapped;
        std::uint32_t bytesPerLine;
        std::int32_t expected;
    };
    const std::vector<Case> cases{
        {"short bytesused", 614399, frame.size(), 1280, -2},
        {"short mapping", 614400, frame.size() - 64, 1280, -2},
        {"stride past the mapping", 614400, frame.size(), 4096, -2},
        {"complete", 614400, frame.size(), 1280, 0},
    };
    for (const auto& c : cases) {
        const std::vector<MappedPlane> planes{{frame.data(), c.mapped}};
        const auto result =
            circles::native::allocateAndCopy(*m_pool, mmapBuffer(c.bytesUsed), yuyvFormat(640, 480, c.bytesPerLine), &planes, {});
        EXPECT_EQ(result ? 0 : result.error(), c.expected) << c.name;
    }
}

TEST_F(CopyTest, UnsupportedInputsGiveMinusOne)
{
    std::vector<std::uint8_t> frame(640 * 480 * 4);
    const std::vector<MappedPlane> planes{{frame.data(), frame.size()}};
    for (const std::uint32_t fourcc : {V4L2_PIX_FMT_ABGR32, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_NV12}) {
        auto format = yuyvFormat(640, 480, 0);
        format.fmt.pix.pixelformat = fourcc;
        const auto result = circles::native::allocateAndCopy(*m_pool, mmapBuffer(614400), format, &planes, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), -1);
    }
    auto dmabuf = mmapBuffer(614400);
    dmabuf.memory = V4L2_MEMORY_DMABUF;
    const auto result = circles::native::allocateAndCopy(*m_pool, dmabuf, yuyvFormat(640, 480, 0), &planes, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), -1);
}

TEST_F(CopyTest, IconValuesKeepTheirLowWordInBgraOrder)
{
    const unsigned long pixels[2] = {0xdeadbeef80112233ul, 0x00000000ff445566ul};
    const auto result = circles::native::allocateFromLongArgb(*m_pool, 2, 1, pixels);
    ASSERT_TRUE(result);
    const auto& container = std::get<circles::main_mem::BGRA8Container>(result.value().container);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(container.plane.data);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xff}));
    EXPECT_EQ(circles::native::allocateFromLongArgb(*m_pool, 0, 16, pixels).error(), -1);
    EXPECT_EQ(circles::native::allocateFromLongArgb(*m_pool, 2, 1, nullptr).error(), -1);
}

class CapturerTest : public ::testing::Test {
protected:
    void TearDown() override { platform_specific::setV4l2Io(nullptr); }

    DeviceInfo probe()
    {
        platform_specific::DeviceListImpl list({}, {});
        auto devices = list.getCurrentDeviceList();
        EXPECT_EQ(devices.size(), 1u);
        return devices.empty() ? DeviceInfo{} : devices[0];
    }

    std::unique_ptr<StreamCapturer> makeCapturer(const DeviceInfo& device)
    {
        StreamCapturerCallback callbacks;
        callbacks.onCpuDataCb = [this](const circles::main_mem::Image& image) {
            if (image.isValid())
                ++m_frames;
        };
        callbacks.onStreamFinishedCb = [this] { ++m_finished; };
        return std::make_unique<StreamCapturer>(MediaEngineSettings{}, device, device.availableCaptureFormats.at(0),
                                                std::move(callbacks), circles::getDefaultMainMemoryPool());
    }

    std::shared_ptr<test::FakeV4l2> m_fake = test::FakeV4l2::install();
    std::atomic<int> m_frames{0};
    std::atomic<int> m_finished{0};
};

TEST_F(CapturerTest, CapturesUntilStoppedAndReleasesEverything)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    const auto device = probe();
    auto capturer = makeCapturer(device);
    const int probeOpens = m_fake->openCount(0);
    ASSERT_TRUE(capturer->init());
    EXPECT_TRUE(capturer->init()); // already running: the device is not touched again
    EXPECT_EQ(m_fake->openCount(0), probeOpens + 1);
    EXPECT_TRUE(test::waitUntil([&] { return m_frames >= 20; }));
    EXPECT_TRUE(capturer->isCapturing());
    capturer->restart();
    EXPECT_EQ(m_fake->openCount(0), probeOpens + 2);
    const int before = m_frames;
    EXPECT_TRUE(test::waitUntil([&] { return m_frames >= before + 20; }));
    capturer->stop();
    EXPECT_FALSE(capturer->isCapturing());
    EXPECT_EQ(m_fake->liveMappings(), 0);
    EXPECT_EQ(m_finished, 0);
}

// A run that ends by itself tells its owner; a restart brings it back once the camera is there.
TEST_F(CapturerTest, UnplugEndsTheRunAndTellsTheOwner)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    auto capturer = makeCapturer(probe());
    ASSERT_TRUE(capturer->init());
    EXPECT_TRUE(test::waitUntil([&] { return m_frames >= 5; }));
    m_fake->unplug(0);
    EXPECT_TRUE(test::waitUntil([&] { return m_finished == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return m_fake->liveMappings() == 0; }));
    EXPECT_TRUE(capturer->isCapturing());
    capturer->restart(); // the node is gone: init fails and leaves the capturer stopped
    EXPECT_FALSE(capturer->isCapturing());
    EXPECT_EQ(m_finished, 1);
}

TEST_F(CapturerTest, RunsThatCannotStartOrStallTellTheOwner)
{
    struct Case {
        const char* name;
        std::function<void(test::FakeDeviceSpec&)> script;
        bool stall;
    };
    const std::vector<Case> cases{
        {"one buffer granted", [](test::FakeDeviceSpec& spec) { spec.grantedBuffers = 1; }, false},
        {"no frame arrives", [](test::FakeDeviceSpec&) {}, true},
    };
    for (const auto& c : cases) {
        auto spec = test::yuyvCamera("Cam");
        c.script(spec);
        m_fake->addDevice(0, spec);
        m_fake->stall(0, c.stall);
        m_finished = 0;
        m_frames = 0;
        auto capturer = makeCapturer(probe());
        ASSERT_TRUE(capturer->init()) << c.name;
        EXPECT_TRUE(test::waitUntil([&] { return m_finished == 1; })) << c.name;
        EXPECT_EQ(m_frames, 0) << c.name;
        EXPECT_TRUE(capturer->isCapturing()) << c.name;
    }
}

TEST_F(CapturerTest, ShortBuffersAreDroppedAndTheRunGoesOn)
{
    auto spec = test::yuyvCamera("Cam");
    spec.shortBy = 1;
    m_fake->addDevice(0, spec);
    auto capturer = makeCapturer(probe());
    ASSERT_TRUE(capturer->init());
    EXPECT_TRUE(test::waitUntil([&] { return m_fake->framesDelivered(0) >= 30; }));
    EXPECT_EQ(m_frames, 0);
    EXPECT_TRUE(capturer->isCapturing());
}

TEST_F(CapturerTest, FrameRateRefusalFailsOnlySinglePlanarInit)
{
    auto spec = test::yuyvCamera("Cam");
    spec.rejectFrameRate = true;
    m_fake->addDevice(0, spec);
    auto single = makeCapturer(probe());
    EXPECT_FALSE(single->init());
    EXPECT_FALSE(single->isCapturing());

    spec.deviceCaps = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_EXT_PIX_FORMAT;
    m_fake->addDevice(0, spec);
    auto multi = makeCapturer(probe());
    ASSERT_TRUE(multi->init());
    EXPECT_TRUE(test::waitUntil([&] { return m_frames >= 10; }));
}

} // namespace
} // namespace camera
