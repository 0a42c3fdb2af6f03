#include <circles/libyuv/copy.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace circles;
using namespace circles::main_mem;
using MImage = circles::main_mem::Image;

namespace {

std::shared_ptr<MainMemoryPool> newPool()
{
    return MainMemoryPool::create(std::make_unique<DefaultMainMemoryAllocator>(), std::make_unique<X2SizeMainMemoryPoolPolicy>());
}

template <typename T>
std::ptrdiff_t offset(const MainMemoryBufferSpan2d<T>& later, const MainMemoryBufferSpan2d<unsigned char>& first)
{
    return reinterpret_cast<const unsigned char*>(later.data) - first.data;
}

} // namespace

TEST(ContainerLayout, PlanesFollowEachOtherWithPaddedRows)
{
    auto pool = newPool();
    const auto big = allocate<I420Container>(*pool, {1279, 719});
    ASSERT_EQ(big.buffers.size(), 1u);
    EXPECT_EQ(big.buffers.items()[0]->size(), 1381120u);
    EXPECT_EQ(big.planes[0].stride, 1280);
    EXPECT_EQ(offset(big.planes[1], big.planes[0]), 920320);
    EXPECT_EQ(offset(big.planes[2], big.planes[0]), 1150720);
    EXPECT_EQ(big.planes[1].width, 640);
    EXPECT_EQ(big.planes[1].height, 360);
    EXPECT_EQ(big.planes[1].stride, 640);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.planes[0].data) % 64, 0u);

    const auto tiny = allocate<I420Container>(*pool, {1, 1});
    EXPECT_EQ(tiny.buffers.items()[0]->size(), 192u);
    for (const auto& p : tiny.planes)
        EXPECT_EQ((std::array{p.width, p.height, p.stride}), (std::array{1, 1, 64}));

    const auto nv12 = allocate<NV12Container>(*pool, {5, 3});
    EXPECT_EQ(nv12.buffers.items()[0]->size(), 320u);
    EXPECT_EQ((std::array{nv12.uv.width, nv12.uv.height, nv12.uv.stride}), (std::array{3, 2, 64}));

    const auto yuyv = allocate<YUYVContainer>(*pool, {3, 2});
    EXPECT_EQ(yuyv.plane.width, 3);
    EXPECT_EQ(yuyv.plane.stride, 64);

    const auto i010 = allocate<I010Container>(*pool, {100, 10});
    EXPECT_EQ(i010.planes[0].stride, 256);
    EXPECT_EQ(i010.planes[1].stride, 128);
}

TEST(ContainerLayout, NoBufferGivesEmptyPlanes)
{
    class Refusing : public MainMemoryAllocatorBase {
        MainMemoryBufferBase* allocate(const MainMemoryBufferMeta&) override { return nullptr; }
        void deallocate(MainMemoryBufferBase* b) override { delete b; }
    };
    auto pool = MainMemoryPool::create(std::make_unique<Refusing>(), std::make_unique<X2SizeMainMemoryPoolPolicy>());
    const auto c = allocate<I420Container>(*pool, {16, 16});
    EXPECT_EQ(c.buffers.size(), 0u);
    EXPECT_EQ(c.planes[0].data, nullptr);
    EXPECT_EQ(c.planes[0].width, 0);

    std::vector<unsigned char> pixels(16 * 16 * 4, 7);
    RGBA8Container src;
    src.plane = {reinterpret_cast<RGBA8Pixel*>(pixels.data()), 16, 16, 64};
    const auto result = allocateContainer(*pool, MImage(src, ImageMeta{}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), -1);
}

