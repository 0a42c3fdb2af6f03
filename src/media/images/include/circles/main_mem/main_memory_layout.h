#pragma once

#include <circles/image.h>
#include <circles/main_mem/main_memory_pool.h>

namespace circles {

// Reports planes whose sizes disagree with the container's subsampling; changes nothing.
template <std::size_t N, typename T, int A, int B, int C, int D, int E, int F>
void assertSubsampling(const PlanarMainMemoryContainer<N, T, A, B, C, D, E, F>& c)
{
    using Container = PlanarMainMemoryContainer<N, T, A, B, C, D, E, F>;
    for (std::size_t i = 1; i < N; ++i) {
        const bool checkSubsampling =
            c.planes[i].width == calls::math::divAndRoundUp(c.planes[0].width, Container::subsamplingX[i]) &&
            c.planes[i].height == calls::math::divAndRoundUp(c.planes[0].height, Container::subsamplingY[i]);
        CALLS_ASSERT_FMT(checkSubsampling, "plane {} of {} planes", i, N);
    }
}

template <typename T, typename UV, int X, int Y>
void assertSubsampling(const SemiPlanarMainMemoryContainer<T, UV, X, Y>& c)
{
    const bool checkSubsampling =
        c.uv.width == calls::math::divAndRoundUp(c.y.width, X) && c.uv.height == calls::math::divAndRoundUp(c.y.height, Y);
    CALLS_ASSERT(checkSubsampling);
}

namespace main_mem {

namespace detail {

inline std::int32_t paddedStride(std::int64_t rowBytes)
{
    return std::int32_t(calls::math::divAndRoundUp<std::int64_t>(rowBytes, 64) * 64);
}

template <typename T>
std::int64_t place(MainMemoryBufferSpan2d<T>& span, std::int32_t width, std::int32_t height, std::int64_t offset)
{
    span.width = width;
    span.height = height;
    span.stride = paddedStride(leastRowBytes<T>(width));
    span.data = reinterpret_cast<T*>(offset);
    return offset + std::int64_t(span.stride) * height;
}

template <typename T>
void rebase(MainMemoryBufferSpan2d<T>& span, unsigned char* base)
{
    span.data = base ? reinterpret_cast<T*>(base + reinterpret_cast<std::intptr_t>(span.data)) : nullptr;
}

} // namespace detail

// Lays out an empty container of `size` in one pool buffer: planes back to back, rows padded to
// 64 bytes, 64-byte alignment. Without a buffer every plane is empty.
template <typename C>
C allocate(MainMemoryPool& pool, const calls::math::geometry::Size& size)
{
    using calls::math::divAndRoundUp;
    C c;
    std::int64_t bytes = 0;
    if constexpr (circles::detail::isPacked<C>) {
        bytes = detail::place(c.plane, size.width, size.height, 0);
    } else if constexpr (circles::detail::isPlanar<C>) {
        for (std::size_t i = 0; i < C::planeCount; ++i)
            bytes = detail::place(c.planes[i], divAndRoundUp(size.width, C::subsamplingX[i]),
                                  divAndRoundUp(size.height, C::subsamplingY[i]), bytes);
    } else if constexpr (circles::detail::isSemiPlanar<C>) {
        bytes = detail::place(c.y, size.width, size.height, 0);
        bytes =
            detail::place(c.uv, divAndRoundUp(size.width, C::subsamplingX), divAndRoundUp(size.height, C::subsamplingY), bytes);
    }
    auto buffer = pool.allocate(MainMemoryBufferMeta(std::size_t(std::max<std::int64_t>(bytes, 0)), 64));
    if (!buffer)
        return C{};
    auto* base = static_cast<unsigned char*>(buffer->data());
    if constexpr (circles::detail::isPacked<C>) {
        detail::rebase(c.plane, base);
        c.buffer = std::move(buffer);
    } else if constexpr (circles::detail::isPlanar<C>) {
        for (auto& plane : c.planes)
            detail::rebase(plane, base);
        assertSubsampling(c);
        c.buffers.push_back(std::move(buffer));
    } else {
        detail::rebase(c.y, base);
        detail::rebase(c.uv, base);
        assertSubsampling(c);
        c.buffers.push_back(std::move(buffer));
    }
    return c;
}

// The MJPEG form: a run of `bytes` bytes.
MJPEGContainer allocateMJPEG(MainMemoryPool& pool, std::int32_t bytes);

} // namespace main_mem
} // namespace circles
