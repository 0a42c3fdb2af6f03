#pragma once

#include <calls/math/geometry.h>
#include <circles/types.h>

#include <cstdint>
#include <optional>

namespace circles {

enum class ImageColorRange : std::int32_t { Limited = 0, Full = 1 };
enum class ImageColorStandard : std::int32_t { BT709 = 0, BT601 = 1, BT2020 = 2 };
// Clockwise degrees to apply to the buffer for display.
enum class ImageRotation : std::int32_t { Rotation0 = 0, Rotation90 = 90, Rotation180 = 180, Rotation270 = 270 };

struct ImageMeta {
    // The region that changed since the previous frame of the same source.
    std::optional<calls::math::geometry::Rect> updateRect;
    ImageColorRange colorRange = ImageColorRange::Limited;
    ImageColorStandard colorStandard = ImageColorStandard::BT709;
    // Carried unchanged for consumers; nothing here reads them.
    Array<float, 4> coefficients{1.0f, 1.0f, 1.0f, 1.0f};
    ImageRotation rotation = ImageRotation::Rotation0;
    bool mirrorX = false;
    // Stored upside down.
    bool mirrorY = false;
    std::int64_t timestampNs = 0;
    // Identity of the source picture (a wrapped Qt image's cache key), 0 otherwise.
    std::int64_t sourceKey = 0;
};

// Maps a rectangle in display orientation onto the unrotated, unmirrored buffer of size (w, h).
calls::math::geometry::Rect toBufferRect(const calls::math::geometry::Rect& rect, const ImageMeta& meta, std::int32_t w,
                                         std::int32_t h);
// Width and height swapped for quarter turns.
calls::math::geometry::Size orient(const calls::math::geometry::Size& size, ImageRotation rotation);

} // namespace circles
