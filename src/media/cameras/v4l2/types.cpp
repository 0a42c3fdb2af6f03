#include "camera/types.h"

#include "foundation/assert.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace camera {

bool operator==(const CaptureFormatInfo& a, const CaptureFormatInfo& b)
{
    return a.resolution.width == b.resolution.width && a.resolution.height == b.resolution.height && a.fps == b.fps &&
        a.captureFormat == b.captureFormat && a.colorPrimaries == b.colorPrimaries && a.platformDetails == b.platformDetails;
}

bool operator==(const DeviceInfo& a, const DeviceInfo& b)
{
    return a.deviceName == b.deviceName && a.manufacturer == b.manufacturer && a.nameForGui == b.nameForGui &&
        a.uniqueId == b.uniqueId && a.model == b.model && a.availableCaptureFormats == b.availableCaptureFormats &&
        a.isBuiltIn == b.isBuiltIn && a.platformDetails == b.platformDetails;
}

std::string_view toString(CaptureFormat format) { return captureFormatName(format); }

CaptureFormat captureFormatFromString(std::string_view name) { return captureFormatFromName(name); }

std::string_view toString(ColorPrimaries primaries)
{
    static constexpr std::array<std::string_view, 9> names{
        "Unknown",  "ITU-R BT.709",  "ITU-R BT.470-4 System M", "ITU-R BT.470-4 System B,G", "SMPTE 170M", "SMPTE 240M",
        "EBU 3213", "ITU-R BT.2020", "SMPTE EG 432-1"};
    const auto index = static_cast<std::uint32_t>(primaries);
    if (index < names.size())
        return names[index];
    CALLS_UNREACHABLE();
    return names[0];
}

std::string toString(const CaptureFormatInfo& format)
{
    // fmt writes a float in its shortest round-trip form, without a point when it is whole.
    return fmt::format("[{}x{}] with capture format '{}'({}) {} with max FPS {}, format forced: {}", format.resolution.width,
                       format.resolution.height, toString(format.captureFormat), toString(format.colorPrimaries),
                       platform_specific::toString(format.platformDetails), format.fps, format.formatForced ? "True" : "False");
}

std::string toString(const DeviceInfo& device)
{
    std::string text =
        fmt::format("Device name: {}\nManufacturer: {}\nName for gui: {}\nUnique id: {}\nModel: {}\nIs built-in: {}\n",
                    device.deviceName, device.manufacturer, device.nameForGui, device.uniqueId, device.model,
                    !device.isBuiltIn ? "Unknown" : (*device.isBuiltIn ? "Yes" : "No"));
    if (device.defaultFormat)
        text += fmt::format("DefaultFormat: {}\n", toString(*device.defaultFormat));
    text += "\nAvailable formats:\n";
    for (const auto& format : device.availableCaptureFormats)
        text += fmt::format("{}\n", toString(format));
    text += fmt::format("\nPlatform specific details:\n{}", platform_specific::toString(device.platformDetails));
    return text;
}

namespace platform_specific {

std::string toString(const FormatDetails& details)
{
    return fmt::format("FourCc: '{}' ({:x}); type: {}; description: '{}'", details.fourccText, details.fourcc, details.bufferType,
                       details.description);
}

std::string toString(const DeviceDetails& details)
{
    return fmt::format("Device path: '{}'\nBus info: '{}'\nCapabilities flags: '{:x}'\nDev capabilities flags: '{:x}'",
                       details.devicePath, details.busInfo, details.capabilities, details.deviceCaps);
}

std::string getDevicePath(const DeviceInfo& device) { return device.platformDetails.devicePath; }

bool formatFlag(const CaptureFormatInfo&) { return false; }

} // namespace platform_specific

bool isEmpty(const CaptureFormatInfo& format)
{
    static const CaptureFormatInfo empty;
    return format == empty;
}

bool isEmpty(const DeviceInfo& device)
{
    static const DeviceInfo empty;
    return device == empty;
}

void sortAvailableCaptureFormats(DeviceInfo& device)
{
    std::sort(device.availableCaptureFormats.begin(), device.availableCaptureFormats.end(),
              [](const CaptureFormatInfo& a, const CaptureFormatInfo& b) {
                  if (a.captureFormat != b.captureFormat)
                      return a.captureFormat < b.captureFormat;
                  if (a.resolution.width != b.resolution.width)
                      return a.resolution.width < b.resolution.width;
                  if (a.resolution.height != b.resolution.height)
                      return a.resolution.height < b.resolution.height;
                  return a.fps > b.fps;
              });
}

} // namespace camera
