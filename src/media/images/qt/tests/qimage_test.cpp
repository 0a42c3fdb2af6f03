#include <circles/libyuv/copy.h>
#include <circles/qt/wrap_qimage.h>

#include <gtest/gtest.h>

using namespace circles;
using circles::main_mem::Container;
using circles::main_mem::ContainerType;
using MImage = circles::main_mem::Image;

TEST(QImageAdapters, QImagesWrapWithoutCopying)
{
    const std::vector<std::pair<QImage::Format, ContainerType>> pairs{
        {QImage::Format_RGBA8888, ContainerType::RGBA8}, {QImage::Format_ARGB32, ContainerType::BGRA8},
        {QImage::Format_RGBX8888, ContainerType::RGBX8}, {QImage::Format_RGB32, ContainerType::BGRX8},
        {QImage::Format_RGB888, ContainerType::RGB8},    {QImage::Format_BGR888, ContainerType::BGR8}};
    for (const auto& [qtFormat, format] : pairs) {
        QImage source(10, 5, qtFormat);
        source.fill(Qt::red);
        const uchar* bits = source.constBits();
        const qint64 key = source.cacheKey();
        MImage image = qt::wrapInImage(QImage(source));
        EXPECT_EQ(image.format(), int(format));
        EXPECT_EQ(main_mem::getSize(image.container), (calls::math::geometry::Size{10, 5}));
        EXPECT_EQ(image.meta.sourceKey, key);
        EXPECT_EQ(image.meta.rotation, ImageRotation::Rotation0);
        EXPECT_TRUE(image.isValid());
        EXPECT_EQ(reinterpret_cast<const uchar*>(std::visit(
                      [](const auto& c) -> const void* {
                          if constexpr (circles::detail::isPacked<circles::detail::Plain<decltype(c)>>)
                              return c.plane.data;
                          else
                              return nullptr;
                      },
                      image.container)),
                  bits);

        // Back to Qt: the very picture, even after a crop.
        image.crop({1, 1, 2, 2});
        const QImage back = qt::wrapInQImage(Image(std::move(image)));
        EXPECT_EQ(back.constBits(), bits);
        EXPECT_EQ(back.size(), QSize(10, 5));
    }
    const Container wrapped = qt::wrapInContainer(QImage(10, 5, QImage::Format_ARGB32));
    EXPECT_EQ(std::get<main_mem::BGRA8Container>(wrapped).plane.stride, 40);
}

TEST(QImageAdapters, FormatsWithoutCounterpart)
{
    EXPECT_EQ(qt::wrapInContainer(QImage(4, 4, QImage::Format_ARGB32_Premultiplied)).index(), 0u);
    EXPECT_EQ(qt::wrapInContainer(QImage(4, 4, QImage::Format_Grayscale8)).index(), 0u);
    EXPECT_EQ(qt::wrapInContainer(QImage()).index(), 0u);

    auto pool = getDefaultMainMemoryPool();
    for (auto format : {ContainerType::RGB565, ContainerType::I420}) {
        const MImage image(main_mem::allocateOfFormat(*pool, format, {4, 4}), ImageMeta{});
        EXPECT_FALSE(qt::canWrap(image));
        EXPECT_TRUE(qt::wrapInQImage(image).isNull());
    }
    EXPECT_TRUE(qt::wrapInQImage(Image{}).isNull());
    EXPECT_TRUE(qt::wrapInQImage(Image(video_mem::Container(video_mem::I420Container{}), ImageMeta{})).isNull());
}

TEST(QImageAdapters, PooledImagesAreViewedInPlace)
{
    auto pool = getDefaultMainMemoryPool();
    const MImage image(main_mem::allocateOfFormat(*pool, ContainerType::BGRX8, {7, 3}), ImageMeta{});
    ASSERT_TRUE(qt::canWrap(Image(MImage(image))));
    const QImage view = qt::wrapInQImage(image);
    const auto& plane = std::get<main_mem::BGRX8Container>(image.container).plane;
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(plane.data));
    EXPECT_EQ(view.format(), QImage::Format_RGB32);
    EXPECT_EQ(view.bytesPerLine(), plane.stride);
    EXPECT_EQ(QMetaType::fromName("circles::Image").id(), qMetaTypeId<circles::Image>());
}
