#pragma once

#include <circles/image.h>

#include <QImage>
#include <QMetaType>

// QImage and circles images viewed as each other, without copying pixels.
namespace circles::qt {

// Keeps the wrapped QImage (and so its shared pixels) alive for as long as any container holds it.
class QImageMainMemoryBuffer final : public MainMemoryBufferBase {
public:
    explicit QImageMainMemoryBuffer(QImage&& image)
        : m_image(std::move(image))
    {
    }
    const void* data() const override { return m_image.constBits(); }
    void* data() override { return const_cast<uchar*>(m_image.constBits()); }
    std::size_t size() const override { return std::size_t(m_image.sizeInBytes()); }
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

// The six 8-bit RGB layouts both sides know.
bool canWrap(const QImage& image);
bool canWrap(const main_mem::Image& image);
bool canWrap(const Image& image);

main_mem::Container wrapInContainer(QImage&& image);
// Default metadata, with the QImage's cache key as the source key.
main_mem::Image wrapInImage(QImage&& image);

// A QImage over the image's own memory (or the QImage it came from). It borrows the pixels: keep
// the circles image alive while it is used, and copy it before keeping it longer. Null when the
// format has no Qt counterpart.
QImage wrapInQImage(const main_mem::Image& image);
QImage wrapInQImage(const Image& image);

} // namespace circles::qt

Q_DECLARE_METATYPE(circles::Image)
