#include <circles/libyuv/scale.h>

#include "plane_access.h"

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <vector>

namespace circles::libyuv {

namespace {

using namespace circles::main_mem;
namespace ly = ::libyuv;

template <typename A, typename B>
constexpr bool is = std::is_same_v<A, B>;

ly::FilterMode toFilterMode(ScaleQuality quality)
{
    switch (quality) {
    case ScaleQuality::Best:
        return ly::kFilterBox;
    case ScaleQuality::Fast:
        return ly::kFilterNone;
    }
    CALLS_ASSERT(false);
    return ly::kFilterLinear;
}

using impl::bytes;
using impl::samples;

#define P8 CIRCLES_P8
#define P16 CIRCLES_P16

template <typename T>
int scalePlane(const MainMemoryBufferSpan2d<T>& s, MainMemoryBufferSpan2d<T>& d, ly::FilterMode f)
{
    // The plane scaler reports nothing: refuse here what the others refuse.
    if (!s.data || !d.data || s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0)
        return -1;
    ly::ScalePlane(bytes(s), s.stride, s.width, s.height, bytes(d), d.stride, d.width, d.height, f);
    return 0;
}

// The WebRTC package's libyuv is built without RGBScale: through four-byte pixels, as RGBScale itself does.
template <typename T>
int scaleThreeByte(const MainMemoryBufferSpan2d<T>& s, MainMemoryBufferSpan2d<T>& d, ly::FilterMode f)
{
    if (!s.data || !d.data || s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0)
        return -1;
    std::vector<std::uint8_t> from(std::size_t(s.width) * s.height * 4);
    std::vector<std::uint8_t> to(std::size_t(d.width) * d.height * 4);
    if (const int r = ly::RGB24ToARGB(bytes(s), s.stride, from.data(), s.width * 4, s.width, s.height); r != 0)
        return r;
    if (const int r = ly::ARGBScale(from.data(), s.width * 4, s.width, s.height, to.data(), d.width * 4, d.width, d.height, f);
        r != 0)
        return r;
    return ly::ARGBToRGB24(to.data(), d.width * 4, bytes(d), d.stride, d.width, d.height);
}

template <typename C>
ScaleError scaleSame(const C& s, C& d, ly::FilterMode f)
{
    if constexpr (is<C, Alpha8Container>)
        return scalePlane(s.plane, d.plane, f);
    else if constexpr (is<C, RGBA8Container> || is<C, BGRA8Container> || is<C, RGBX8Container> || is<C, BGRX8Container>)
        return ly::ARGBScale(bytes(s.plane), s.plane.stride, s.plane.width, s.plane.height, bytes(d.plane), d.plane.stride,
                             d.plane.width, d.plane.height, f);
    else if constexpr (is<C, RGB8Container> || is<C, BGR8Container>)
        return scaleThreeByte(s.plane, d.plane, f);
    else if constexpr (is<C, I420Container> || is<C, I420AContainer> || is<C, I422Container> || is<C, I444Container>) {
        auto fn = is<C, I422Container> ? ly::I422Scale : is<C, I444Container> ? ly::I444Scale : ly::I420Scale;
        const int r = fn(P8(s, 0), P8(s, 1), P8(s, 2), s.planes[0].width, s.planes[0].height, P8(d, 0), P8(d, 1), P8(d, 2),
                         d.planes[0].width, d.planes[0].height, f);
        if constexpr (is<C, I420AContainer>) {
            if (r == 0)
                return scalePlane(s.planes[3], d.planes[3], f);
        }
        return r;
    } else if constexpr (is<C, I010Container> || is<C, I210Container> || is<C, I410Container>) {
        auto fn = is<C, I210Container> ? ly::I422Scale_16 : is<C, I410Container> ? ly::I444Scale_16 : ly::I420Scale_16;
        return fn(P16(s, 0), P16(s, 1), P16(s, 2), s.planes[0].width, s.planes[0].height, P16(d, 0), P16(d, 1), P16(d, 2),
                  d.planes[0].width, d.planes[0].height, f);
    } else if constexpr (is<C, NV12Container> || is<C, NV21Container>)
        return ly::NV12Scale(bytes(s.y), s.y.stride, bytes(s.uv), s.uv.stride, s.y.width, s.y.height, bytes(d.y), d.y.stride,
                             bytes(d.uv), d.uv.stride, d.y.width, d.y.height, f);
    else
        return -1;
}

} // namespace

bool canScale(const Container& container)
{
    return !(std::holds_alternative<Monostate>(container) || std::holds_alternative<RGB565Container>(container) ||
             std::holds_alternative<YUYVContainer>(container) || std::holds_alternative<UYVYContainer>(container) ||
             std::holds_alternative<MJPEGContainer>(container));
}

ScaleError scale(const Container& source, Container& destination, ScaleQuality quality)
{
    if (source.index() != destination.index() || !canScale(source))
        return -1;
    // Each side must hold the picture its own first plane announces, or the routine would run past it.
    const auto from = getSize(source);
    const auto to = getSize(destination);
    if (from.width > 0 && from.height > 0 && to.width > 0 && to.height > 0 &&
        (!holdsPicture(source, from.width, from.height) || !holdsPicture(destination, to.width, to.height)))
        return -1;
    const ly::FilterMode filter = toFilterMode(quality);
    return std::visit(
        [&](const auto& s) -> ScaleError {
            using C = circles::detail::Plain<decltype(s)>;
            if constexpr (is<C, Monostate> || is<C, MJPEGContainer>)
                return -1;
            else
                return scaleSame(s, std::get<C>(destination), filter);
        },
        source);
}

Result<Container, ScaleError> allocateAndScale(MainMemoryPool& pool, const Container& source,
                                               const calls::math::geometry::Size& size, ScaleQuality quality)
{
    if (std::holds_alternative<Monostate>(source))
        return source;
    if (std::holds_alternative<MJPEGContainer>(source)) {
        CALLS_ASSERT_MSG(false, "MJPEG container is not supported for scaling");
        return Result<Container, ScaleError>::fromError(-1);
    }
    Container destination = allocateOfFormat(pool, ContainerType(source.index()), size);
    if (!isValid(destination))
        return Result<Container, ScaleError>::fromError(-1);
    if (const ScaleError r = scale(source, destination, quality); r != 0)
        return Result<Container, ScaleError>::fromError(r);
    return destination;
}

Result<main_mem::Image, ScaleError> allocateAndScale(MainMemoryPool& pool, const main_mem::Image& image,
                                                     const calls::math::geometry::Size& size, ScaleQuality quality)
{
    auto scaled = allocateAndScale(pool, image.getContainer(), size, quality);
    if (!scaled)
        return Result<main_mem::Image, ScaleError>::fromError(scaled.error());
    return main_mem::Image(std::move(scaled.value()), image.getMeta());
}

} // namespace circles::libyuv
