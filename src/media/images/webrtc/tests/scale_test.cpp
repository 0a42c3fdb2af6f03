#include <circles/libyuv/scale.h>

#include <gtest/gtest.h>

using namespace circles;
using namespace circles::main_mem;
using MImage = circles::main_mem::Image;

namespace {

std::shared_ptr<MainMemoryPool> pool()
{
    static auto p =
        MainMemoryPool::create(std::make_unique<DefaultMainMemoryAllocator>(), std::make_unique<X2SizeMainMemoryPoolPolicy>());
    return p;
}

} // namespace

TEST(Scale, EveryScalableFormatHalvesAndKeepsFlatValues)
{
    for (int f = 1; f <= 19; ++f) {
        Container source = allocateOfFormat(*pool(), ContainerType(f), {1281, 721});
        ASSERT_TRUE(isValid(source)) << f;
        std::visit(
            [](auto& c) {
                using C = circles::detail::Plain<decltype(c)>;
                if constexpr (circles::detail::isPacked<C>)
                    std::memset(c.buffer->data(), 100, c.buffer->size());
                else if constexpr (circles::detail::isPlanar<C> || circles::detail::isSemiPlanar<C>)
                    std::memset(c.buffers.items()[0]->data(), 100, c.buffers.items()[0]->size());
            },
            source);
        ImageMeta meta;
        meta.timestampNs = 9;
        const MImage image(std::move(source), meta);
        auto scaled = libyuv::allocateAndScale(*pool(), image, {640, 361}, libyuv::ScaleQuality::Best);
        ASSERT_EQ(bool(scaled), libyuv::canScale(image.getContainer())) << f;
        if (!scaled)
            continue;
        EXPECT_EQ(scaled.value().format(), f);
        EXPECT_EQ(scaled.value().getMeta().timestampNs, 9);
        EXPECT_EQ(getSize(scaled.value().getContainer()), (calls::math::geometry::Size{640, 361}));
        // A flat picture stays flat in its first bytes.
        const auto* first = std::visit(
            [](const auto& c) -> const unsigned char* {
                using C = circles::detail::Plain<decltype(c)>;
                if constexpr (circles::detail::isPacked<C>)
                    return reinterpret_cast<const unsigned char*>(c.plane.data) + c.plane.stride * 360;
                else if constexpr (circles::detail::isPlanar<C>)
                    return reinterpret_cast<const unsigned char*>(c.planes[0].data) + c.planes[0].stride * 360;
                else if constexpr (circles::detail::isSemiPlanar<C>)
                    return reinterpret_cast<const unsigned char*>(c.y.data) + c.y.stride * 360;
                else
                    return nullptr;
            },
            scaled.value().getContainer());
        ASSERT_NE(first, nullptr);
        EXPECT_NEAR(first[0], 100, 1) << f; // the box filter may round a flat value down
    }
}

TEST(Scale, RefusesWhatItCannotScale)
{
    Container i420 = allocateOfFormat(*pool(), ContainerType::I420, {16, 16});
    Container nv12 = allocateOfFormat(*pool(), ContainerType::NV12, {8, 8});
    EXPECT_EQ(libyuv::scale(i420, nv12, libyuv::ScaleQuality::Fast), -1);
    Container yuyv = allocateOfFormat(*pool(), ContainerType::YUYV, {16, 16});
    EXPECT_FALSE(libyuv::allocateAndScale(*pool(), yuyv, {8, 8}, libyuv::ScaleQuality::Best));
    const auto invalid = libyuv::allocateAndScale(*pool(), Container{}, {8, 8}, libyuv::ScaleQuality::Best);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid.value().index(), 0u);
    // A destination whose chroma planes are too small for its own size is refused.
    auto bad = std::get<I420Container>(allocateOfFormat(*pool(), ContainerType::I420, {8, 8}));
    bad.planes[1].width = 2;
    Container badDest(bad);
    EXPECT_EQ(libyuv::scale(i420, badDest, libyuv::ScaleQuality::Best), -1);
}