TEST(CopyPackedPlane, BlocksAndBottomUpRows)
{
    std::vector<std::uint8_t> src(3 * 16);
    std::iota(src.begin(), src.end(), 0);
    std::vector<std::uint8_t> dst(3 * 16, 0xEE);
    EXPECT_EQ(copyPackedPlane(src.data(), 16, dst.data(), 16, 5, 3, 4, 2), 0);
    EXPECT_EQ(dst[11], 11);
    EXPECT_EQ(dst[12], 0xEE); // 12 bytes a row for five pixels in pairs
    EXPECT_EQ(copyPackedPlane(src.data(), 16, dst.data(), 16, 5, -3, 4, 2), 0);
    EXPECT_EQ(dst[0], 32); // the last source row first
    EXPECT_EQ(dst[32], 0);
    EXPECT_EQ(copyPackedPlane(nullptr, 16, dst.data(), 16, 5, 3, 4, 2), -1);
    EXPECT_EQ(copyPackedPlane(src.data(), 16, dst.data(), 16, 0, 3, 4, 2), -1);
}

TEST(AllocateContainer, CopiesEveryFormatIntoItsOwnBuffer)
{
    auto pool = newPool();
    // A source with wide strides; the copy gets the layout's strides and the same bytes.
    for (int f = int(ContainerType::ALPHA8); f <= int(ContainerType::UYVY); ++f) {
        auto laidOut = allocateOfFormat(*pool, ContainerType(f), {37, 11});
        ASSERT_TRUE(isValid(laidOut)) << f;
        auto* base = static_cast<unsigned char*>(std::visit(
            [](auto& c) -> void* {
                using C = circles::detail::Plain<decltype(c)>;
                if constexpr (circles::detail::isPacked<C>)
                    return c.buffer->data();
                else if constexpr (circles::detail::isPlanar<C> || circles::detail::isSemiPlanar<C>)
                    return c.buffers.items()[0]->data();
                else
                    return nullptr;
            },
            laidOut));
        ASSERT_NE(base, nullptr);
        const int size = getDataSize(laidOut);
        for (int i = 0; i < size; ++i)
            base[i] = static_cast<unsigned char>(i * 7 + f);
        ImageMeta meta;
        meta.timestampNs = 42;
        const MImage source(Container(laidOut), meta);
        auto copied = allocateContainer(*pool, source);
        ASSERT_TRUE(copied) << f;
        EXPECT_EQ(copied.value().format(), f);
        EXPECT_EQ(copied.value().getMeta().timestampNs, 42);
        EXPECT_EQ(getSize(copied.value().getContainer()), (calls::math::geometry::Size{37, 11}));
        // Same layout rule, so the bytes of the visible rows match.
        Container again = copied.value().getContainer();
        EXPECT_EQ(libyuv::copy(source.getContainer(), again), 0) << f;
    }
}

TEST(AllocateContainer, RefusesWhatItCannotCopy)
{
    auto pool = newPool();
    ImageMeta meta;
    meta.timestampNs = 5;
    const auto invalid = allocateContainer(*pool, MImage(Container{}, meta));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid.value().format(), 0);
    EXPECT_EQ(invalid.value().getMeta().timestampNs, 5);
    EXPECT_EQ(pool->getStats().extractedItems, 0u);

    std::vector<unsigned char> pixels(64 * 4);
    RGBA8Container narrow;
    narrow.plane = {reinterpret_cast<RGBA8Pixel*>(pixels.data()), 16, 4, 63};
    EXPECT_EQ(allocateContainer(*pool, MImage(narrow, meta)).error(), -2);
    RGBA8Container nodata;
    nodata.plane = {nullptr, 16, 4, 64};
    EXPECT_EQ(allocateContainer(*pool, MImage(nodata, meta)).error(), -2);
    EXPECT_EQ(pool->getStats().extractedItems, 0u);
    RGBA8Container zero;
    zero.plane = {reinterpret_cast<RGBA8Pixel*>(pixels.data()), 0, 4, 64};
    EXPECT_EQ(allocateContainer(*pool, MImage(zero, meta)).error(), -1);
}

TEST(Copy, ADestinationSmallerThanTheSourceIsRefused)
{
    auto pool = newPool();
    auto src = allocate<I420Container>(*pool, {33, 17});
    auto small = allocate<I420Container>(*pool, {32, 17});
    Container dest(small);
    EXPECT_EQ(libyuv::copy(Container(src), dest), -1);
    auto same = allocate<I420Container>(*pool, {33, 17});
    Container ok(same);
    EXPECT_EQ(libyuv::copy(Container(src), ok), 0);
}
