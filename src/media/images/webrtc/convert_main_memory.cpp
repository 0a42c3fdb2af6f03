#include <circles/libyuv/convert.h>

#include "plane_access.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <vector>

namespace circles::libyuv {

namespace {

using namespace circles::main_mem;
namespace ly = ::libyuv;

template <typename A, typename B>
constexpr bool is = std::is_same_v<A, B>;

using impl::bytes;
using impl::samples;

#define P8 CIRCLES_P8
#define P16 CIRCLES_P16
#define PK(c) bytes((c).plane), (c).plane.stride
#define SY(c) bytes((c).y), (c).y.stride
#define SUV(c) bytes((c).uv), (c).uv.stride

enum class ColourRule {
    Keep,           // RGB destinations
    RgbToI420,      // range as chosen by the destination, BT.601
    RgbToPackedYuv, // limited BT.601
    FromSource,     // YUV to YUV
};

struct Step {
    const ImageMeta& src;
    ImageMeta& dst;
    bool resolveMirrorY;
    int width;
    int height;
    bool probe = false; // only asks whether the pair converts
};

template <typename Fn>
int run(Step& st, ColourRule rule, Fn&& routine)
{
    if (st.probe)
        return 0;
    const int h = st.resolveMirrorY && st.src.mirrorY ? -st.height : st.height;
    const int r = routine(h);
    st.dst.mirrorY = st.resolveMirrorY ? false : st.src.mirrorY;
    switch (rule) {
    case ColourRule::Keep:
        break;
    case ColourRule::RgbToI420:
        st.dst.colorStandard = ImageColorStandard::BT601;
        break;
    case ColourRule::RgbToPackedYuv:
        st.dst.colorRange = ImageColorRange::Limited;
        st.dst.colorStandard = ImageColorStandard::BT601;
        break;
    case ColourRule::FromSource:
        st.dst.colorRange = st.src.colorRange;
        st.dst.colorStandard = st.src.colorStandard;
        break;
    }
    return r;
}

// The source's matrix; the Yvu twin when U and V are exchanged. Null for values outside the enumerations.
const ly::YuvConstants* getConstants(ImageColorRange range, ImageColorStandard standard, bool exchanged)
{
    const bool full = range == ImageColorRange::Full;
    if (range != ImageColorRange::Limited && !full) {
        CALLS_UNREACHABLE();
        return nullptr;
    }
    switch (standard) {
    case ImageColorStandard::BT709:
        return full ? (exchanged ? &ly::kYvuF709Constants : &ly::kYuvF709Constants)
                    : (exchanged ? &ly::kYvuH709Constants : &ly::kYuvH709Constants);
    case ImageColorStandard::BT601:
        return full ? (exchanged ? &ly::kYvuJPEGConstants : &ly::kYuvJPEGConstants)
                    : (exchanged ? &ly::kYvuI601Constants : &ly::kYuvI601Constants);
    case ImageColorStandard::BT2020:
        return full ? (exchanged ? &ly::kYvuV2020Constants : &ly::kYuvV2020Constants)
                    : (exchanged ? &ly::kYvu2020Constants : &ly::kYuv2020Constants);
    }
    CALLS_UNREACHABLE();
    return nullptr;
}

// YUV to a four-byte (kArgb) or three-byte (!kArgb) destination; R-first orders exchange the chroma.
template <bool kArgb, typename D, typename S>
int yuvToRgb(D& d, const S& s, Step& st, bool exchanged)
{
    const ly::YuvConstants* k = getConstants(st.src.colorRange, st.src.colorStandard, exchanged);
    if (!k)
        return -1;
    const int u = exchanged ? 2 : 1;
    const int v = exchanged ? 1 : 2;
    return run(st, ColourRule::Keep, [&](int h) {
        if constexpr (is<S, I420Container>)
            return (kArgb ? ly::I420ToARGBMatrix : ly::I420ToRGB24Matrix)(P8(s, 0), P8(s, u), P8(s, v), PK(d), k, st.width, h);
        else if constexpr (is<S, I422Container>)
            return (kArgb ? ly::I422ToARGBMatrix : ly::I422ToRGB24Matrix)(P8(s, 0), P8(s, u), P8(s, v), PK(d), k, st.width, h);
        else if constexpr (is<S, I444Container>)
            return (kArgb ? ly::I444ToARGBMatrix : ly::I444ToRGB24Matrix)(P8(s, 0), P8(s, u), P8(s, v), PK(d), k, st.width, h);
        else if constexpr (is<S, I420AContainer>)
            return ly::I420AlphaToARGBMatrix(P8(s, 0), P8(s, u), P8(s, v), P8(s, 3), PK(d), k, st.width, h, 0);
        else if constexpr (is<S, I010Container>)
            return ly::I010ToARGBMatrix(P16(s, 0), P16(s, u), P16(s, v), PK(d), k, st.width, h);
        else if constexpr (is<S, I210Container>)
            return ly::I210ToARGBMatrix(P16(s, 0), P16(s, u), P16(s, v), PK(d), k, st.width, h);
        else if constexpr (is<S, I410Container>)
            return ly::I410ToARGBMatrix(P16(s, 0), P16(s, u), P16(s, v), PK(d), k, st.width, h);
        else if constexpr (is<S, NV12Container> || is<S, NV21Container>) {
            // Semi-planar sources cannot exchange planes: the routine of the other chroma order.
            const bool nv12Routine = is<S, NV12Container> != exchanged;
            if constexpr (kArgb)
                return (nv12Routine ? ly::NV12ToARGBMatrix : ly::NV21ToARGBMatrix)(SY(s), SUV(s), PK(d), k, st.width, h);
            else
                return (nv12Routine ? ly::NV12ToRGB24Matrix : ly::NV21ToRGB24Matrix)(SY(s), SUV(s), PK(d), k, st.width, h);
        } else
            return -1;
    });
}

// Copies four-byte pixels and sets every fourth byte to 255.
template <typename D, typename S>
int fillAlpha(D& d, const S& s, Step& st)
{
    return run(st, ColourRule::Keep, [&](int h) {
        if (const int r = ly::ARGBCopy(PK(s), PK(d), st.width, h); r != 0)
            return r;
        for (int row = 0; row < std::abs(h); ++row) {
            auto* px = reinterpret_cast<typename D::Pixel*>(bytes(d.plane) + std::ptrdiff_t(row) * d.plane.stride);
            for (int x = 0; x < st.width; ++x)
                px[x].a = 255;
        }
        return 0;
    });
}

template <typename D, typename S>
int step(D& d, const S& s, Step& st)
{
    constexpr bool yuv8 = is<S, I420Container> || is<S, I422Container> || is<S, I444Container>;
    constexpr bool yuvAny = yuv8 || is<S, I010Container> || is<S, I210Container> || is<S, I410Container> ||
        is<S, NV12Container> || is<S, NV21Container>;
    const ColourRule keep = ColourRule::Keep;
    const ColourRule yuv = ColourRule::FromSource;
    const int w = st.width;

    if constexpr (is<D, RGBA8Container>) {
        if constexpr (is<S, BGRA8Container>)
            return run(st, keep, [&](int h) { return ly::ARGBToABGR(PK(s), PK(d), w, h); });
        else if constexpr (is<S, RGBX8Container>)
            return fillAlpha(d, s, st);
        else if constexpr (is<S, RGB8Container>)
            return run(st, keep, [&](int h) { return ly::RGB24ToARGB(PK(s), PK(d), w, h); });
        else if constexpr (is<S, BGR8Container>)
            return run(st, keep, [&](int h) { return ly::RAWToARGB(PK(s), PK(d), w, h); });
        else if constexpr (yuvAny || is<S, I420AContainer>)
            return yuvToRgb<true>(d, s, st, true);
        else
            return -1;
    } else if constexpr (is<D, BGRA8Container>) {
        if constexpr (is<S, RGBA8Container>)
            return run(st, keep, [&](int h) { return ly::ABGRToARGB(PK(s), PK(d), w, h); });
        else if constexpr (is<S, BGRX8Container>)
            return fillAlpha(d, s, st);
        else if constexpr (is<S, RGB8Container>)
            return run(st, keep, [&](int h) { return ly::RAWToARGB(PK(s), PK(d), w, h); });
        else if constexpr (is<S, BGR8Container>)
            return run(st, keep, [&](int h) { return ly::RGB24ToARGB(PK(s), PK(d), w, h); });
        else if constexpr (is<S, RGB565Container>)
            return run(st, keep, [&](int h) { return ly::RGB565ToARGB(PK(s), PK(d), w, h); });
        else if constexpr (yuvAny || is<S, I420AContainer>)
            return yuvToRgb<true>(d, s, st, false);
        else if constexpr (is<S, YUYVContainer>)
            return run(st, keep, [&](int h) { return ly::YUY2ToARGB(PK(s), PK(d), w, h); });
        else if constexpr (is<S, UYVYContainer>)
            return run(st, keep, [&](int h) { return ly::UYVYToARGB(PK(s), PK(d), w, h); });
        else
            return -1;
    } else if constexpr (is<D, RGBX8Container>) {
        if constexpr (yuvAny)
            return yuvToRgb<true>(d, s, st, true);
        else
            return -1;
    } else if constexpr (is<D, BGRX8Container>) {
        if constexpr (yuvAny)
            return yuvToRgb<true>(d, s, st, false);
        else if constexpr (is<S, YUYVContainer>)
            return run(st, keep, [&](int h) { return ly::YUY2ToARGB(PK(s), PK(d), w, h); });
        else if constexpr (is<S, UYVYContainer>)
            return run(st, keep, [&](int h) { return ly::UYVYToARGB(PK(s), PK(d), w, h); });
        else
            return -1;
    } else if constexpr (is<D, RGB8Container> || is<D, BGR8Container>) {
        constexpr bool toRgb8 = is<D, RGB8Container>;
        if constexpr (is<S, RGBA8Container> || is<S, RGBX8Container>)
            return run(st, keep, [&](int h) { return (toRgb8 ? ly::ARGBToRGB24 : ly::ARGBToRAW)(PK(s), PK(d), w, h); });
        else if constexpr (is<S, BGRA8Container> || is<S, BGRX8Container>)
            return run(st, keep, [&](int h) { return (toRgb8 ? ly::ARGBToRAW : ly::ARGBToRGB24)(PK(s), PK(d), w, h); });
        else if constexpr ((toRgb8 && is<S, BGR8Container>) || (!toRgb8 && is<S, RGB8Container>))
            return run(st, keep, [&](int h) { return ly::RAWToRGB24(PK(s), PK(d), w, h); });
        else if constexpr (yuv8 || is<S, NV12Container> || is<S, NV21Container>)
            return yuvToRgb<false>(d, s, st, toRgb8);
        else
            return -1;
    } else if constexpr (is<D, I420Container>) {
        const bool full = st.dst.colorRange == ImageColorRange::Full;
        if constexpr (is<S, RGBA8Container> || is<S, RGBX8Container>)
            return run(st, ColourRule::RgbToI420, [&](int h) {
                return (full ? ly::ABGRToJ420 : ly::ABGRToI420)(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h);
            });
        else if constexpr (is<S, BGRA8Container> || is<S, BGRX8Container>)
            return run(st, ColourRule::RgbToI420, [&](int h) {
                return (full ? ly::ARGBToJ420 : ly::ARGBToI420)(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h);
            });
        else if constexpr (is<S, RGB8Container>)
            return run(st, ColourRule::RgbToI420,
                       [&](int h) { return (full ? ly::RAWToJ420 : ly::RAWToI420)(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, BGR8Container>)
            return run(st, ColourRule::RgbToI420, [&](int h) {
                return (full ? ly::RGB24ToJ420 : ly::RGB24ToI420)(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h);
            });
        else if constexpr (is<S, RGB565Container>)
            return run(st, ColourRule::RgbToI420,
                       [&](int h) { return ly::RGB565ToI420(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, I420AContainer>)
            return run(st, yuv,
                       [&](int h) { return ly::I420Copy(P8(s, 0), P8(s, 1), P8(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, I422Container>)
            return run(st, yuv,
                       [&](int h) { return ly::I422ToI420(P8(s, 0), P8(s, 1), P8(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, I444Container>)
            return run(st, yuv,
                       [&](int h) { return ly::I444ToI420(P8(s, 0), P8(s, 1), P8(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, I010Container>)
            return run(st, yuv, [&](int h) {
                return ly::I010ToI420(P16(s, 0), P16(s, 1), P16(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h);
            });
        else if constexpr (is<S, I210Container>)
            return run(st, yuv, [&](int h) {
                return ly::I210ToI420(P16(s, 0), P16(s, 1), P16(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h);
            });
        else if constexpr (is<S, I410Container>)
            return run(st, yuv, [&](int h) {
                // This libyuv has no I410ToI420: through a 10-bit 4:2:0 picture.
                const int cw = (w + 1) / 2;
                const int ch = (std::abs(h) + 1) / 2;
                std::vector<std::uint16_t> tmp(std::size_t(w) * std::abs(h) + 2 * std::size_t(cw) * ch);
                std::uint16_t* ty = tmp.data();
                std::uint16_t* tu = ty + std::size_t(w) * std::abs(h);
                std::uint16_t* tv = tu + std::size_t(cw) * ch;
                if (const int r = ly::I410ToI010(P16(s, 0), P16(s, 1), P16(s, 2), ty, w, tu, cw, tv, cw, w, h); r != 0)
                    return r;
                return ly::I010ToI420(ty, w, tu, cw, tv, cw, P8(d, 0), P8(d, 1), P8(d, 2), w, std::abs(h));
            });
        else if constexpr (is<S, NV12Container>)
            return run(st, yuv, [&](int h) { return ly::NV12ToI420(SY(s), SUV(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, NV21Container>)
            return run(st, yuv, [&](int h) { return ly::NV21ToI420(SY(s), SUV(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, YUYVContainer>)
            return run(st, yuv, [&](int h) { return ly::YUY2ToI420(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, UYVYContainer>)
            return run(st, yuv, [&](int h) { return ly::UYVYToI420(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else
            return -1;
    } else if constexpr (is<D, I422Container>) {
        if constexpr (is<S, I420Container>)
            return run(st, yuv,
                       [&](int h) { return ly::I420ToI422(P8(s, 0), P8(s, 1), P8(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, YUYVContainer>)
            return run(st, yuv, [&](int h) { return ly::YUY2ToI422(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else if constexpr (is<S, UYVYContainer>)
            return run(st, yuv, [&](int h) { return ly::UYVYToI422(PK(s), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else
            return -1;
    } else if constexpr (is<D, I444Container>) {
        if constexpr (is<S, I420Container>)
            return run(st, yuv,
                       [&](int h) { return ly::I420ToI444(P8(s, 0), P8(s, 1), P8(s, 2), P8(d, 0), P8(d, 1), P8(d, 2), w, h); });
        else
            return -1;
    } else if constexpr (is<D, I010Container>) {
        if constexpr (is<S, I420Container>)
            return run(st, yuv, [&](int h) {
                return ly::I420ToI010(P8(s, 0), P8(s, 1), P8(s, 2), P16(d, 0), P16(d, 1), P16(d, 2), w, h);
            });
        else
            return -1;
    } else if constexpr (is<D, NV12Container> || is<D, NV21Container>) {
        constexpr bool nv12 = is<D, NV12Container>;
        if constexpr (is<S, I420Container> || is<S, I420AContainer>)
            return run(st, yuv, [&](int h) {
                return (nv12 ? ly::I420ToNV12 : ly::I420ToNV21)(P8(s, 0), P8(s, 1), P8(s, 2), SY(d), SUV(d), w, h);
            });
        else if constexpr (is<S, I422Container>)
            // I422ToNV21 with U and V exchanged writes U first.
            return run(st, yuv, [&](int h) {
                return nv12 ? ly::I422ToNV21(P8(s, 0), P8(s, 2), P8(s, 1), SY(d), SUV(d), w, h)
                            : ly::I422ToNV21(P8(s, 0), P8(s, 1), P8(s, 2), SY(d), SUV(d), w, h);
            });
        else if constexpr (is<S, I444Container>)
            return run(st, yuv, [&](int h) {
                return (nv12 ? ly::I444ToNV12 : ly::I444ToNV21)(P8(s, 0), P8(s, 1), P8(s, 2), SY(d), SUV(d), w, h);
            });
        else if constexpr ((nv12 && is<S, NV21Container>) || (!nv12 && is<S, NV12Container>))
            return run(st, yuv, [&](int h) {
                ly::CopyPlane(SY(s), SY(d), w, h);
                const int ch = h < 0 ? -s.uv.height : s.uv.height;
                ly::SwapUVPlane(SUV(s), SUV(d), s.uv.width, ch);
                return 0;
            });
        else if constexpr (nv12 && is<S, YUYVContainer>)
            return run(st, yuv, [&](int h) { return ly::YUY2ToNV12(PK(s), SY(d), SUV(d), w, h); });
        else if constexpr (nv12 && is<S, UYVYContainer>)
            return run(st, yuv, [&](int h) { return ly::UYVYToNV12(PK(s), SY(d), SUV(d), w, h); });
        else
            return -1;
    } else if constexpr (is<D, YUYVContainer> || is<D, UYVYContainer>) {
        constexpr bool yuyv = is<D, YUYVContainer>;
        if constexpr (is<S, BGRA8Container>)
            return run(st, ColourRule::RgbToPackedYuv,
                       [&](int h) { return (yuyv ? ly::ARGBToYUY2 : ly::ARGBToUYVY)(PK(s), PK(d), w, h); });
        else if constexpr (is<S, I420Container>)
            return run(st, yuv, [&](int h) {
                return (yuyv ? ly::I420ToYUY2 : ly::I420ToUYVY)(P8(s, 0), P8(s, 1), P8(s, 2), PK(d), w, h);
            });
        else
            return -1;
    } else {
        return -1;
    }
}

template <std::size_t... I>
Container emptyOf(ContainerType type, std::index_sequence<I...>)
{
    Container c;
    ((std::size_t(type) == I ? (void)c.emplace<I>() : void()), ...);
    return c;
}

} // namespace

bool canConvert(ContainerType dest, ContainerType src)
{
    if (int(dest) < 0 || int(dest) > int(ContainerType::MJPEG) || int(src) < 0 || int(src) > int(ContainerType::MJPEG))
        return false;
    constexpr auto indices = std::make_index_sequence<std::variant_size_v<Container>>{};
    Container d = emptyOf(dest, indices);
    const Container s = emptyOf(src, indices);
    ImageMeta sm;
    ImageMeta dm;
    return std::visit(
        [&](auto& dc, const auto& sc) {
            using D = circles::detail::Plain<decltype(dc)>;
            using S = circles::detail::Plain<decltype(sc)>;
            if constexpr (is<D, Monostate> || is<S, Monostate> || is<D, MJPEGContainer> || is<S, MJPEGContainer> || is<D, S>)
                return false;
            else {
                Step st{sm, dm, false, 0, 0, true};
                return step(dc, sc, st) == 0;
            }
        },
        d, s);
}

ConvertError convert(const main_mem::Image& src, main_mem::Image& dest, bool resolveMirrorY)
{
    const Container& s = src.getContainer();
    Container& d = dest.getContainer();
    return std::visit(
        [&](auto& dc, const auto& sc) -> ConvertError {
            using D = circles::detail::Plain<decltype(dc)>;
            using S = circles::detail::Plain<decltype(sc)>;
            if constexpr (is<D, Monostate> || is<S, Monostate> || is<D, MJPEGContainer> || is<S, MJPEGContainer> || is<D, S>)
                return -1;
            else {
                const auto size = getSize(s);
                Step st{src.getMeta(), dest.getMeta(), resolveMirrorY, size.width, size.height};
                if (size.width > 0 && size.height > 0 &&
                    (!holdsPicture(d, size.width, size.height) || !holdsPicture(s, size.width, size.height))) {
                    // Refuse before any byte is written, unless the pair is refused anyway.
                    return -1;
                }
                return step(dc, sc, st);
            }
        },
        d, s);
}

Result<main_mem::Image, ConvertError> allocateAndConvert(MainMemoryPool& pool, const main_mem::Image& src, ContainerType format,
                                                         bool resolveMirrorY)
{
    if (format == ContainerType::MJPEG || format == ContainerType::INVALID)
        return Result<main_mem::Image, ConvertError>::fromError(-1);
    Container c = allocateOfFormat(pool, format, getSize(src.getContainer()));
    if (!isValid(c))
        return Result<main_mem::Image, ConvertError>::fromError(-1);
    main_mem::Image dest(std::move(c), src.getMeta());
    if (const ConvertError r = convert(src, dest, resolveMirrorY); r != 0)
        return Result<main_mem::Image, ConvertError>::fromError(r);
    return dest;
}

} // namespace circles::libyuv
