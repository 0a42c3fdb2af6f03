#include <circles/libyuv/copy.h>

#include "plane_access.h"

#include <libyuv/planar_functions.h>

#include <cstring>

namespace circles {

using calls::math::divAndRoundUp;
using libyuv::impl::bytes;
using libyuv::impl::samples;

int copyPackedPlane(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                    int blockBytes, int blockPixels)
{
    if (!src || !dst || width <= 0 || height == 0)
        return -1;
    if (height < 0) {
        height = -height;
        src += std::ptrdiff_t(height - 1) * srcStride;
        srcStride = -srcStride;
    }
    ::libyuv::CopyPlane(src, srcStride, dst, dstStride, divAndRoundUp(width, blockPixels) * blockBytes, height);
    return 0;
}

namespace {

template <typename T>
bool spanHolds(const MainMemoryBufferSpan2d<T>& span, std::int32_t w, std::int32_t h)
{
    return span.width >= w && span.height >= h && span.stride >= leastRowBytes<T>(w);
}

template <typename C>
CopyMemError copySame(const C& s, C& d)
{
    using namespace main_mem;
    if constexpr (std::is_same_v<C, I420Container> || std::is_same_v<C, I422Container> || std::is_same_v<C, I444Container> ||
                  std::is_same_v<C, I420AContainer>) {
        const auto& p = s.planes;
        auto& q = d.planes;
        const int w = p[0].width;
        const int h = p[0].height;
        int r = 0;
        if constexpr (std::is_same_v<C, I422Container>)
            r = ::libyuv::I422Copy(bytes(p[0]), p[0].stride, bytes(p[1]), p[1].stride, bytes(p[2]), p[2].stride, bytes(q[0]),
                                   q[0].stride, bytes(q[1]), q[1].stride, bytes(q[2]), q[2].stride, w, h);
        else if constexpr (std::is_same_v<C, I444Container>)
            r = ::libyuv::I444Copy(bytes(p[0]), p[0].stride, bytes(p[1]), p[1].stride, bytes(p[2]), p[2].stride, bytes(q[0]),
                                   q[0].stride, bytes(q[1]), q[1].stride, bytes(q[2]), q[2].stride, w, h);
        else
            r = ::libyuv::I420Copy(bytes(p[0]), p[0].stride, bytes(p[1]), p[1].stride, bytes(p[2]), p[2].stride, bytes(q[0]),
                                   q[0].stride, bytes(q[1]), q[1].stride, bytes(q[2]), q[2].stride, w, h);
        if constexpr (std::is_same_v<C, I420AContainer>) {
            if (r == 0)
                r = copyPackedPlane(bytes(p[3]), p[3].stride, bytes(q[3]), q[3].stride, p[3].width, p[3].height, 1, 1);
        }
        return r;
    } else if constexpr (std::is_same_v<C, I010Container> || std::is_same_v<C, I210Container>) {
        const auto& p = s.planes;
        auto& q = d.planes;
        auto fn = std::is_same_v<C, I010Container> ? ::libyuv::I010Copy : ::libyuv::I210Copy;
        return fn(samples(p[0]), p[0].stride / 2, samples(p[1]), p[1].stride / 2, samples(p[2]), p[2].stride / 2, samples(q[0]),
                  q[0].stride / 2, samples(q[1]), q[1].stride / 2, samples(q[2]), q[2].stride / 2, p[0].width, p[0].height);
    } else if constexpr (std::is_same_v<C, I410Container>) {
        // This libyuv has no I410Copy: the three full-size planes one by one.
        const auto& p = s.planes;
        auto& q = d.planes;
        if (!p[0].data || !p[1].data || !p[2].data || !q[0].data || !q[1].data || !q[2].data || p[0].width <= 0 ||
            p[0].height == 0)
            return -1;
        for (int i = 0; i < 3; ++i)
            ::libyuv::CopyPlane_16(samples(p[i]), p[i].stride / 2, samples(q[i]), q[i].stride / 2, p[0].width, p[0].height);
        return 0;
    } else if constexpr (std::is_same_v<C, NV12Container> || std::is_same_v<C, NV21Container>) {
        auto fn = std::is_same_v<C, NV12Container> ? ::libyuv::NV12Copy : ::libyuv::NV21Copy;
        return fn(bytes(s.y), s.y.stride, bytes(s.uv), s.uv.stride, bytes(d.y), d.y.stride, bytes(d.uv), d.uv.stride, s.y.width,
                  s.y.height);
    } else if constexpr (std::is_same_v<C, RGBA8Container> || std::is_same_v<C, BGRA8Container> ||
                         std::is_same_v<C, RGBX8Container> || std::is_same_v<C, BGRX8Container>) {
        return ::libyuv::ARGBCopy(bytes(s.plane), s.plane.stride, bytes(d.plane), d.plane.stride, s.plane.width, s.plane.height);
    } else if constexpr (circles::detail::isPacked<C>) {
        using P = typename C::Pixel;
        constexpr bool pair = std::is_same_v<P, YUYVPixel> || std::is_same_v<P, UYVYPixel>;
        return copyPackedPlane(bytes(s.plane), s.plane.stride, bytes(d.plane), d.plane.stride, s.plane.width, s.plane.height,
                               pair ? 4 : int(sizeof(P)), pair ? 2 : 1);
    } else if constexpr (std::is_same_v<C, MJPEGContainer>) {
        const std::ptrdiff_t n = s.end - s.begin;
        if (n > 0)
            std::memcpy(const_cast<unsigned char*>(d.begin), s.begin, std::size_t(n));
        return 0;
    } else {
        return -1;
    }
}

} // namespace

bool holdsPicture(const main_mem::Container& container, std::int32_t w, std::int32_t h)
{
    return std::visit(
        [w, h](const auto& c) -> bool {
            using C = circles::detail::Plain<decltype(c)>;
            if constexpr (circles::detail::isPacked<C>)
                return spanHolds(c.plane, w, h);
            else if constexpr (circles::detail::isPlanar<C>) {
                for (std::size_t i = 0; i < C::planeCount; ++i) {
                    if (!spanHolds(c.planes[i], divAndRoundUp(w, C::subsamplingX[i]), divAndRoundUp(h, C::subsamplingY[i])))
                        return false;
                }
                return true;
            } else if constexpr (circles::detail::isSemiPlanar<C>)
                return spanHolds(c.y, w, h) &&
                    spanHolds(c.uv, divAndRoundUp(w, C::subsamplingX), divAndRoundUp(h, C::subsamplingY));
            else
                return false;
        },
        container);
}

namespace libyuv {

CopyMemError copy(const main_mem::Container& src, main_mem::Container& dest)
{
    CALLS_ASSERT(src.index() == dest.index());
    if (src.index() != dest.index())
        return -1;
    if (std::holds_alternative<main_mem::MJPEGContainer>(src)) {
        const auto& s = std::get<main_mem::MJPEGContainer>(src);
        const auto& d = std::get<main_mem::MJPEGContainer>(dest);
        CALLS_ASSERT_MSG(d.end - d.begin >= s.end - s.begin, "dest.getSpan().getTotalBytes() >= src.getSpan().getTotalBytes()");
        if (d.end - d.begin < s.end - s.begin)
            return -1;
    } else if (!std::holds_alternative<Monostate>(src)) {
        // Refused before anything is written: a destination smaller than the source, or a source
        // whose planes do not hold its own picture.
        const auto size = main_mem::getSize(src);
        if (size.width > 0 && size.height > 0 &&
            (!holdsPicture(dest, size.width, size.height) || !holdsPicture(src, size.width, size.height)))
            return -1;
    }
    return std::visit(
        [&dest](const auto& s) -> CopyMemError {
            using C = circles::detail::Plain<decltype(s)>;
            if constexpr (std::is_same_v<C, Monostate>)
                return -1;
            else
                return copySame(s, std::get<C>(dest));
        },
        src);
}

} // namespace libyuv

namespace main_mem {

Container allocateOfFormat(MainMemoryPool& pool, ContainerType format, const calls::math::geometry::Size& size)
{
    Container result;
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (([&] {
             if (std::size_t(format) == I) {
                 using C = std::variant_alternative_t<I, Container>;
                 if constexpr (!std::is_same_v<C, Monostate> && !std::is_same_v<C, MJPEGContainer>)
                     result = allocate<C>(pool, size);
             }
         }()),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<Container>>{});
    return result;
}

Result<Image, CopyMemError> allocateContainer(MainMemoryPool& pool, const Image& image)
{
    const Container& src = image.getContainer();
    if (std::holds_alternative<Monostate>(src))
        return image;
    Container dest;
    if (const auto* mjpeg = std::get_if<MJPEGContainer>(&src)) {
        auto c = allocateMJPEG(pool, std::int32_t(mjpeg->end - mjpeg->begin));
        if (!c.begin)
            return Result<Image, CopyMemError>::fromError(-1);
        dest = std::move(c);
    } else {
        if (!isValid(src))
            return Result<Image, CopyMemError>::fromError(-2);
        dest = allocateOfFormat(pool, ContainerType(src.index()), getSize(src));
        if (!isValid(dest))
            return Result<Image, CopyMemError>::fromError(-1);
    }
    if (const CopyMemError r = libyuv::copy(src, dest); r != 0)
        return Result<Image, CopyMemError>::fromError(r);
    return Image(std::move(dest), image.getMeta());
}

} // namespace main_mem
} // namespace circles
