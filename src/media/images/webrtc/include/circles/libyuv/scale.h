#pragma once

#include <circles/libyuv/copy.h>

namespace circles::libyuv {

enum class ScaleQuality : std::int32_t { Best = 0, Fast = 1 };

// 0 success; -1 differing or unscalable formats, no usable destination, refused arguments.
using ScaleError = std::int32_t;

// The whole source into the whole destination (same format); sizes are each container's own.
ScaleError scale(const main_mem::Container& source, main_mem::Container& destination, ScaleQuality quality);
bool canScale(const main_mem::Container& container);

Result<main_mem::Container, ScaleError> allocateAndScale(MainMemoryPool& pool, const main_mem::Container& source,
                                                         const calls::math::geometry::Size& size, ScaleQuality quality);
Result<main_mem::Image, ScaleError> allocateAndScale(MainMemoryPool& pool, const main_mem::Image& image,
                                                     const calls::math::geometry::Size& size, ScaleQuality quality);

} // namespace circles::libyuv
