#include <circles/libyuv/copy.h>
#include <circles/logging.h>
#include <circles/webrtc/video_frame.h>

#include <api/video/i420_buffer.h>
#include <api/video/nv12_buffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace circles;
using circles::main_mem::allocateMJPEG;
using circles::main_mem::allocateOfFormat;
using circles::main_mem::Container;
using circles::main_mem::ContainerType;
using circles::main_mem::I010Container;
using circles::main_mem::I420Container;
using circles::main_mem::NV12Container;
using MImage = circles::main_mem::Image;
namespace cw = circles::webrtc;

namespace {

// Counts what comes back to it, so a buffer freed twice or never shows.
class CountingAllocator : public MainMemoryAllocatorBase {
public:
    explicit CountingAllocator(std::shared_ptr<std::atomic<int>> freed)
        : m_freed(std::move(freed))
    {
    }
    MainMemoryBufferBase* allocate(const MainMemoryBufferMeta& meta) override { return m_default.allocate(meta); }
    void deallocate(MainMemoryBufferBase* buffer) override
    {
        if (buffer)
            ++*m_freed;
        m_default.deallocate(buffer);
    }

private:
    std::shared_ptr<std::atomic<int>> m_freed;
    DefaultMainMemoryAllocator m_default;
};

std::shared_ptr<MainMemoryPool> poolCounting(std::shared_ptr<std::atomic<int>> freed)
{
    return MainMemoryPool::create(std::make_unique<CountingAllocator>(std::move(freed)),
                                  std::make_unique<X2SizeMainMemoryPoolPolicy>());
}

Image imageOf(MainMemoryPool& pool, ContainerType format, int w, int h, ImageMeta meta = {})
{
    return Image(allocateOfFormat(pool, format, {w, h}), meta);
}

} // namespace

TEST(VideoFrameAdapters, WrappingSharesThePixelsAndFreesThemOnce)
{
    for (bool imageLast : {false, true}) {
        auto freed = std::make_shared<std::atomic<int>>(0);
        auto pool = poolCounting(freed);
        pool->setLimits({0, 5'000'000'000}); // a released buffer goes straight back to the allocator
        auto image = std::make_unique<Image>(imageOf(*pool, ContainerType::I420, 64, 48));
        const auto& planes = std::get<I420Container>(std::get<MImage>(image->variant()).container).planes;
        auto frame = std::make_unique<std::optional<::webrtc::VideoFrame>>(cw::wrapInVideoFrame(*image));
        ASSERT_TRUE(*frame);
        const auto* i420 = (*frame)->video_frame_buffer()->GetI420();
        ASSERT_NE(i420, nullptr);
        EXPECT_EQ(i420->DataY(), planes[0].data);
        EXPECT_EQ(i420->DataV(), planes[2].data);
        EXPECT_EQ((*frame)->video_frame_buffer()->ToI420().get(), i420);

        // Back again: an image whose planes still point at the same pixels.
        auto back = std::make_unique<Image>(cw::wrapVideoFrame(**frame));
        EXPECT_EQ(std::get<I420Container>(std::get<MImage>(back->variant()).container).planes[0].data, planes[0].data);

        auto releaseOnThread = [](auto holder) { std::thread([h = std::move(holder)]() mutable { h.reset(); }).join(); };
        if (imageLast) {
            frame.reset();
            back.reset();
            EXPECT_EQ(*freed, 0);
            releaseOnThread(std::move(image));
        } else {
            image.reset();
            back.reset();
            EXPECT_EQ(*freed, 0);
            releaseOnThread(std::move(frame));
        }
        pool->getStats(); // stores what the other thread's release left queued
        EXPECT_EQ(*freed, 1) << imageLast;
    }
}

TEST(VideoFrameAdapters, WhatWrapsAndWhatDoesNot)
{
    auto pool = getDefaultMainMemoryPool();
    for (int f = 0; f <= 20; ++f) {
        const auto format = ContainerType(f);
        const bool expected = format == ContainerType::I420 || format == ContainerType::I420A || format == ContainerType::I422 ||
            format == ContainerType::I444 || format == ContainerType::I010 || format == ContainerType::I210 ||
            format == ContainerType::NV12;
        const Image image = format == ContainerType::MJPEG ? Image(Container(allocateMJPEG(*pool, 16)), ImageMeta{})
                                                           : imageOf(*pool, format, 16, 8);
        EXPECT_EQ(cw::canWrap(image), expected) << f;
        EXPECT_EQ(cw::wrapInVideoFrame(image).has_value(), expected) << f;
    }
    EXPECT_FALSE(cw::canWrap(Image{}));
    EXPECT_FALSE(cw::wrapInVideoFrame(Image{}).has_value());
    video_mem::I420Container video;
    EXPECT_FALSE(cw::canWrap(Image(video_mem::Container(video), ImageMeta{})));
}

TEST(VideoFrameAdapters, SixteenBitStridesAndConvertedViews)
{
    I010Container c;
    std::vector<std::uint16_t> samples(1282 * 4);
    c.planes = {MainMemoryBufferSpan2d<unsigned short>{samples.data(), 4, 4, 1282},
                MainMemoryBufferSpan2d<unsigned short>{samples.data(), 2, 2, 1281},
                MainMemoryBufferSpan2d<unsigned short>{samples.data(), 2, 2, 1281}};
    auto buffer = cw::wrap(Container(c), ImageMeta{});
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetI010()->StrideY(), 641);
    EXPECT_EQ(buffer->GetI010()->StrideU(), 640);

    ImageMeta meta;
    meta.rotation = ImageRotation::Rotation90;
    const Image nv12 = imageOf(*getDefaultMainMemoryPool(), ContainerType::NV12, 32, 16, meta);
    auto wrapped = cw::wrap(std::get<MImage>(nv12.variant()).container, meta);
    EXPECT_EQ(wrapped->width(), 32);
    EXPECT_EQ(wrapped->height(), 16);
    auto first = wrapped->ToI420();
    auto second = wrapped->ToI420();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->width(), 32);
}

