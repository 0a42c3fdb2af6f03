#include "camera/types.h"

#include <gtest/gtest.h>

namespace camera {
namespace {

TEST(CaptureFormatNames, LookupIsExactAndInvertsTheTextForm)
{
    EXPECT_EQ(captureFormatFromString("yuvs"), CaptureFormat::YUYV422);
    for (const char* refused : {"YUVS", "INVALID", "", " yuvs"})
        EXPECT_EQ(captureFormatFromString(refused), CaptureFormat::Invalid) << refused;
    for (std::uint32_t value = 1; value <= 35; ++value)
        EXPECT_EQ(captureFormatFromString(toString(CaptureFormat(value))), CaptureFormat(value));
    EXPECT_EQ(toString(CaptureFormat(36)), "INVALID");
    EXPECT_EQ(toString(CaptureFormat(0)), "INVALID");
}

TEST(CaptureFormatText, DefaultAndFractionalRates)
{
    EXPECT_EQ(toString(CaptureFormatInfo{}),
              "[0x0] with capture format 'INVALID'(Unknown) FourCc: '' (0); type: 0; "
              "description: '' with max FPS 0, format forced: False");
    CaptureFormatInfo format;
    format.resolution = {1280, 720};
    format.fps = 7.5f;
    format.captureFormat = CaptureFormat::YUYV422;
    format.colorPrimaries = ColorPrimaries::BT709;
    format.platformDetails = {0x56595559, "YUYV", "YUYV 4:2:2", 1};
    format.formatForced = true;
    EXPECT_EQ(toString(format),
              "[1280x720] with capture format 'yuvs'(ITU-R BT.709) FourCc: 'YUYV' (56595559); type: "
              "1; description: 'YUYV 4:2:2' with max FPS 7.5, format forced: True");
}

TEST(DeviceText, LinesFollowWhatTheDeviceHas)
{
    DeviceInfo device;
    device.deviceName = "Cam";
    device.platformDetails = {"/dev/video0", "usb-1", 0x84a00001, 0x04200001};
    EXPECT_EQ(toString(device),
              "Device name: Cam\nManufacturer: \nName for gui: \nUnique id: \nModel: \nIs built-in: "
              "Unknown\n\nAvailable formats:\n\nPlatform specific details:\nDevice path: "
              "'/dev/video0'\nBus info: 'usb-1'\nCapabilities flags: '84a00001'\nDev capabilities "
              "flags: '4200001'");
    device.isBuiltIn = false;
    device.defaultFormat = CaptureFormatInfo{};
    const auto text = toString(device);
    EXPECT_NE(text.find("Is built-in: No\nDefaultFormat: [0x0]"), std::string::npos);
}

TEST(Equality, ForcedFlagAndDefaultFormatTakeNoPartButOrderDoes)
{
    CaptureFormatInfo a;
    a.resolution = {640, 480};
    a.fps = 30;
    CaptureFormatInfo forced = a;
    forced.formatForced = true;
    EXPECT_EQ(a, forced);
    EXPECT_TRUE(isEmpty(CaptureFormatInfo{.formatForced = true}));

    CaptureFormatInfo b = a;
    b.resolution = {1280, 720};
    DeviceInfo first{.deviceName = "Cam", .availableCaptureFormats = {a, b}};
    DeviceInfo second = first;
    second.defaultFormat = b;
    EXPECT_EQ(first, second);
    second.availableCaptureFormats = {b, a};
    EXPECT_NE(first, second);
    EXPECT_TRUE(isEmpty(DeviceInfo{.defaultFormat = a}));
}

TEST(Sorting, FormatThenSizeThenHigherRateFirst)
{
    auto format = [](CaptureFormat captureFormat, int w, int h, float fps) {
        CaptureFormatInfo info;
        info.captureFormat = captureFormat;
        info.resolution = {w, h};
        info.fps = fps;
        return info;
    };
    DeviceInfo device;
    device.availableCaptureFormats = {format(CaptureFormat::MJPG, 640, 480, 30), format(CaptureFormat::YUYV422, 640, 480, 15),
                                      format(CaptureFormat::YUYV422, 640, 480, 30), format(CaptureFormat::YUYV422, 320, 240, 30)};
    sortAvailableCaptureFormats(device);
    const std::vector<CaptureFormatInfo> expected{
        format(CaptureFormat::YUYV422, 320, 240, 30), format(CaptureFormat::YUYV422, 640, 480, 30),
        format(CaptureFormat::YUYV422, 640, 480, 15), format(CaptureFormat::MJPG, 640, 480, 30)};
    EXPECT_EQ(device.availableCaptureFormats, expected);
}

} // namespace
} // namespace camera
