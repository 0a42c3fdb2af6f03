#pragma once

#include <cstdint>

// Pixel elements; the member order is the byte order in memory.
namespace circles::main_mem {

struct RGBA8Pixel {
    std::uint8_t r, g, b, a;
};
struct BGRA8Pixel {
    std::uint8_t b, g, r, a;
};
struct RGBX8Pixel {
    std::uint8_t r, g, b, x;
};
struct BGRX8Pixel {
    std::uint8_t b, g, r, x;
};
struct RGB8Pixel {
    std::uint8_t r, g, b;
};
struct BGR8Pixel {
    std::uint8_t b, g, r;
};
struct RGB565Pixel {
    std::uint16_t value;
};
// Two horizontally adjacent pixels each.
struct YUYVPixel {
    std::uint8_t y0, u, y1, v;
};
struct UYVYPixel {
    std::uint8_t u, y0, v, y1;
};
struct UV8Pixel {
    std::uint8_t u, v;
};
struct VU8Pixel {
    std::uint8_t v, u;
};
struct MJPEGTag {};

static_assert(sizeof(RGB8Pixel) == 3 && sizeof(RGB565Pixel) == 2 && sizeof(YUYVPixel) == 4 && sizeof(UV8Pixel) == 2);

} // namespace circles::main_mem
