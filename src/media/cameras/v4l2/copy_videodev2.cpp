#include "circles/native/copy_videodev2.h"

#include "foundation/assert.h"

#include <circles/libyuv/copy.h>

#include <spdlog/spdlog.h>

#include <cstring>
#include <limits>

namespace circles::native {

namespace {

template <typename Pixel>
main_mem::Container wrapPacked(void* data, std::int32_t width, std::int32_t height, std::int32_t stride)
{
    PackedMainMemoryContainer<Pixel> container;
    container.plane = {static_cast<Pixel*>(data), width, height, stride};
    return main_mem::Container(std::move(container));
}

// The wrapped plane and the bytes a picture of that size reads.
struct Wrapped {
    main_mem::Container container;
    std::int64_t rowBytes = 0;
};

bool wrap(std::uint32_t fourcc, void* data, std::int32_t width, std::int32_t height, std::int32_t stride, Wrapped& out)
{
    const auto w = std::int64_t(width);
    switch (fourcc) {
    case v4l2_fourcc('A', 'B', '2', '4'):
        out = {wrapPacked<main_mem::RGBA8Pixel>(data, width, height, stride), 4 * w};
        return true;
    case v4l2_fourcc('R', 'A', '2', '4'):
        out = {wrapPacked<main_mem::BGRA8Pixel>(data, width, height, stride), 4 * w};
        return true;
    case v4l2_fourcc('X', 'B', '2', '4'):
        out = {wrapPacked<main_mem::RGBX8Pixel>(data, width, height, stride), 4 * w};
        return true;
    case v4l2_fourcc('R', 'X', '2', '4'):
        out = {wrapPacked<main_mem::BGRX8Pixel>(data, width, height, stride), 4 * w};
        return true;
    case v4l2_fourcc('R', 'G', 'B', '3'):
        out = {wrapPacked<main_mem::RGB8Pixel>(data, width, height, stride), 3 * w};
        return true;
    case v4l2_fourcc('B', 'G', 'R', '3'):
        out = {wrapPacked<main_mem::BGR8Pixel>(data, width, height, stride), 3 * w};
        return true;
    case v4l2_fourcc('R', 'G', 'B', 'P'):
        out = {wrapPacked<main_mem::RGB565Pixel>(data, width, height, stride), 2 * w};
        return true;
    case v4l2_fourcc('Y', 'U', 'Y', 'V'):
        out = {wrapPacked<main_mem::YUYVPixel>(data, width, height, stride), 4 * ((w + 1) / 2)};
        return true;
    case v4l2_fourcc('U', 'Y', 'V', 'Y'):
        out = {wrapPacked<main_mem::UYVYPixel>(data, width, height, stride), 4 * ((w + 1) / 2)};
        return true;
    default:
        return false;
    }
}

using ImageResult = Result<main_mem::Image, std::int32_t>;

} // namespace

ImageResult allocateAndCopy(MainMemoryPool& pool, const v4l2_buffer& buf, const v4l2_format& format,
                            const std::vector<MappedPlane>* mappedPlanes, const V4l2BufferHook& hook)
{
    const bool multiPlanar = buf.type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    if (!multiPlanar && buf.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
        CALLS_ASSERT_MSG(false, "Unsupported buffer type");
        return ImageResult::fromError(-1);
    }
    if (multiPlanar && !buf.m.planes) {
        CALLS_ASSERT(buf.m.planes);
        return ImageResult::fromError(-1);
    }

    const std::uint32_t planeCount = multiPlanar ? buf.length : 1;
    if (planeCount == 0)
        return ImageResult::fromError(-1);
    std::vector<MappedPlane> planes(planeCount);
    if (buf.memory == V4L2_MEMORY_MMAP) {
        if (!mappedPlanes || mappedPlanes->size() < planeCount) {
            CALLS_ASSERT(mappedPlanes && mappedPlanes->size() >= planeCount);
            return ImageResult::fromError(-1);
        }
        for (std::uint32_t i = 0; i < planeCount; ++i) {
            CALLS_ASSERT((*mappedPlanes)[i].data);
            planes[i] = (*mappedPlanes)[i];
        }
    } else if (buf.memory == V4L2_MEMORY_USERPTR) {
        if (multiPlanar) {
            for (std::uint32_t i = 0; i < planeCount; ++i)
                planes[i] = {reinterpret_cast<void*>(buf.m.planes[i].m.userptr), buf.m.planes[i].length};
        } else {
            planes[0] = {reinterpret_cast<void*>(buf.m.userptr), buf.length};
        }
    } else {
        return ImageResult::fromError(-1);
    }

    if (hook)
        hook(buf, format, planes[0].data);

    ImageMeta meta;
    meta.timestampNs = std::int64_t(buf.timestamp.tv_sec) * 1000000000 + std::int64_t(buf.timestamp.tv_usec) * 1000;
    const std::uint32_t quantization = multiPlanar ? format.fmt.pix_mp.quantization : format.fmt.pix.quantization;
    const std::uint32_t colorspace = multiPlanar ? format.fmt.pix_mp.colorspace : format.fmt.pix.colorspace;
    if (quantization == V4L2_QUANTIZATION_FULL_RANGE)
        meta.colorRange = ImageColorRange::Full;
    meta.colorStandard = colorspace == V4L2_COLORSPACE_SMPTE170M ? ImageColorStandard::BT601 : ImageColorStandard::BT709;

    const std::uint32_t fourcc = multiPlanar ? format.fmt.pix_mp.pixelformat : format.fmt.pix.pixelformat;
    const std::uint32_t width = multiPlanar ? format.fmt.pix_mp.width : format.fmt.pix.width;
    const std::uint32_t height = multiPlanar ? format.fmt.pix_mp.height : format.fmt.pix.height;
    std::uint32_t stride = multiPlanar ? format.fmt.pix_mp.plane_fmt[0].bytesperline : format.fmt.pix.bytesperline;
    const std::uint32_t bytesUsed = multiPlanar ? buf.m.planes[0].bytesused : buf.bytesused;
    constexpr auto kMax = std::uint32_t(std::numeric_limits<std::int32_t>::max());
    if (width > kMax || height > kMax) {
        spdlog::error("V4L2 frame of {}x{} refused", width, height);
        return ImageResult::fromError(-2);
    }
    if (stride == 0 && height != 0)
        stride = bytesUsed / height;

    Wrapped wrapped;
    if (!wrap(fourcc, planes[0].data, std::int32_t(width), std::int32_t(height), std::int32_t(std::min(stride, kMax)), wrapped)) {
        CALLS_ASSERT_MSG(false, "Unsupported pixel format");
        return ImageResult::fromError(-1);
    }

    // Never read past what the driver filled in or what is mapped.
    const std::uint64_t available = std::min<std::uint64_t>(bytesUsed, planes[0].length);
    const std::uint64_t needed =
        height == 0 ? 0 : std::uint64_t(stride) * (height - 1) + std::uint64_t(std::max<std::int64_t>(wrapped.rowBytes, 0));
    if (needed > available) {
        spdlog::error("V4L2 buffer {} dropped: a {}x{} frame with stride {} needs {} bytes, {} used, {} mapped", buf.index, width,
                      height, stride, needed, bytesUsed, planes[0].length);
        return ImageResult::fromError(-2);
    }

    const main_mem::Image source(std::move(wrapped.container), meta);
    return main_mem::allocateContainer(pool, source);
}

ImageResult allocateFromLongArgb(MainMemoryPool& pool, std::uint32_t width, std::uint32_t height, const unsigned long* data)
{
    if (width == 0 || height == 0 || !data)
        return ImageResult::fromError(-1);
    const std::uint64_t count = std::uint64_t(width) * height;
    if (width > 0x7fffffffu / 4 || height > 0x7fffffffu || count * 4 > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return ImageResult::fromError(-1);
    auto buffer = pool.allocate(MainMemoryBufferMeta(std::size_t(count * 4), 16));
    if (!buffer || !buffer->data())
        return ImageResult::fromError(-2);
    auto* pixels = static_cast<std::uint32_t*>(buffer->data());
    for (std::uint64_t i = 0; i < count; ++i)
        pixels[i] = std::uint32_t(data[i] & 0xffffffffu);
    PackedMainMemoryContainer<main_mem::BGRA8Pixel> container;
    container.plane = {static_cast<main_mem::BGRA8Pixel*>(buffer->data()), std::int32_t(width), std::int32_t(height),
                       std::int32_t(width * 4)};
    container.buffer = std::move(buffer);
    return main_mem::Image(main_mem::Container(std::move(container)), ImageMeta{});
}

} // namespace circles::native
