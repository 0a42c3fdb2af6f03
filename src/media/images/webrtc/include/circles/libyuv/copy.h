#pragma once

#include <circles/main_mem/main_memory_layout.h>
#include <circles/result.h>

#include <cstdint>

namespace circles {

// 0 success; -1 refused arguments or no usable buffer; -2 an invalid source.
using CopyMemError = std::int32_t;

// Copies `height` rows of divAndRoundUp(width, blockPixels) * blockBytes bytes; a negative height
// reads the source bottom-up.
int copyPackedPlane(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                    int blockBytes, int blockPixels);

// True when the container's planes hold a picture of w x h in its own format (sizes and strides),
// so that no routine reads or writes past them.
bool holdsPicture(const main_mem::Container& container, std::int32_t w, std::int32_t h);

namespace libyuv {

// Copies src into dest of the same format; a dest too small for src is refused with -1.
CopyMemError copy(const main_mem::Container& src, main_mem::Container& dest);

} // namespace libyuv

namespace main_mem {

// A copy of the image in one buffer of the pool, sharing nothing with the source.
Result<Image, CopyMemError> allocateContainer(MainMemoryPool& pool, const Image& image);

// A new empty container of the format laid out in one pool buffer; Invalid and MJPEG give Invalid.
Container allocateOfFormat(MainMemoryPool& pool, ContainerType format, const calls::math::geometry::Size& size);

} // namespace main_mem
} // namespace circles
