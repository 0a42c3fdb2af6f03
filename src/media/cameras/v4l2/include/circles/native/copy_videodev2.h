#pragma once

#include <circles/image.h>
#include <circles/main_mem/main_memory_pool.h>
#include <circles/result.h>

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace circles::native {

// One plane of a driver buffer as it was mapped.
struct MappedPlane {
    void* data = nullptr;
    std::size_t length = 0;
};

using V4l2BufferHook = std::function<void(const v4l2_buffer&, const v4l2_format&, void*)>;

// A pooled copy of a dequeued buffer of a packed single-plane format. `mappedPlanes` (one per
// plane) is required for memory-mapped buffers. The driver's figures are outside input: a frame
// larger than what the buffer reports as used, or than what was mapped, is refused with -2.
Result<main_mem::Image, std::int32_t> allocateAndCopy(MainMemoryPool& pool, const v4l2_buffer& buf, const v4l2_format& format,
                                                      const std::vector<MappedPlane>* mappedPlanes, const V4l2BufferHook& hook);

// A BGRA8 image from window icon data: one 32-bit ARGB value in the low half of each 64-bit word.
Result<main_mem::Image, std::int32_t> allocateFromLongArgb(MainMemoryPool& pool, std::uint32_t width, std::uint32_t height,
                                                           const unsigned long* data);

} // namespace circles::native
