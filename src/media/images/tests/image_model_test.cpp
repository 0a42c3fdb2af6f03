#include <circles/image.h>

#include "log_capture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace circles;
using calls::math::geometry::Rect;
using calls::math::geometry::Size;

namespace {

template <typename T>
MainMemoryBufferSpan2d<T> span(T* data, int w, int h, int stride)
{
    return {data, w, h, stride};
}

main_mem::I420Container i420(unsigned char* data, int w, int h)
{
    main_mem::I420Container c;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    c.planes[0] = span(data, w, h, w);
    c.planes[1] = span(data + w * h, cw, ch, cw);
    c.planes[2] = span(data + w * h + cw * ch, cw, ch, cw);
    return c;
}

} // namespace

TEST(ImageModel, FormatNamesFollowTheFormatNumbers)
{
    const std::vector<std::string_view> names{"Invalid", "Alpha8", "RGBA8", "BGRA8", "RGBX8", "BGRX8", "RGB8",
                                              "BGR8",    "RGB565", "I420",  "I420A", "I422",  "I444",  "I010",
                                              "I210",    "I410",   "NV12",  "NV21",  "YUYV",  "UYVY",  "MJPEG"};
    ASSERT_EQ(std::variant_size_v<main_mem::Container>, names.size());
    for (int i = 0; i < int(names.size()); ++i)
        EXPECT_EQ(main_mem::getImageFormatName(i), names[i]) << i;
    EXPECT_TRUE(main_mem::getImageFormatName(21).empty());
    EXPECT_TRUE(main_mem::getImageFormatName(-1).empty());

    main_mem::Image nv12(main_mem::NV12Container{}, ImageMeta{});
    EXPECT_EQ(nv12.format(), int(main_mem::ContainerType::NV12));
    EXPECT_EQ(nv12.getImageFormatName(), "NV12");
}

TEST(ImageModel, PlaneValidityFollowsTheLeastRowBytes)
{
    unsigned char bytes[64] = {};
    struct Case {
        const char* name;
        main_mem::Container container;
        bool valid;
        bool empty;
    };
    auto rgba = [&](int w, int h, int stride, void* data) {
        main_mem::RGBA8Container c;
        c.plane = span(static_cast<main_mem::RGBA8Pixel*>(data), w, h, stride);
        return main_mem::Container(c);
    };
    auto yuyv = [&](int w, int stride) {
        main_mem::YUYVContainer c;
        c.plane = span(reinterpret_cast<main_mem::YUYVPixel*>(bytes), w, 1, stride);
        return main_mem::Container(c);
    };
    auto i010 = [&](int stride) {
        main_mem::I010Container c;
        auto* s = reinterpret_cast<unsigned short*>(bytes);
        c.planes = {span(s, 4, 2, stride), span(s, 2, 1, 4), span(s, 2, 1, 4)};
        return main_mem::Container(c);
    };
    std::vector<Case> cases;
    cases.push_back({"rgba stride 4w-1", rgba(4, 2, 15, bytes), false, false});
    cases.push_back({"rgba stride 4w", rgba(4, 2, 16, bytes), true, false});
    cases.push_back({"rgba 0x0 with data", rgba(0, 0, 0, bytes), true, true});
    cases.push_back({"rgba 0x0 without data", rgba(0, 0, 0, nullptr), false, true});
    cases.push_back({"i010 stride 2w-1", i010(7), false, false});
    cases.push_back({"i010 stride 2w", i010(8), true, false});
    cases.push_back({"i420 stride w", main_mem::Container(i420(bytes, 4, 4)), true, false});
    cases.push_back({"yuyv width 3 stride 7", yuyv(3, 7), false, false});
    cases.push_back({"yuyv width 3 stride 8", yuyv(3, 8), true, false});
    cases.push_back({"invalid", main_mem::Container(), false, true});
    for (const auto& c : cases) {
        EXPECT_EQ(main_mem::isValid(c.container), c.valid) << c.name;
        EXPECT_EQ(main_mem::isEmpty(c.container), c.empty) << c.name;
    }

    const main_mem::Container invalid;
    EXPECT_FALSE(main_mem::hasBuffer(invalid));
    EXPECT_EQ(main_mem::getSize(invalid), Size{});
    EXPECT_EQ(main_mem::getDataSize(invalid), 0);
}

