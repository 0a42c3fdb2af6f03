#include <gtest/gtest.h>

#include "local_settings_fixture.h"
#include "settings/camera_settings_manager.h"
#include "settings/local_settings.h"

namespace {

using app::common::app_models::camera::CameraSettingsManager;
using ::camera::CaptureFormat;
using SDK::GenericCameraInfo;
using SDK::GenericCameraViewSettings;

// The cameras the SDK lists, each with its formats in listing order.
class FakeCameraLookup : public SDK::ICameraLookup {
public:
    struct Camera {
        GenericCameraInfo info;
        bool screenShare = false;
        SDK::AvailableCameraFormats formats;
    };

    GenericCameraInfo getDefaultCamera() const override
    {
        for (const auto& camera : cameras) {
            if (!camera.screenShare)
                return camera.info;
        }
        return {};
    }
    GenericCameraInfo getCameraById(std::string_view deviceId) const override
    {
        for (const auto& camera : cameras) {
            if (camera.info.getDeviceId() == deviceId)
                return camera.info;
        }
        return {};
    }
    GenericCameraInfo getCameraByName(const SDK::CameraName& deviceName) const override
    {
        for (const auto& camera : cameras) {
            if (camera.info.getDeviceName() == deviceName.toStdString())
                return camera.info;
        }
        return {};
    }
    SDK::AvailableCameraFormats getAvailableCameraFormats(const GenericCameraInfo& wanted) const override
    {
        for (const auto& camera : cameras) {
            if (camera.info.getDeviceId() == wanted.getDeviceId() && !wanted.isEmpty())
                return camera.formats;
        }
        return {};
    }

    std::vector<Camera> cameras;
};

const GenericCameraViewSettings kVga(640, 480, 30, CaptureFormat::MJPG, 0);
const GenericCameraViewSettings kHdYuyv(1280, 720, 10, CaptureFormat::YUYV422, 0);
const GenericCameraViewSettings kHdMjpg(1280, 720, 30, CaptureFormat::MJPG, 1);

class CameraSettingsManagerTest : public LocalSettingsFixture {
protected:
    void SetUp() override
    {
        LocalSettingsFixture::SetUp();
        m_sdk->cameras = {
            {GenericCameraInfo("Screen", "screen-share", "screen:0"), true, {kVga}},
            {GenericCameraInfo("Integrated", "Integrated Camera", "usb-1"), false, {kVga, kHdYuyv, kHdMjpg}},
            {GenericCameraInfo("External", "HD Webcam", "usb-2"), false, {kHdMjpg, kVga}},
            {GenericCameraInfo("Broken", "No Formats", "usb-3"), false, {}},
        };
    }

    void makeStore() { m_store = std_utils::makeSingle<Settings::LocalSettings>(); }
    Settings::VideoConfSettings& group() { return m_store->getGroupRef<Settings::VideoConfSettings>(); }
    CameraSettingsManager manager()
    {
        return CameraSettingsManager(m_sdk, m_store, [this] { return m_extendedFormats; });
    }

