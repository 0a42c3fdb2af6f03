#pragma once

#include <calls/math/geometry.h>
#include <calls/math/math.h>
#include <circles/main_mem/main_memory_container.h>

#include <algorithm>
#include <type_traits>

namespace circles {

namespace detail {

template <typename>
inline constexpr bool isPacked = false;
template <typename P>
inline constexpr bool isPacked<PackedMainMemoryContainer<P>> = true;

template <typename>
inline constexpr bool isPlanar = false;
template <std::size_t N, typename T, int A, int B, int C, int D, int E, int F>
inline constexpr bool isPlanar<PlanarMainMemoryContainer<N, T, A, B, C, D, E, F>> = true;

template <typename>
inline constexpr bool isSemiPlanar = false;
template <typename T, typename UV, int X, int Y>
inline constexpr bool isSemiPlanar<SemiPlanarMainMemoryContainer<T, UV, X, Y>> = true;

template <typename>
inline constexpr bool isRaw = false;
template <typename T, typename Tag>
inline constexpr bool isRaw<RawMainMemoryContainer<T, Tag>> = true;

template <typename T>
using Plain = std::remove_cvref_t<T>;

} // namespace detail

// The fewest bytes a row of `width` pixels takes; one YUYV or UYVY element covers two pixels.
template <typename T>
constexpr std::int64_t leastRowBytes(std::int32_t width)
{
    if constexpr (std::is_same_v<T, main_mem::YUYVPixel> || std::is_same_v<T, main_mem::UYVYPixel>)
        return (2 * std::int64_t(width) + 2) & ~std::int64_t(3);
    else
        return std::int64_t(width) * std::int64_t(sizeof(T));
}

template <typename T>
bool isPlaneValid(const MainMemoryBufferSpan2d<T>& plane)
{
    return plane.data && plane.width >= 0 && plane.height >= 0 && plane.stride >= leastRowBytes<T>(plane.width);
}

// Narrows a plane to (x, y, w, h) in its own pixels without copying; a rectangle outside it leaves 0 x 0.
template <typename T>
void cropPlane(MainMemoryBufferSpan2d<T>& plane, const calls::math::geometry::Rect& rect)
{
    const std::int32_t left = std::max(rect.x, 0);
    const std::int32_t top = std::max(rect.y, 0);
    const std::int32_t width = std::min(plane.width, rect.x + rect.w) - left;
    const std::int32_t height = std::min(plane.height, rect.y + rect.h) - top;
    if (width < 0 || height < 0) {
        plane.width = 0;
        plane.height = 0;
        return;
    }
    std::int64_t leftBytes = std::int64_t(left) * std::int64_t(sizeof(T));
    if constexpr (std::is_same_v<T, main_mem::YUYVPixel> || std::is_same_v<T, main_mem::UYVYPixel>)
        leftBytes = std::int64_t(left / 2) * 4; // an odd left edge moves down to the element grid
    auto* bytes = reinterpret_cast<unsigned char*>(plane.data) + leftBytes + std::int64_t(top) * plane.stride;
    plane.data = reinterpret_cast<T*>(bytes);
    plane.width = width + (std::is_same_v<T, main_mem::YUYVPixel> || std::is_same_v<T, main_mem::UYVYPixel> ? left % 2 : 0);
    plane.height = height;
}

namespace main_mem {

inline calls::math::geometry::Size getSize(const Container& container)
{
    return std::visit(
        [](const auto& c) -> calls::math::geometry::Size {
            using C = detail::Plain<decltype(c)>;
            if constexpr (detail::isPacked<C>)
                return {c.plane.width, c.plane.height};
            else if constexpr (detail::isPlanar<C>)
                return {c.planes[0].width, c.planes[0].height};
            else if constexpr (detail::isSemiPlanar<C>)
                return {c.y.width, c.y.height};
            else if constexpr (detail::isRaw<C>) {
                CALLS_ASSERT_MSG(false, "MJPEG container is not supported yet");
                return {};
            } else
                return {};
        },
        container);
}

inline bool isValid(const Container& container)
{
    return std::visit(
        [](const auto& c) -> bool {
            using C = detail::Plain<decltype(c)>;
            if constexpr (detail::isPacked<C>)
                return isPlaneValid(c.plane);
            else if constexpr (detail::isPlanar<C>)
                return std::all_of(c.planes.begin(), c.planes.end(), [](const auto& p) { return isPlaneValid(p); });
            else if constexpr (detail::isSemiPlanar<C>)
                return isPlaneValid(c.y) && isPlaneValid(c.uv);
            else if constexpr (detail::isRaw<C>)
                return c.begin && c.end >= c.begin;
            else
                return false;
        },
        container);
}

inline bool isEmpty(const Container& container)
{
    return std::visit(
        [](const auto& c) -> bool {
            using C = detail::Plain<decltype(c)>;
            auto emptyPlane = [](const auto& p) { return p.width < 1 || p.height < 1; };
            if constexpr (detail::isPacked<C>)
                return emptyPlane(c.plane);
            else if constexpr (detail::isPlanar<C>)
                return std::any_of(c.planes.begin(), c.planes.end(), emptyPlane);
            else if constexpr (detail::isSemiPlanar<C>)
                return emptyPlane(c.y) || emptyPlane(c.uv);
            else if constexpr (detail::isRaw<C>)
                return c.end <= c.begin;
            else
                return true;
        },
        container);
}

inline bool hasBuffer(const Container& container)
{
    return std::visit(
        [](const auto& c) -> bool {
            using C = detail::Plain<decltype(c)>;
            if constexpr (detail::isPacked<C> || detail::isRaw<C>)
                return c.buffer != nullptr;
            else if constexpr (detail::isPlanar<C> || detail::isSemiPlanar<C>) {
                const auto items = c.buffers.items();
                return !items.empty() && std::all_of(items.begin(), items.end(), [](const auto& b) { return b != nullptr; });
            } else
                return false;
        },
        container);
}

inline std::int32_t getDataSize(const Container& container)
{
    return std::visit(
        [](const auto& c) -> std::int32_t {
            using C = detail::Plain<decltype(c)>;
            auto bytes = [](const auto& p) { return p.height * p.stride; };
            if constexpr (detail::isPacked<C>)
                return bytes(c.plane);
            else if constexpr (detail::isPlanar<C>) {
                std::int32_t sum = 0;
                for (const auto& p : c.planes)
                    sum += bytes(p);
                return sum;
            } else if constexpr (detail::isSemiPlanar<C>)
                return bytes(c.y) + bytes(c.uv);
            else if constexpr (detail::isRaw<C>)
                return std::int32_t(c.end - c.begin);
            else
                return 0;
        },
        container);
}

// Plane 0's rectangle with its edges rounded to the chroma grid of (sx, sy).
inline calls::math::geometry::Rect alignToChromaGrid(const calls::math::geometry::Rect& rect, int sx, int sy)
{
    using calls::math::divAndRound;
    const int left = sx * divAndRound(rect.x, sx);
    const int right = sx * divAndRound(rect.x + rect.w, sx);
    const int top = sy * divAndRound(rect.y, sy);
    const int bottom = sy * divAndRound(rect.y + rect.h, sy);
    return {left, top, right - left, bottom - top};
}

inline calls::math::geometry::Rect subsampled(const calls::math::geometry::Rect& aligned, int sx, int sy)
{
    return {aligned.x / sx, aligned.y / sy, aligned.w / sx, aligned.h / sy};
}

// Crops in place, moving plane pointers only.
inline void crop(Container& container, const calls::math::geometry::Rect& rect)
{
    std::visit(
        [&rect](auto& c) {
            using C = detail::Plain<decltype(c)>;
            if constexpr (detail::isPacked<C>) {
                cropPlane(c.plane, rect);
            } else if constexpr (detail::isPlanar<C>) {
                const auto aligned = alignToChromaGrid(rect, C::subsamplingX[1], C::subsamplingY[1]);
                for (std::size_t i = 0; i < C::planeCount; ++i)
                    cropPlane(c.planes[i], subsampled(aligned, C::subsamplingX[i], C::subsamplingY[i]));
            } else if constexpr (detail::isSemiPlanar<C>) {
                const auto aligned = alignToChromaGrid(rect, C::subsamplingX, C::subsamplingY);
                cropPlane(c.y, aligned);
                cropPlane(c.uv, subsampled(aligned, C::subsamplingX, C::subsamplingY));
            } else if constexpr (detail::isRaw<C>) {
                CALLS_ASSERT_MSG(false, "MJPEG container is not supported yet");
            }
        },
        container);
}

} // namespace main_mem
} // namespace circles
