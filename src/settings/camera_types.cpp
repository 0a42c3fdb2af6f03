#include "settings/camera_types.h"

#include <array>
#include <unordered_map>

namespace camera {

namespace {

constexpr std::array<std::string_view, 36> kNames{"INVALID", "RGB24",
                                                  "24BG",    "ARGB32",
                                                  "BGRA",    "ABGR",
                                                  "RGBA",    "b64a",
                                                  "l64r",    "b48r",
                                                  "2vuy",    "v408",
                                                  "r408",    "y408",
                                                  "y416",    "v308",
                                                  "y420",    "f420",
                                                  "a2vy",    "420v",
                                                  "420f",    "422v",
                                                  "422f",    "444v",
                                                  "444f",    "yuvs",
                                                  "yuvf",    "x420",
                                                  "x422",    "x444",
                                                  "xf20",    "v0a8",
                                                  "bp16",    "YpCbCr8Planar_422",
                                                  "mjpg",    "avc1"};

} // namespace

std::string_view captureFormatName(CaptureFormat format)
{
    const auto index = static_cast<std::uint32_t>(format);
    return index < kNames.size() ? kNames[index] : kNames[0];
}

CaptureFormat captureFormatFromName(std::string_view name)
{
    static const std::unordered_map<std::string_view, CaptureFormat> formats = [] {
        std::unordered_map<std::string_view, CaptureFormat> table;
        for (std::uint32_t index = 1; index < kNames.size(); ++index) {
            table.emplace(kNames[index], static_cast<CaptureFormat>(index));
        }
        return table;
    }();
    const auto iter = formats.find(name);
    return iter == formats.end() ? CaptureFormat::Invalid : iter->second;
}

} // namespace camera