    std_utils::SinglePtr<FakeCameraLookup> m_sdk = std_utils::makeSingle<FakeCameraLookup>();
    std_utils::SinglePtr<Settings::LocalSettings> m_store;
    bool m_extendedFormats = false;
};

TEST_F(CameraSettingsManagerTest, NothingStoredTakesTheFirstRealCameraItsLastFormatAndMirrors)
{
    makeStore();
    const SDK::VideoSettings settings = manager().loadCameraSettings();
    EXPECT_EQ(settings.camera.getDeviceId(), "usb-1");
    EXPECT_EQ(settings.format, kHdMjpg);
    EXPECT_TRUE(settings.mirror);
}

TEST_F(CameraSettingsManagerTest, TheStoredIdWinsOverAChangedName)
{
    makeStore();
    group().cameraUid = QStringLiteral("usb-2");
    group().cameraDevice = QStringLiteral("Old Name");
    group().mirrorCameraForMe = false;
    const SDK::VideoSettings settings = manager().loadCameraSettings();
    EXPECT_EQ(settings.camera.getDeviceName(), "HD Webcam");
    EXPECT_FALSE(settings.mirror);
}

TEST_F(CameraSettingsManagerTest, AnUnlistedIdFallsBackToTheNameAndTheNextSaveStoresTheNewId)
{
    installFixture("local_settings_full.ini"); // cameraUid usb-0000:00:14.0-1, cameraDevice HD Webcam
    makeStore();
    auto cameras = manager();
    const SDK::VideoSettings settings = cameras.loadCameraSettings();
    EXPECT_EQ(settings.camera.getDeviceId(), "usb-2");
    EXPECT_FALSE(settings.mirror);

    cameras.saveCameraSettings(settings);
    EXPECT_EQ(group().cameraUid, u"usb-2");
    m_store->save();
    EXPECT_EQ(storedValue("videoSettings/cameraUid"), QVariant(QStringLiteral("usb-2")));
}

struct ResolutionCase {
    const char* name;
    std::optional<QSize> stored;
    std::optional<QString> pixelFormat;
    bool extendedFormats;
    GenericCameraViewSettings expected;
};

class CameraResolutionTest : public CameraSettingsManagerTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(CameraResolutionTest, AFormatTheCameraOffersIsKeptOtherwiseTheLastOneIsTaken)
{
    makeStore();
    group().cameraUid = QStringLiteral("usb-1");
    group().cameraResolution = GetParam().stored;
    group().cameraPixelFormat = GetParam().pixelFormat;
    m_extendedFormats = GetParam().extendedFormats;
    EXPECT_EQ(manager().loadCameraSettings().format, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraResolutionTest,
    ::testing::Values(ResolutionCase{"ZeroByZero", QSize(0, 0), std::nullopt, false, kHdMjpg},
                      ResolutionCase{"NegativeWidth", QSize(-5, 480), std::nullopt, false, kHdMjpg},
                      ResolutionCase{"OfferedSwitchOff", QSize(640, 480), QStringLiteral("RGB24"), false,
                                     GenericCameraViewSettings(640, 480, 0, CaptureFormat::RGB24, 0)},
                      ResolutionCase{"OfferedWithoutPixelFormat", QSize(1280, 720), std::nullopt, false,
                                     GenericCameraViewSettings(1280, 720, 0, CaptureFormat::Invalid, 0)},
                      ResolutionCase{"SwitchOnPixelFormatMatches", QSize(1280, 720), QStringLiteral("yuvs"), true,
                                     GenericCameraViewSettings(1280, 720, 0, CaptureFormat::YUYV422, 0)},
                      ResolutionCase{"SwitchOnPixelFormatDiffers", QSize(640, 480), QStringLiteral("RGB24"), true, kHdMjpg},
                      ResolutionCase{"NotOffered", QSize(1920, 1080), std::nullopt, false, kHdMjpg},
                      ResolutionCase{"WidthZeroHeightPositive", QSize(0, 480), std::nullopt, false, kHdMjpg}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

TEST_F(CameraSettingsManagerTest, ACameraWithoutFormatsKeepsTheLoadedFormat)
{
    makeStore();
    group().cameraUid = QStringLiteral("usb-3");
    const SDK::VideoSettings settings = manager().loadCameraSettings();
    EXPECT_EQ(settings.camera.getDeviceId(), "usb-3");
    EXPECT_EQ(settings.format, GenericCameraViewSettings(-1, -1, 0, CaptureFormat::Invalid, 0));
}

TEST_F(CameraSettingsManagerTest, WithoutTheSdkTheStoredValuesComeBackUnresolved)
{
    makeStore();
    group().cameraUid = QStringLiteral("usb-9");
    group().cameraResolution = QSize(320, 240);
    m_sdk.reset();
    const SDK::VideoSettings settings = CameraSettingsManager({}, m_store).loadCameraSettings();
    EXPECT_TRUE(settings.camera.isEmpty());
    EXPECT_EQ(settings.format.getResolution(), QSize(320, 240));
    EXPECT_TRUE(settings.mirror);
}

TEST_F(CameraSettingsManagerTest, SavingCopiesTheChoiceIntoTheGroup)
{
    makeStore();
    group().cameraUid = QStringLiteral("kept-id");
    group().cameraDevice = QStringLiteral("kept-name");
    group().cameraPixelFormat = QStringLiteral("mjpg");
    auto cameras = manager();

    SDK::VideoSettings emptyCamera;
    emptyCamera.format = GenericCameraViewSettings(-1, 720, 0, CaptureFormat::MJPG, 0);
    emptyCamera.mirror = true;
    cameras.saveCameraSettings(emptyCamera);
    EXPECT_EQ(group().cameraUid, u"kept-id");
    EXPECT_EQ(group().cameraDevice, u"kept-name");
    EXPECT_EQ(group().cameraResolution, std::nullopt);
    EXPECT_EQ(group().cameraPixelFormat, std::nullopt); // switch off
    EXPECT_EQ(group().mirrorCameraForMe, std_utils::OptionalBool(true));

    m_extendedFormats = true;
    SDK::VideoSettings chosen{GenericCameraInfo("d", "Cam \xc3\xa9", "id-\xc3\xa9"),
                              GenericCameraViewSettings(0, 0, 30, CaptureFormat::Invalid, 0), false};
    cameras.saveCameraSettings(chosen);
    EXPECT_EQ(group().cameraUid, QStringLiteral("id-\u00e9"));
    EXPECT_EQ(group().cameraDevice, QStringLiteral("Cam \u00e9"));
    EXPECT_EQ(group().cameraResolution, std::optional<QSize>(QSize(0, 0)));
    EXPECT_EQ(group().cameraPixelFormat, std::optional<QString>(QStringLiteral("INVALID")));
    EXPECT_EQ(group().mirrorCameraForMe, std_utils::OptionalBool(false));
}

TEST_F(CameraSettingsManagerTest, WithoutLocalSettingsNothingIsReadOrChanged)
{
    makeStore();
    std_utils::WeakPtr<Settings::LocalSettings> link(m_store);
    m_store.reset();
    CameraSettingsManager cameras(m_sdk, link, [] { return false; });
    const SDK::VideoSettings settings = cameras.loadCameraSettings();
    EXPECT_TRUE(settings.camera.isEmpty());
    EXPECT_EQ(settings.format, GenericCameraViewSettings(-1, -1, 0, CaptureFormat::Invalid, 0));
    EXPECT_FALSE(settings.mirror);
    cameras.saveCameraSettings(settings);
}

struct FormatNameCase {
    std::uint32_t value;
    const char* name;
};

class CaptureFormatNameTest : public ::testing::TestWithParam<FormatNameCase> {};

TEST_P(CaptureFormatNameTest, NamesRoundTrip)
{
    const auto format = static_cast<CaptureFormat>(GetParam().value);
    EXPECT_EQ(::camera::captureFormatName(format), GetParam().name);
    EXPECT_EQ(::camera::captureFormatFromName(GetParam().name), format);
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormatNameTest,
                         ::testing::Values(FormatNameCase{1, "RGB24"}, FormatNameCase{2, "24BG"}, FormatNameCase{10, "2vuy"},
                                           FormatNameCase{19, "420v"}, FormatNameCase{25, "yuvs"},
                                           FormatNameCase{33, "YpCbCr8Planar_422"}, FormatNameCase{34, "mjpg"},
                                           FormatNameCase{35, "avc1"}));

TEST(CaptureFormatNames, UnknownValuesAndNamesAreInvalid)
{
    EXPECT_EQ(::camera::captureFormatName(CaptureFormat::Invalid), "INVALID");
    EXPECT_EQ(::camera::captureFormatName(static_cast<CaptureFormat>(36)), "INVALID");
    EXPECT_EQ(::camera::captureFormatFromName("INVALID"), CaptureFormat::Invalid);
    EXPECT_EQ(::camera::captureFormatFromName("MJPG"), CaptureFormat::Invalid);
    EXPECT_EQ(::camera::captureFormatFromName(""), CaptureFormat::Invalid);
}

} // namespace
