#pragma once

#include <circles/main_mem/main_memory_container.h>

#include <cstdint>

// Plane data as libyuv takes it: bytes, or 16-bit samples.
namespace circles::libyuv::impl {

template <typename T>
const std::uint8_t* bytes(const MainMemoryBufferSpan2d<T>& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data);
}
template <typename T>
std::uint8_t* bytes(MainMemoryBufferSpan2d<T>& s)
{
    return reinterpret_cast<std::uint8_t*>(s.data);
}
template <typename T>
const std::uint16_t* samples(const MainMemoryBufferSpan2d<T>& s)
{
    return reinterpret_cast<const std::uint16_t*>(s.data);
}
template <typename T>
std::uint16_t* samples(MainMemoryBufferSpan2d<T>& s)
{
    return reinterpret_cast<std::uint16_t*>(s.data);
}

} // namespace circles::libyuv::impl

// Data and stride of a plane as libyuv takes them; 16-bit planes count their strides in samples.
#define CIRCLES_P8(c, i) ::circles::libyuv::impl::bytes((c).planes[i]), (c).planes[i].stride
#define CIRCLES_P16(c, i) ::circles::libyuv::impl::samples((c).planes[i]), (c).planes[i].stride / 2
