#pragma once

#include <circles/main_mem/main_memory_buffer.h>
#include <circles/main_mem/pixels.h>
#include <circles/types.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace circles {

// A view of one plane. The stride counts bytes for every element type, 16-bit planes included.
template <typename T>
struct MainMemoryBufferSpan2d {
    T* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

// Up to N shared buffer references held in place. Moving leaves the source empty.
template <std::size_t N>
class BufferList {
public:
    BufferList() = default;
    BufferList(const BufferList&) = default;
    BufferList& operator=(const BufferList&) = default;
    BufferList(BufferList&& other) noexcept
        : m_items(std::move(other.m_items))
        , m_count(std::exchange(other.m_count, 0))
    {
    }
    BufferList& operator=(BufferList&& other) noexcept
    {
        m_items = std::move(other.m_items);
        m_count = std::exchange(other.m_count, 0);
        return *this;
    }

    // False when the list is full.
    bool push_back(SPtr<MainMemoryBufferBase> buffer)
    {
        if (m_count >= N)
            return false;
        m_items[m_count++] = std::move(buffer);
        return true;
    }
    std::size_t size() const { return m_count; }
    std::span<const SPtr<MainMemoryBufferBase>> items() const { return {m_items.data(), m_count}; }

private:
    Array<SPtr<MainMemoryBufferBase>, N> m_items{};
    std::uint64_t m_count = 0;
};

template <typename P>
struct PackedMainMemoryContainer {
    using Pixel = P;
    SPtr<MainMemoryBufferBase> buffer;
    MainMemoryBufferSpan2d<P> plane;
};

// Planes in the order Y, U, V (, A); SX/SY are the subsampling factors of planes 1, 2 and 3.
template <std::size_t N, typename T, int SX1, int SY1, int SX2, int SY2, int SX3, int SY3>
struct PlanarMainMemoryContainer {
    using Sample = T;
    static constexpr std::size_t planeCount = N;
    static constexpr Array<int, 4> subsamplingX{1, SX1, SX2, SX3};
    static constexpr Array<int, 4> subsamplingY{1, SY1, SY2, SY3};
    BufferList<N> buffers;
    Array<MainMemoryBufferSpan2d<T>, N> planes{};
};

template <typename T, typename UV, int SX, int SY>
struct SemiPlanarMainMemoryContainer {
    using Sample = T;
    using ChromaPixel = UV;
    static constexpr int subsamplingX = SX;
    static constexpr int subsamplingY = SY;
    BufferList<2> buffers;
    MainMemoryBufferSpan2d<T> y;
    MainMemoryBufferSpan2d<UV> uv;
};

template <typename T, typename Tag>
struct RawMainMemoryContainer {
    SPtr<MainMemoryBufferBase> buffer;
    const T* begin = nullptr;
    const T* end = nullptr;
};

namespace main_mem {

enum class ContainerType : int {
    INVALID,
    ALPHA8,
    RGBA8,
    BGRA8,
    RGBX8,
    BGRX8,
    RGB8,
    BGR8,
    RGB565,
    I420,
    I420A,
    I422,
    I444,
    I010,
    I210,
    I410,
    NV12,
    NV21,
    YUYV,
    UYVY,
    MJPEG,
};

inline constexpr Array<std::string_view, 21> containerTypeNames{"Invalid", "Alpha8", "RGBA8", "BGRA8", "RGBX8", "BGRX8", "RGB8",
                                                                "BGR8",    "RGB565", "I420",  "I420A", "I422",  "I444",  "I010",
                                                                "I210",    "I410",   "NV12",  "NV21",  "YUYV",  "UYVY",  "MJPEG"};

using Alpha8Container = PackedMainMemoryContainer<unsigned char>;
using RGBA8Container = PackedMainMemoryContainer<RGBA8Pixel>;
using BGRA8Container = PackedMainMemoryContainer<BGRA8Pixel>;
using RGBX8Container = PackedMainMemoryContainer<RGBX8Pixel>;
using BGRX8Container = PackedMainMemoryContainer<BGRX8Pixel>;
using RGB8Container = PackedMainMemoryContainer<RGB8Pixel>;
using BGR8Container = PackedMainMemoryContainer<BGR8Pixel>;
using RGB565Container = PackedMainMemoryContainer<RGB565Pixel>;
using I420Container = PlanarMainMemoryContainer<3, unsigned char, 2, 2, 2, 2, 1, 1>;
using I420AContainer = PlanarMainMemoryContainer<4, unsigned char, 2, 2, 2, 2, 1, 1>;
using I422Container = PlanarMainMemoryContainer<3, unsigned char, 2, 1, 2, 1, 1, 1>;
using I444Container = PlanarMainMemoryContainer<3, unsigned char, 1, 1, 1, 1, 1, 1>;
using I010Container = PlanarMainMemoryContainer<3, unsigned short, 2, 2, 2, 2, 1, 1>;
using I210Container = PlanarMainMemoryContainer<3, unsigned short, 2, 1, 2, 1, 1, 1>;
using I410Container = PlanarMainMemoryContainer<3, unsigned short, 1, 1, 1, 1, 1, 1>;
using NV12Container = SemiPlanarMainMemoryContainer<unsigned char, UV8Pixel, 2, 2>;
using NV21Container = SemiPlanarMainMemoryContainer<unsigned char, VU8Pixel, 2, 2>;
using YUYVContainer = PackedMainMemoryContainer<YUYVPixel>;
using UYVYContainer = PackedMainMemoryContainer<UYVYPixel>;
using MJPEGContainer = RawMainMemoryContainer<unsigned char, MJPEGTag>;

// The alternative's index is the format number.
using Container =
    Variant<Monostate, Alpha8Container, RGBA8Container, BGRA8Container, RGBX8Container, BGRX8Container, RGB8Container,
            BGR8Container, RGB565Container, I420Container, I420AContainer, I422Container, I444Container, I010Container,
            I210Container, I410Container, NV12Container, NV21Container, YUYVContainer, UYVYContainer, MJPEGContainer>;

template <ContainerType type>
using ContainerOf = std::variant_alternative_t<static_cast<std::size_t>(type), Container>;

} // namespace main_mem
} // namespace circles
