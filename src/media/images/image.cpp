#include <circles/image.h>

namespace circles {

using calls::math::geometry::Rect;
using calls::math::geometry::Size;

Rect toBufferRect(const Rect& rect, const ImageMeta& meta, std::int32_t w, std::int32_t h)
{
    Rect r = rect;
    switch (meta.rotation) {
    case ImageRotation::Rotation180:
        r = {w - rect.x - rect.w, h - rect.y - rect.h, rect.w, rect.h};
        break;
    case ImageRotation::Rotation90:
        r = {rect.y, h - rect.x - rect.w, rect.h, rect.w};
        break;
    case ImageRotation::Rotation270:
        r = {w - rect.y - rect.h, rect.x, rect.h, rect.w};
        break;
    default:
        break;
    }
    if (meta.mirrorX)
        r.x = w - r.w - r.x;
    if (meta.mirrorY)
        r.y = h - r.h - r.y;
    return r;
}

Size orient(const Size& size, ImageRotation rotation)
{
    if (rotation == ImageRotation::Rotation90 || rotation == ImageRotation::Rotation270)
        return {size.height, size.width};
    return size;
}

namespace main_mem {

std::string_view getImageFormatName(int format)
{
    if (format < 0 || format >= int(containerTypeNames.size()))
        return {};
    return containerTypeNames[format];
}

std::string_view Image::getImageFormatName() const { return main_mem::getImageFormatName(format()); }

void Image::crop(const Rect& rect)
{
    const Size size = getSize(container);
    main_mem::crop(container, toBufferRect(rect, meta, size.width, size.height));
}

} // namespace main_mem

namespace video_mem {

namespace {

bool isPlaneValid(const Plane& p)
{
    return p.handle > 0 && p.left <= p.right && p.right - p.left <= p.width && p.top <= p.bottom && p.bottom - p.top <= p.height;
}

// Narrows the region by a rectangle given relative to its current left-top corner.
void narrow(Plane& p, const Rect& r)
{
    const std::int32_t leftOffset = std::max(r.x, 0);
    const std::int32_t topOffset = std::max(r.y, 0);
    const std::int32_t rightOffset = std::min(r.x + r.w, p.right - p.left);
    const std::int32_t bottomOffset = std::min(r.y + r.h, p.bottom - p.top);
    if (rightOffset < leftOffset || bottomOffset < topOffset) {
        p.right = p.left;
        p.bottom = p.top;
        return;
    }
    p.right = p.left + rightOffset;
    p.bottom = p.top + bottomOffset;
    p.left += leftOffset;
    p.top += topOffset;
}

} // namespace

bool isValid(const Container& container)
{
    return std::visit(
        [](const auto& c) -> bool {
            if constexpr (std::is_same_v<detail::Plain<decltype(c)>, Monostate>)
                return false;
            else
                return std::all_of(c.planes.begin(), c.planes.end(), isPlaneValid);
        },
        container);
}

bool isEmpty(const Container& container)
{
    return std::visit(
        [](const auto& c) -> bool {
            if constexpr (std::is_same_v<detail::Plain<decltype(c)>, Monostate>)
                return true;
            else
                return std::any_of(c.planes.begin(), c.planes.end(),
                                   [](const Plane& p) { return p.right <= p.left || p.bottom <= p.top; });
        },
        container);
}

Size getSize(const Container& container)
{
    return std::visit(
        [](const auto& c) -> Size {
            if constexpr (std::is_same_v<detail::Plain<decltype(c)>, Monostate>)
                return {};
            else
                return {c.planes[0].right - c.planes[0].left, c.planes[0].bottom - c.planes[0].top};
        },
        container);
}

void crop(Container& container, const Rect& rect)
{
    std::visit(
        [&rect](auto& c) {
            using C = detail::Plain<decltype(c)>;
            if constexpr (!std::is_same_v<C, Monostate>) {
                const Rect aligned = main_mem::alignToChromaGrid(rect, C::subsamplingX, C::subsamplingY);
                const Rect chroma = main_mem::subsampled(aligned, C::subsamplingX, C::subsamplingY);
                for (std::size_t i = 0; i < C::planeCount; ++i) {
                    // The alpha plane of I420A is laid out as Y.
                    const bool likeLuma = i == 0 || i == 3;
                    narrow(c.planes[i], likeLuma ? aligned : chroma);
                }
            }
        },
        container);
}

void Image::crop(const Rect& rect)
{
    const Size size = getSize(container);
    video_mem::crop(container, toBufferRect(rect, meta, size.width, size.height));
}

} // namespace video_mem

namespace {

const ImageMeta& threadDefaultMeta()
{
    thread_local const ImageMeta meta;
    return meta;
}

// What a writer of an empty image's metadata gets: the defaults again on every call, so that a
// write cannot leak into later reads.
ImageMeta& threadScratchMeta()
{
    thread_local ImageMeta meta;
    meta = ImageMeta{};
    return meta;
}

} // namespace

bool Image::isValid() const
{
    return std::visit(
        [](const auto& image) -> bool {
            if constexpr (std::is_same_v<detail::Plain<decltype(image)>, Monostate>)
                return false;
            else
                return image.isValid();
        },
        m_imageVar);
}

const ImageMeta& Image::getMeta() const
{
    return std::visit(
        [](const auto& image) -> const ImageMeta& {
            if constexpr (std::is_same_v<detail::Plain<decltype(image)>, Monostate>)
                return threadDefaultMeta();
            else
                return image.getMeta();
        },
        m_imageVar);
}

ImageMeta& Image::getMeta()
{
    CALLS_ASSERT(!std::holds_alternative<Monostate>(m_imageVar));
    return std::visit(
        [](auto& image) -> ImageMeta& {
            if constexpr (std::is_same_v<detail::Plain<decltype(image)>, Monostate>)
                return threadScratchMeta();
            else
                return image.getMeta();
        },
        m_imageVar);
}

Size Image::getOrientedSize() const
{
    return std::visit(
        [](const auto& image) -> Size {
            if constexpr (std::is_same_v<detail::Plain<decltype(image)>, Monostate>)
                return {};
            else
                return image.getOrientedSize();
        },
        m_imageVar);
}

void Image::crop(const Rect& rect)
{
    std::visit(
        [&rect](auto& image) {
            if constexpr (!std::is_same_v<detail::Plain<decltype(image)>, Monostate>)
                image.crop(rect);
        },
        m_imageVar);
}

} // namespace circles