TEST(VideoFrameAdapters, MetadataBothWays)
{
    ImageMeta meta;
    meta.timestampNs = -1999;
    meta.colorRange = ImageColorRange::Full;
    meta.rotation = ImageRotation::Rotation270;
    const Image image = imageOf(*getDefaultMainMemoryPool(), ContainerType::I420, 16, 8, meta);
    auto frame = cw::wrapInVideoFrame(image);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->timestamp_us(), -1);
    EXPECT_FALSE(frame->has_update_rect());
    ASSERT_TRUE(frame->color_space());
    EXPECT_EQ(frame->color_space()->range(), ::webrtc::ColorSpace::RangeID::kFull);
    EXPECT_EQ(frame->rotation(), ::webrtc::kVideoRotation_270);

    const ImageMeta back = cw::toImageMeta(*frame);
    EXPECT_EQ(back.updateRect, (calls::math::geometry::Rect{0, 0, 16, 8}));
    EXPECT_EQ(back.colorRange, ImageColorRange::Full);
    EXPECT_EQ(back.colorStandard, ImageColorStandard::BT709);
    EXPECT_EQ(back.rotation, ImageRotation::Rotation270);
    EXPECT_EQ(back.timestampNs, -1000);

    meta.updateRect = calls::math::geometry::Rect{0, 0, 0, 0};
    meta.timestampNs = 1999;
    auto withRect = cw::wrapInVideoFrame(imageOf(*getDefaultMainMemoryPool(), ContainerType::I420, 16, 8, meta));
    ASSERT_TRUE(withRect && withRect->has_update_rect());
    EXPECT_TRUE(withRect->update_rect().IsEmpty());
    EXPECT_EQ(withRect->timestamp_us(), 1);

    EXPECT_EQ(cw::toColorStandard(::webrtc::ColorSpace::MatrixID::kBT470BG), ImageColorStandard::BT601);
    EXPECT_EQ(cw::toColorStandard(::webrtc::ColorSpace::MatrixID::kBT2020_CL), ImageColorStandard::BT2020);
    EXPECT_EQ(cw::toColorRange(::webrtc::ColorSpace::RangeID::kDerived), ImageColorRange::Limited);
}

TEST(VideoFrameAdapters, WebRtcBuffersBecomeImages)
{
    auto nv12 = ::webrtc::NV12Buffer::Create(33, 17);
    ::webrtc::VideoFrame frame = ::webrtc::VideoFrame::Builder().set_video_frame_buffer(nv12).set_timestamp_us(5).build();
    const Image image = cw::wrapVideoFrame(frame);
    const auto& main = std::get<MImage>(image.variant());
    ASSERT_EQ(main.format(), int(ContainerType::NV12));
    const auto& c = std::get<NV12Container>(main.container);
    EXPECT_EQ(c.y.data, nv12->DataY());
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(c.uv.data), nv12->DataUV());
    EXPECT_EQ(c.uv.width, 17);
    EXPECT_EQ(c.uv.height, 9);
    EXPECT_EQ(main.meta.timestampNs, 5000);
    EXPECT_TRUE(main.hasBuffer());

    const Image i420 = cw::wrapVideoFrameAsI420(frame);
    EXPECT_EQ(std::get<MImage>(i420.variant()).format(), int(ContainerType::I420));

    // The image alone keeps WebRTC's pixels alive (a sanitizer build sees any use after free).
    std::memset(nv12->MutableDataY(), 77, 33);
    nv12 = nullptr;
    frame = ::webrtc::VideoFrame::Builder().set_video_frame_buffer(::webrtc::I420Buffer::Create(2, 2)).build();
    EXPECT_EQ(c.y.data[32], 77);
}