TEST(ImageModel, HasBufferNeedsEveryReference)
{
    auto buffer = std::make_shared<DefaultMainMemoryBuffer>(MainMemoryBufferMeta(64));
    main_mem::I420Container c;
    EXPECT_FALSE(main_mem::hasBuffer(main_mem::Container(c)));
    c.buffers.push_back(buffer);
    EXPECT_TRUE(main_mem::hasBuffer(main_mem::Container(c)));
    c.buffers.push_back(nullptr);
    EXPECT_FALSE(main_mem::hasBuffer(main_mem::Container(c)));

    // Moving an image hands its references over.
    main_mem::I420Container owned;
    owned.buffers.push_back(buffer);
    main_mem::Image image(std::move(owned), ImageMeta{});
    EXPECT_EQ(buffer.use_count(), 3);
    main_mem::Image moved(std::move(image));
    EXPECT_EQ(buffer.use_count(), 3);
    EXPECT_FALSE(image.hasBuffer());
    EXPECT_TRUE(moved.hasBuffer());
}

TEST(ImageModel, CropOfPlanarFormatsFollowsTheChromaGrid)
{
    std::vector<unsigned char> data(100 * 100 * 3 / 2);
    main_mem::Image image(i420(data.data(), 100, 100), ImageMeta{});
    const auto before = std::get<main_mem::I420Container>(image.container);
    image.crop(Rect{1, 1, 10, 10});
    const auto& after = std::get<main_mem::I420Container>(image.container);
    EXPECT_EQ(after.planes[0].data, before.planes[0].data + 2 * 100 + 2);
    EXPECT_EQ(after.planes[0].width, 10);
    EXPECT_EQ(after.planes[0].height, 10);
    for (int i : {1, 2}) {
        EXPECT_EQ(after.planes[i].data, before.planes[i].data + 1 * 50 + 1);
        EXPECT_EQ(after.planes[i].width, 5);
        EXPECT_EQ(after.planes[i].height, 5);
    }
    EXPECT_EQ(image.getDataSize(), 10 * 100 + 2 * 5 * 50);

    main_mem::Image outside(i420(data.data(), 100, 100), ImageMeta{});
    outside.crop(Rect{200, 200, 10, 10});
    const auto& o = std::get<main_mem::I420Container>(outside.container);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(o.planes[i].width, 0);
        EXPECT_EQ(o.planes[i].height, 0);
        EXPECT_EQ(o.planes[i].data, before.planes[i].data);
    }

    main_mem::Image larger(i420(data.data(), 100, 100), ImageMeta{});
    larger.crop(Rect{-10, -10, 300, 300});
    EXPECT_EQ(main_mem::getSize(larger.container), (Size{100, 100}));
}

