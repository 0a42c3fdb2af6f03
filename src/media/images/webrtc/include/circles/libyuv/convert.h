#pragma once

#include <circles/libyuv/copy.h>

namespace circles::libyuv {

// 0 success; -1 a pair outside the table or no usable destination; else libyuv's own code.
using ConvertError = std::int32_t;

// Converts src's pixels into dest's planes (of the source's size or larger; smaller is -1) and sets
// dest's colour metadata and mirror flag. `resolveMirrorY` stores an upside-down source upright.
ConvertError convert(const main_mem::Image& src, main_mem::Image& dest, bool resolveMirrorY);

// A new image of `format` in one pool buffer, converted from src. MJPEG and Invalid are -1 without a pool request.
Result<main_mem::Image, ConvertError> allocateAndConvert(MainMemoryPool& pool, const main_mem::Image& src,
                                                         main_mem::ContainerType format, bool resolveMirrorY);

template <main_mem::ContainerType F>
Result<main_mem::Image, ConvertError> allocateAndConvert(MainMemoryPool& pool, const main_mem::Image& src, bool resolveMirrorY)
{
    static_assert(F != main_mem::ContainerType::INVALID && F != main_mem::ContainerType::MJPEG);
    return allocateAndConvert(pool, src, F, resolveMirrorY);
}

// Whether the pair (destination, source) has a conversion.
bool canConvert(main_mem::ContainerType dest, main_mem::ContainerType src);

} // namespace circles::libyuv
