#pragma once

#include "settings/camera_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The camera back end's value types: capture formats, colour primaries and device descriptions.
namespace camera {

enum class ColorPrimaries : std::uint32_t {
    Unknown = 0,
    BT709 = 1,
    BT470M = 2,
    BT470BG = 3,
    SMPTE170M = 4,
    SMPTE240M = 5,
    EBU3213 = 6,
    BT2020 = 7,
    SMPTEEG4321 = 8,
};

struct MediaEngineSettings {
    bool maxFpsOnly = false;
    // Carried for the engine's owner; the back end reads nothing of it.
    bool ownerFlag = false;
};

namespace platform_specific {

struct FormatDetails {
    std::uint32_t fourcc = 0;
    std::string fourccText;
    std::string description;
    std::uint32_t bufferType = 0;

    friend bool operator==(const FormatDetails&, const FormatDetails&) = default;
};

struct DeviceDetails {
    std::string devicePath;
    std::string busInfo;
    std::uint32_t capabilities = 0;
    std::uint32_t deviceCaps = 0;

    friend bool operator==(const DeviceDetails&, const DeviceDetails&) = default;
};

} // namespace platform_specific

struct Resolution {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct CaptureFormatInfo {
    Resolution resolution;
    float fps = 0.0f;
    CaptureFormat captureFormat = CaptureFormat::Invalid;
    ColorPrimaries colorPrimaries = ColorPrimaries::Unknown;
    platform_specific::FormatDetails platformDetails;
    bool formatForced = false;

    // Whether the format was forced takes no part.
    friend bool operator==(const CaptureFormatInfo& a, const CaptureFormatInfo& b);
};

struct DeviceInfo {
    std::string deviceName;
    std::string manufacturer;
    std::string nameForGui;
    std::string uniqueId;
    std::string model;
    std::vector<CaptureFormatInfo> availableCaptureFormats;
    std::optional<CaptureFormatInfo> defaultFormat;
    std::optional<bool> isBuiltIn;
    platform_specific::DeviceDetails platformDetails;

    // The default format takes no part.
    friend bool operator==(const DeviceInfo& a, const DeviceInfo& b);
};

// "INVALID" for 0 and every value without a name.
std::string_view toString(CaptureFormat format);
// Exact, case-sensitive; anything else gives the invalid format.
CaptureFormat captureFormatFromString(std::string_view name);
std::string_view toString(ColorPrimaries primaries);
std::string toString(const CaptureFormatInfo& format);
std::string toString(const DeviceInfo& device);
namespace platform_specific {
std::string toString(const FormatDetails& details);
std::string toString(const DeviceDetails& details);
std::string getDevicePath(const DeviceInfo& device);
// No per-format flag on this platform.
bool formatFlag(const CaptureFormatInfo& format);
} // namespace platform_specific

bool isEmpty(const CaptureFormatInfo& format);
bool isEmpty(const DeviceInfo& device);
// By capture format, width, height, then the higher rate first.
void sortAvailableCaptureFormats(DeviceInfo& device);

} // namespace camera
