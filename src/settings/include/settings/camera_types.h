#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the camera settings need of the camera back end and the calls SDK: capture formats with
// their names, camera identities and formats, and the lookups of the listed cameras.
namespace camera {

// The camera back end's pixel formats; 0 is the invalid format.
enum class CaptureFormat : std::uint32_t {
    Invalid = 0,
    RGB24 = 1,
    BGR24 = 2,
    ARGB32 = 3,
    BGRA = 4,
    ABGR = 5,
    RGBA = 6,
    B64A = 7,
    L64R = 8,
    B48R = 9,
    UYVY422 = 10,
    V408 = 11,
    R408 = 12,
    Y408 = 13,
    Y416 = 14,
    V308 = 15,
    Y420 = 16,
    F420 = 17,
    A2VY = 18,
    NV12Video = 19,
    NV12Full = 20,
    P422Video = 21,
    P422Full = 22,
    P444Video = 23,
    P444Full = 24,
    YUYV422 = 25,
    YUVF = 26,
    X420 = 27,
    X422 = 28,
    X444 = 29,
    XF20 = 30,
    V0A8 = 31,
    BP16 = 32,
    YpCbCr8Planar422 = 33,
    MJPG = 34,
    AVC1 = 35,
};

// "RGB24", "mjpg", ...; "INVALID" for 0 and for every value without a name.
std::string_view captureFormatName(CaptureFormat format);
// Exact, case-sensitive; every other text ("INVALID" included) gives the invalid format.
CaptureFormat captureFormatFromName(std::string_view name);

} // namespace camera

namespace rurud_calls_sdk::components::cameras {

class GenericCameraInfo {
public:
    GenericCameraInfo() = default;
    GenericCameraInfo(std::string description, std::string deviceName, std::string deviceId)
        : m_description(std::move(description))
        , m_deviceName(std::move(deviceName))
        , m_deviceId(std::move(deviceId))
    {
    }

    const std::string& getDescription() const { return m_description; }
    const std::string& getDeviceName() const { return m_deviceName; }
    const std::string& getDeviceId() const { return m_deviceId; }
    bool isEmpty() const { return m_deviceName.empty(); }

    friend bool operator==(const GenericCameraInfo&, const GenericCameraInfo&) = default;

private:
    std::string m_description;
    std::string m_deviceName;
    std::string m_deviceId;
};

// One capture format of a camera.
class GenericCameraViewSettings {
public:
    GenericCameraViewSettings() = default;
    GenericCameraViewSettings(std::int32_t width, std::int32_t height, std::uint32_t frameRate, camera::CaptureFormat format,
                              std::uint8_t flag)
        : m_width(width)
        , m_height(height)
        , m_frameRate(frameRate)
        , m_format(format)
        , m_flag(flag)
    {
    }

    QSize getResolution() const { return QSize(m_width, m_height); }
    std::uint32_t getFrameRate() const { return m_frameRate; }
    camera::CaptureFormat getCaptureFormat() const { return m_format; }
    std::uint8_t getFlag() const { return m_flag; }
    void setResolution(QSize size)
    {
        m_width = size.width();
        m_height = size.height();
    }
    void setCaptureFormat(camera::CaptureFormat format) { m_format = format; }

    friend bool operator==(const GenericCameraViewSettings&, const GenericCameraViewSettings&) = default;

private:
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::uint32_t m_frameRate = 0;
    camera::CaptureFormat m_format = camera::CaptureFormat::Invalid;
    std::uint8_t m_flag = 0;
};

} // namespace rurud_calls_sdk::components::cameras

namespace SDK {

using GenericCameraInfo = rurud_calls_sdk::components::cameras::GenericCameraInfo;
using GenericCameraViewSettings = rurud_calls_sdk::components::cameras::GenericCameraViewSettings;
using AvailableCameraFormats = std::vector<GenericCameraViewSettings>;
using CameraName = QString;

// The camera the calls SDK opens and how.
struct VideoSettings {
    GenericCameraInfo camera;
    GenericCameraViewSettings format;
    bool mirror = false; // mirror the user's own picture
};

// The camera lookups of the calls SDK facade; each answers with an empty camera or list when
// nothing matches.
class ICameraLookup {
public:
    virtual ~ICameraLookup() = default;
    // The first listed camera that is not a screen-share device.
    virtual GenericCameraInfo getDefaultCamera() const = 0;
    virtual GenericCameraInfo getCameraById(std::string_view deviceId) const = 0;
    virtual GenericCameraInfo getCameraByName(const CameraName& deviceName) const = 0;
    // In the order the cameras component lists them.
    virtual AvailableCameraFormats getAvailableCameraFormats(const GenericCameraInfo& camera) const = 0;
};

} // namespace SDK
