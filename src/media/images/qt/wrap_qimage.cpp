#include <circles/qt/wrap_qimage.h>

#include <QMetaType>

namespace circles::qt {

namespace {

using namespace circles::main_mem;

const int metaTypeRegistered = qRegisterMetaType<circles::Image>("circles::Image");

ContainerType toContainerType(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA8888:
        return ContainerType::RGBA8;
    case QImage::Format_ARGB32:
        return ContainerType::BGRA8;
    case QImage::Format_RGBX8888:
        return ContainerType::RGBX8;
    case QImage::Format_RGB32:
        return ContainerType::BGRX8;
    case QImage::Format_RGB888:
        return ContainerType::RGB8;
    case QImage::Format_BGR888:
        return ContainerType::BGR8;
    default:
        return ContainerType::INVALID;
    }
}

QImage::Format toQImageFormat(int format)
{
    switch (ContainerType(format)) {
    case ContainerType::RGBA8:
        return QImage::Format_RGBA8888;
    case ContainerType::BGRA8:
        return QImage::Format_ARGB32;
    case ContainerType::RGBX8:
        return QImage::Format_RGBX8888;
    case ContainerType::BGRX8:
        return QImage::Format_RGB32;
    case ContainerType::RGB8:
        return QImage::Format_RGB888;
    case ContainerType::BGR8:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_Invalid;
    }
}

template <typename C>
Container packed(SPtr<MainMemoryBufferBase> buffer, const uchar* bits, int w, int h, int stride)
{
    C c;
    c.buffer = std::move(buffer);
    c.plane = {reinterpret_cast<typename C::Pixel*>(const_cast<uchar*>(bits)), w, h, stride};
    return c;
}

const SPtr<MainMemoryBufferBase>* firstBuffer(const Container& container)
{
    return std::visit(
        [](const auto& c) -> const SPtr<MainMemoryBufferBase>* {
            using C = circles::detail::Plain<decltype(c)>;
            if constexpr (circles::detail::isPacked<C> || circles::detail::isRaw<C>)
                return &c.buffer;
            else if constexpr (circles::detail::isPlanar<C> || circles::detail::isSemiPlanar<C>)
                return c.buffers.size() > 0 ? &c.buffers.items()[0] : nullptr;
            else
                return nullptr;
        },
        container);
}

} // namespace

bool canWrap(const QImage& image) { return toContainerType(image.format()) != ContainerType::INVALID; }

bool canWrap(const main_mem::Image& image) { return toQImageFormat(image.format()) != QImage::Format_Invalid; }

bool canWrap(const circles::Image& image)
{
    const auto* main = std::get_if<main_mem::Image>(&image.variant());
    return main && canWrap(*main);
}

Container wrapInContainer(QImage&& image)
{
    const ContainerType type = toContainerType(image.format());
    if (type == ContainerType::INVALID) {
        CALLS_ASSERT_MSG(!canWrap(image), "canWrap(QImage) and wrap(QImage) are inconsistent");
        return {};
    }
    const uchar* bits = image.constBits();
    const int w = image.width();
    const int h = image.height();
    const int stride = int(image.bytesPerLine());
    auto buffer = std::make_shared<QImageMainMemoryBuffer>(std::move(image));
    switch (type) {
    case ContainerType::RGBA8:
        return packed<RGBA8Container>(buffer, bits, w, h, stride);
    case ContainerType::BGRA8:
        return packed<BGRA8Container>(buffer, bits, w, h, stride);
    case ContainerType::RGBX8:
        return packed<RGBX8Container>(buffer, bits, w, h, stride);
    case ContainerType::BGRX8:
        return packed<BGRX8Container>(buffer, bits, w, h, stride);
    case ContainerType::RGB8:
        return packed<RGB8Container>(buffer, bits, w, h, stride);
    default:
        return packed<BGR8Container>(buffer, bits, w, h, stride);
    }
}

main_mem::Image wrapInImage(QImage&& image)
{
    ImageMeta meta;
    meta.sourceKey = image.cacheKey();
    return main_mem::Image(wrapInContainer(std::move(image)), meta);
}

QImage wrapInQImage(const main_mem::Image& image)
{
    if (const auto* buffer = firstBuffer(image.container); buffer && *buffer) {
        if (const auto* wrapped = dynamic_cast<const QImageMainMemoryBuffer*>(buffer->get()))
            return wrapped->image();
    }
    const QImage::Format format = toQImageFormat(image.format());
    if (format == QImage::Format_Invalid)
        return {};
    return std::visit(
        [format](const auto& c) -> QImage {
            using C = circles::detail::Plain<decltype(c)>;
            if constexpr (circles::detail::isPacked<C>)
                return QImage(reinterpret_cast<const uchar*>(c.plane.data), c.plane.width, c.plane.height, c.plane.stride,
                              format);
            else
                return {};
        },
        image.container);
}

QImage wrapInQImage(const circles::Image& image)
{
    if (std::holds_alternative<video_mem::Image>(image.variant())) {
        CALLS_ASSERT_MSG(false, "Video memory container can't be wrapped in QImage");
        return {};
    }
    if (const auto* main = std::get_if<main_mem::Image>(&image.variant()))
        return wrapInQImage(*main);
    return {};
}

} // namespace circles::qt