TEST(ImageModel, CropTakesTheRectangleInDisplayOrientation)
{
    std::vector<main_mem::RGBA8Pixel> pixels(640 * 480);
    struct Case {
        ImageRotation rotation;
        bool mirrorX;
        bool mirrorY;
        Rect display;
        Rect buffer; // x, y, w, h expected on the buffer
    };
    const std::vector<Case> cases{
        {ImageRotation::Rotation0, false, false, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {ImageRotation::Rotation90, false, false, {0, 0, 100, 50}, {0, 380, 50, 100}},
        {ImageRotation::Rotation180, false, false, {0, 0, 100, 50}, {540, 430, 100, 50}},
        {ImageRotation::Rotation270, false, false, {0, 0, 100, 50}, {590, 0, 50, 100}},
        {ImageRotation::Rotation0, true, false, {10, 20, 30, 40}, {600, 20, 30, 40}},
        {ImageRotation::Rotation0, false, true, {10, 20, 30, 40}, {10, 420, 30, 40}},
    };
    for (const auto& c : cases) {
        main_mem::RGBA8Container container;
        container.plane = span(pixels.data(), 640, 480, 640 * 4);
        ImageMeta meta;
        meta.rotation = c.rotation;
        meta.mirrorX = c.mirrorX;
        meta.mirrorY = c.mirrorY;
        Image image(std::move(container), meta);
        if (c.rotation == ImageRotation::Rotation90) {
            EXPECT_EQ(image.getOrientedSize(), (Size{480, 640}));
        }
        image.crop(c.display);
        const auto& plane = std::get<main_mem::RGBA8Container>(std::get<main_mem::Image>(image.variant()).container).plane;
        EXPECT_EQ(plane.data, pixels.data() + c.buffer.y * 640 + c.buffer.x) << int(c.rotation);
        EXPECT_EQ(plane.width, c.buffer.w) << int(c.rotation);
        EXPECT_EQ(plane.height, c.buffer.h) << int(c.rotation);
        EXPECT_EQ(image.getMeta().rotation, c.rotation);
    }
}

TEST(ImageModel, CropOfPackedTwoPixelElementsKeepsTheElementGrid)
{
    std::vector<main_mem::YUYVPixel> row(8);
    main_mem::YUYVContainer c;
    c.plane = span(row.data(), 16, 1, 32);
    main_mem::Container container(c);
    main_mem::crop(container, Rect{3, 0, 4, 1});
    const auto& plane = std::get<main_mem::YUYVContainer>(container).plane;
    EXPECT_EQ(plane.data, row.data() + 1); // pixel 2, the start of the element that holds pixel 3
    EXPECT_EQ(plane.width, 5);
    EXPECT_TRUE(main_mem::isValid(container));
}

TEST(ImageModel, VideoImagesCheckAndCropRegions)
{
    auto plane = [](int l, int t, int r, int b, int w, int h) { return video_mem::Plane{7, 0, l, t, r, b, w, h}; };
    video_mem::I420Container c;
    c.planes = {plane(0, 0, 640, 480, 640, 480), plane(0, 0, 320, 240, 320, 240), plane(0, 0, 320, 240, 320, 240)};
    video_mem::Image image(c, ImageMeta{});
    EXPECT_TRUE(image.isValid());
    image.crop(Rect{1, 1, 100, 100});
    const auto& p = std::get<video_mem::I420Container>(image.container).planes;
    EXPECT_EQ((std::array{p[0].left, p[0].top, p[0].right, p[0].bottom}), (std::array{2, 2, 102, 102}));
    EXPECT_EQ((std::array{p[1].left, p[1].top, p[1].right, p[1].bottom}), (std::array{1, 1, 51, 51}));
    EXPECT_EQ(p[0].width, 640);

    video_mem::Image outside(c, ImageMeta{});
    outside.crop(Rect{1000, 1000, 10, 10});
    EXPECT_TRUE(outside.isEmpty());

    video_mem::BGRA8Container wide;
    wide.planes = {plane(0, 0, 700, 480, 640, 480)};
    EXPECT_FALSE(video_mem::Image(wide, ImageMeta{}).isValid());
}

TEST(ImageModel, EmptyImageAnswersDefaults)
{
    LogCapture log;
    Image empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getOrientedSize(), Size{});
    const Image& constEmpty = empty;
    EXPECT_EQ(constEmpty.getMeta().rotation, ImageRotation::Rotation0);
    EXPECT_EQ(log.text().find("Assertion failed"), std::string::npos);

    for (int call = 0; call < 2; ++call) {
        log.clear();
        ImageMeta& meta = empty.getMeta();
        EXPECT_NE(log.text().find("!std::holds_alternative<Monostate>(m_imageVar)"), std::string::npos);
        EXPECT_EQ(meta.coefficients[0], 1.0f);
        EXPECT_EQ(meta.rotation, ImageRotation::Rotation0);
        meta.rotation = ImageRotation::Rotation90;
    }
    EXPECT_EQ(constEmpty.getMeta().rotation, ImageRotation::Rotation0);
}
