#pragma once

// How the application wants one remote video stream delivered, and the frame size of a stream.

#include "foundation/assert.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace calls {

namespace math::geometry {

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool isEmpty() const { return width < 1 || height < 1; }
    friend bool operator==(const Size&, const Size&) = default;
};

} // namespace math::geometry

struct VideoLayout {
    // Contain: the whole video inside the box; cover: the video covers the box.
    enum class Fit : std::uint8_t { Contain = 0, Cover = 1 };

    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int8_t priority = 0;
    Fit fit = Fit::Contain;

    std::string_view getFit() const
    {
        switch (fit) {
        case Fit::Contain:
            return "cn";
        case Fit::Cover:
            return "cv";
        }
        CALLS_ASSERT(false);
        return {};
    }

    friend bool operator==(const VideoLayout&, const VideoLayout&) = default;
};

// "p=1:sz=640x360:fit=cn"
inline std::string toString(const VideoLayout& layout)
{
    return fmt::format("p={}:sz={}x{}:fit={}", static_cast<int>(layout.priority), layout.width, layout.height, layout.getFit());
}

} // namespace calls
