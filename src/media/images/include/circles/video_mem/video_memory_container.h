#pragma once

#include <calls/math/geometry.h>
#include <circles/types.h>

#include <cstdint>

namespace circles::video_mem {

// One plane of a video-memory surface; usable only with a positive handle. The region is
// right- and bottom-exclusive.
struct Plane {
    std::int64_t handle = 0;
    std::int32_t tag = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Owners keep the video-memory objects alive while any image refers to them.
template <int Kind, std::size_t N, int SX, int SY>
struct VideoMemoryContainer {
    static constexpr std::size_t planeCount = N;
    static constexpr int subsamplingX = SX;
    static constexpr int subsamplingY = SY;
    Array<SPtr<void>, N> owners{};
    std::uint64_t ownerCount = 0;
    Array<Plane, N> planes{};
};

using RGBA8Container = VideoMemoryContainer<1, 1, 1, 1>;
using BGRA8Container = VideoMemoryContainer<2, 1, 1, 1>;
using RGBX8Container = VideoMemoryContainer<3, 1, 1, 1>;
using BGRX8Container = VideoMemoryContainer<4, 1, 1, 1>;
using I420Container = VideoMemoryContainer<5, 3, 2, 2>;
// The fourth plane (alpha) is laid out as Y.
using I420AContainer = VideoMemoryContainer<6, 4, 2, 2>;
using I422Container = VideoMemoryContainer<7, 3, 2, 1>;
using I444Container = VideoMemoryContainer<8, 3, 1, 1>;
using I010Container = VideoMemoryContainer<9, 3, 2, 2>;
using I210Container = VideoMemoryContainer<10, 3, 2, 1>;
using I410Container = VideoMemoryContainer<11, 3, 1, 1>;
using NV12Container = VideoMemoryContainer<12, 2, 2, 2>;
using NV21Container = VideoMemoryContainer<13, 2, 2, 2>;

using Container =
    Variant<Monostate, RGBA8Container, BGRA8Container, RGBX8Container, BGRX8Container, I420Container, I420AContainer,
            I422Container, I444Container, I010Container, I210Container, I410Container, NV12Container, NV21Container>;

bool isValid(const Container& container);
bool isEmpty(const Container& container);
// Plane 0's visible region.
calls::math::geometry::Size getSize(const Container& container);
void crop(Container& container, const calls::math::geometry::Rect& rect);

} // namespace circles::video_mem
