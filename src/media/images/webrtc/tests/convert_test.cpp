#include <circles/libyuv/convert.h>
#include <circles/logging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace circles;
using namespace circles::main_mem;
using MImage = circles::main_mem::Image;

namespace {

struct Rgb {
    int r, g, b;
};
// White, yellow, cyan, green, magenta, red, blue, black; 16 pixels each so that chroma is flat.
const std::array<Rgb, 8> bars{
    {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}};
constexpr int barWidth = 16;
constexpr int width = 8 * barWidth;
constexpr int height = 6;

struct Yuv {
    int y, u, v;
};

Yuv reference(const Rgb& c, ImageColorStandard standard, ImageColorRange range)
{
    double kr = 0.2126, kb = 0.0722;
    if (standard == ImageColorStandard::BT601)
        kr = 0.299, kb = 0.114;
    if (standard == ImageColorStandard::BT2020)
        kr = 0.2627, kb = 0.0593;
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    const double cb = (b - y) / (2 * (1 - kb));
    const double cr = (r - y) / (2 * (1 - kr));
    auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    if (range == ImageColorRange::Full)
        return {clamp(255 * y), clamp(128 + 255 * cb), clamp(128 + 255 * cr)};
    return {clamp(16 + 219 * y), clamp(128 + 224 * cb), clamp(128 + 224 * cr)};
}

std::shared_ptr<MainMemoryPool> pool()
{
    static auto p =
        MainMemoryPool::create(std::make_unique<DefaultMainMemoryAllocator>(), std::make_unique<X2SizeMainMemoryPoolPolicy>());
    return p;
}

MImage i420Bars(ImageColorStandard standard, ImageColorRange range)
{
    auto c = allocate<I420Container>(*pool(), {width, height});
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const Yuv v = reference(bars[x / barWidth], standard, range);
            c.planes[0].data[row * c.planes[0].stride + x] = std::uint8_t(v.y);
            if (row % 2 == 0 && x % 2 == 0) {
                c.planes[1].data[row / 2 * c.planes[1].stride + x / 2] = std::uint8_t(v.u);
                c.planes[2].data[row / 2 * c.planes[2].stride + x / 2] = std::uint8_t(v.v);
            }
        }
    }
    ImageMeta meta;
    meta.colorStandard = standard;
    meta.colorRange = range;
    return MImage(std::move(c), meta);
}

MImage bgraBars()
{
    auto c = allocate<BGRA8Container>(*pool(), {width, height});
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const Rgb& p = bars[x / barWidth];
            c.plane.data[row * c.plane.stride / 4 + x] = {std::uint8_t(p.b), std::uint8_t(p.g), std::uint8_t(p.r), 255};
        }
    return MImage(std::move(c), ImageMeta{});
}

// Reads pixel (x, row) of any RGB container as R, G, B.
Rgb rgbAt(const Container& c, int x, int row)
{
    return std::visit(
        [&](const auto& cc) -> Rgb {
            using C = circles::detail::Plain<decltype(cc)>;
            if constexpr (circles::detail::isPacked<C>) {
                const auto* line = reinterpret_cast<const unsigned char*>(cc.plane.data) + row * cc.plane.stride;
                const auto& p = reinterpret_cast<const typename C::Pixel*>(line)[x];
                if constexpr (requires { p.r; })
                    return {p.r, p.g, p.b};
                else
                    return {-1000, -1000, -1000};
            } else
                return {-1000, -1000, -1000};
        },
        c);
}

// The bar as libyuv gives it back. Its tables hold each coefficient in a signed byte of 1/64ths, so
// the blue-difference gain of limited range (2.017 for BT.601, 2.112 for BT.709, 2.410 for BT.2020)
// is cut to 2.0: blue of limited-range pictures comes back that much darker or lighter.
Rgb expectedBar(int bar, ImageColorStandard standard, ImageColorRange range)
{
    Rgb want = bars[bar];
    if (range == ImageColorRange::Limited) {
        const double kb = standard == ImageColorStandard::BT601 ? 0.114 : standard == ImageColorStandard::BT709 ? 0.0722 : 0.0593;
        const double ub = std::min(2 * (1 - kb) * 255 / 224, 2.0);
        const Yuv v = reference(bars[bar], standard, range);
        want.b = std::clamp(int(std::lround(255.0 / 219 * (v.y - 16) + ub * (v.u - 128))), 0, 255);
    }
    return want;
}

void expectBars(const MImage& image, const std::string& what, int tolerance = 2,
                ImageColorStandard standard = ImageColorStandard::BT601, ImageColorRange range = ImageColorRange::Limited)
{
    for (int row : {0, height - 1}) {
        for (int bar = 0; bar < 8; ++bar) {
            const Rgb got = rgbAt(image.getContainer(), bar * barWidth + barWidth / 2, row);
            const Rgb want = expectedBar(bar, standard, range);
            EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << " bar " << bar << " r " << got.r;
            EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << " bar " << bar << " g " << got.g;
            EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << " bar " << bar << " b " << got.b;
        }
    }
}

const char* name(ImageColorStandard s)
{
    return s == ImageColorStandard::BT601 ? "BT601" : s == ImageColorStandard::BT709 ? "BT709" : "BT2020";
}

class QuietLogger : public ::testing::Environment {
    void SetUp() override
    {
        circles::initLogger({});
        circles::setLogLevel(spdlog::level::off);
    }
};
const auto* const quietLogger = ::testing::AddGlobalTestEnvironment(new QuietLogger);

} // namespace

TEST(Convert, TheTableHoldsOneHundredAndFivePairs)
{
    int pairs = 0;
    for (int d = 0; d <= 20; ++d)
        for (int s = 0; s <= 20; ++s)
            pairs += libyuv::canConvert(ContainerType(d), ContainerType(s));
    EXPECT_EQ(pairs, 105);
    for (int f = 0; f <= 20; ++f) {
        EXPECT_FALSE(libyuv::canConvert(ContainerType(f), ContainerType(f)));
        for (auto never : {ContainerType::INVALID, ContainerType::ALPHA8, ContainerType::MJPEG}) {
            EXPECT_FALSE(libyuv::canConvert(never, ContainerType(f)));
            EXPECT_FALSE(libyuv::canConvert(ContainerType(f), never));
        }
        for (auto noDest : {ContainerType::RGB565, ContainerType::I420A, ContainerType::I210, ContainerType::I410})
            EXPECT_FALSE(libyuv::canConvert(noDest, ContainerType(f)));
    }
}

// Colour bars through every YUV layout to every RGB layout, in every colour standard and range.
TEST(Convert, ColourBarsComeBackWithinTwoLevels)
{
    const std::vector<ContainerType> viaYuv{ContainerType::I420, ContainerType::I422, ContainerType::I444,
                                            ContainerType::I010, ContainerType::NV12, ContainerType::NV21};
    const std::vector<ContainerType> toRgb{ContainerType::RGBA8, ContainerType::BGRA8, ContainerType::RGBX8,
                                           ContainerType::BGRX8, ContainerType::RGB8,  ContainerType::BGR8};
    for (auto standard : {ImageColorStandard::BT601, ImageColorStandard::BT709, ImageColorStandard::BT2020}) {
        for (auto range : {ImageColorRange::Limited, ImageColorRange::Full}) {
            const MImage source = i420Bars(standard, range);
            for (auto layout : viaYuv) {
                MImage yuv = source;
                if (layout != ContainerType::I420) {
                    auto converted = libyuv::allocateAndConvert(*pool(), source, layout, false);
                    ASSERT_TRUE(converted) << int(layout);
                    yuv = converted.value();
                    EXPECT_EQ(yuv.getMeta().colorStandard, standard);
                    EXPECT_EQ(yuv.getMeta().colorRange, range);
                }
                for (auto rgb : toRgb) {
                    if (!libyuv::canConvert(rgb, layout))
                        continue;
                    auto out = libyuv::allocateAndConvert(*pool(), yuv, rgb, false);
                    ASSERT_TRUE(out) << int(rgb) << " from " << int(layout);
                    const int tolerance = layout == ContainerType::I010 ? 3 : 2; // 8 -> 10 -> 8 bits rounds twice
                    expectBars(out.value(),
                               std::string(name(standard)) + (range == ImageColorRange::Full ? " full " : " limited ") +
                                   std::string(getImageFormatName(int(rgb))) + " from " +
                                   std::string(getImageFormatName(int(layout))),
                               tolerance, standard, range);
                }
            }
        }
    }
}

TEST(Convert, RgbToYuvFollowsBt601AndTheDestinationsRange)
{
    for (auto range : {ImageColorRange::Limited, ImageColorRange::Full}) {
        auto c = allocate<I420Container>(*pool(), {width, height});
        ImageMeta meta;
        meta.colorRange = range;
        meta.colorStandard = ImageColorStandard::BT2020;
        MImage dest(std::move(c), meta);
        ASSERT_EQ(libyuv::convert(bgraBars(), dest, false), 0);
        EXPECT_EQ(dest.getMeta().colorStandard, ImageColorStandard::BT601);
        EXPECT_EQ(dest.getMeta().colorRange, range);
        const auto& planes = std::get<I420Container>(dest.getContainer()).planes;
        for (int bar = 0; bar < 8; ++bar) {
            const int x = bar * barWidth + barWidth / 2;
            const Yuv want = reference(bars[bar], ImageColorStandard::BT601, range);
            EXPECT_LE(std::abs(planes[0].data[x] - want.y), 2) << bar;
            EXPECT_LE(std::abs(planes[1].data[x / 2] - want.u), 2) << bar;
            EXPECT_LE(std::abs(planes[2].data[x / 2] - want.v), 2) << bar;
        }
    }
    // BGRA8 to UYVY is limited BT.601 whatever the destination said.
    auto c = allocate<UYVYContainer>(*pool(), {width, height});
    ImageMeta meta;
    meta.colorRange = ImageColorRange::Full;
    MImage uyvy(std::move(c), meta);
    ASSERT_EQ(libyuv::convert(bgraBars(), uyvy, false), 0);
    EXPECT_EQ(uyvy.getMeta().colorRange, ImageColorRange::Limited);
    EXPECT_EQ(uyvy.getMeta().colorStandard, ImageColorStandard::BT601);
    // and YUYV back to BGRA8 always reads limited BT.601
    auto back = libyuv::allocateAndConvert(*pool(), uyvy, ContainerType::BGRA8, false);
    ASSERT_TRUE(back);
    expectBars(back.value(), "UYVY to BGRA8", 3);
}

TEST(Convert, MirrorIsResolvedOnRequest)
{
    auto c = allocate<RGBX8Container>(*pool(), {4, 3});
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x)
            c.plane.data[row * c.plane.stride / 4 + x] = {std::uint8_t(row), 0, 0, 0};
    ImageMeta meta;
    meta.mirrorY = true;
    const MImage source(std::move(c), meta);
    for (bool resolve : {true, false}) {
        auto out = libyuv::allocateAndConvert<ContainerType::RGBA8>(*pool(), source, resolve);
        ASSERT_TRUE(out);
        EXPECT_EQ(out.value().getMeta().mirrorY, !resolve);
        const auto& plane = std::get<RGBA8Container>(out.value().getContainer()).plane;
        for (int row = 0; row < 3; ++row) {
            const auto& p = plane.data[row * plane.stride / 4];
            EXPECT_EQ(p.r, resolve ? 2 - row : row);
            EXPECT_EQ(p.a, 255);
        }
    }
}

TEST(Convert, SixteenBitStridesAreCountedInSamples)
{
    // An I010 source whose rows are padded to an odd byte count.
    const int w = 32, h = 4, strideBytes = 2 * w + 1 + 64;
    std::vector<unsigned char> bytes(std::size_t(strideBytes) * h * 2 + 64);
    auto* base = reinterpret_cast<unsigned short*>(bytes.data());
    I010Container c;
    c.planes[0] = {base, w, h, strideBytes - 1}; // even byte stride, not a multiple of the row
    c.planes[1] = {base, w / 2, h / 2, strideBytes - 1};
    c.planes[2] = {base, w / 2, h / 2, strideBytes - 1};
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            base[row * (strideBytes - 1) / 2 + x] = std::uint16_t(512);
    const MImage source(std::move(c), ImageMeta{});
    auto out = libyuv::allocateAndConvert<ContainerType::I420>(*pool(), source, false);
    ASSERT_TRUE(out);
    const auto& y = std::get<I420Container>(out.value().getContainer()).planes[0];
    for (int row = 0; row < h; ++row)
        EXPECT_EQ(y.data[row * y.stride + w - 1], 128) << row;
}

TEST(Convert, SmallDestinationsAndOddSizesNeverWritePastPlanes)
{
    // Every pair at an odd size, both directions of each pair through allocateAndConvert.
    const MImage bars = i420Bars(ImageColorStandard::BT709, ImageColorRange::Limited);
    for (int f = 1; f <= 19; ++f) {
        auto source = libyuv::allocateAndConvert(*pool(), bars, ContainerType(f), false);
        MImage odd;
        if (source) {
            MImage cropped = source.value();
            cropped.crop({0, 0, 5, 3});
            odd = cropped;
        }
        for (int d = 1; d <= 19; ++d) {
            if (!source)
                continue;
            auto out = libyuv::allocateAndConvert(*pool(), odd, ContainerType(d), true);
            EXPECT_EQ(bool(out), libyuv::canConvert(ContainerType(d), ContainerType(f))) << d << " from " << f;
        }
    }

    // A destination one pixel narrower than the source: refused, nothing written, metadata untouched.
    auto small = allocate<BGRA8Container>(*pool(), {width - 1, height});
    std::fill_n(reinterpret_cast<unsigned char*>(small.plane.data), small.plane.stride * height, 0xAB);
    ImageMeta meta;
    meta.mirrorY = true;
    MImage dest(Container(small), meta);
    EXPECT_EQ(libyuv::convert(bars, dest, true), -1);
    EXPECT_TRUE(dest.getMeta().mirrorY);
    const auto* raw = reinterpret_cast<const unsigned char*>(small.plane.data);
    EXPECT_TRUE(std::all_of(raw, raw + small.plane.stride * height, [](unsigned char b) { return b == 0xAB; }));
}

TEST(Convert, ChromaSwapOfAnOddImage)
{
    auto c = allocate<NV21Container>(*pool(), {5, 3});
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            c.uv.data[row * c.uv.stride / 2 + x] = {std::uint8_t(10 + x), std::uint8_t(200 - x)};
    const MImage source(std::move(c), ImageMeta{});
    auto out = libyuv::allocateAndConvert<ContainerType::NV12>(*pool(), source, false);
    ASSERT_TRUE(out);
    const auto& uv = std::get<NV12Container>(out.value().getContainer()).uv;
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(uv.data[uv.stride / 2 + x].u, 200 - x);
        EXPECT_EQ(uv.data[uv.stride / 2 + x].v, 10 + x);
    }
}

TEST(Convert, ColourValuesOutsideTheirEnumerationsAreRefused)
{
    MImage bars = i420Bars(ImageColorStandard::BT709, ImageColorRange::Limited);
    bars.getMeta().colorStandard = static_cast<ImageColorStandard>(7);
    auto c = allocate<BGRA8Container>(*pool(), {width, height});
    std::fill_n(reinterpret_cast<unsigned char*>(c.plane.data), c.plane.stride * height, 0xAB);
    MImage dest(Container(c), ImageMeta{});
    EXPECT_EQ(libyuv::convert(bars, dest, false), -1);
    const auto* raw = reinterpret_cast<const unsigned char*>(c.plane.data);
    EXPECT_TRUE(std::all_of(raw, raw + c.plane.stride * height, [](unsigned char b) { return b == 0xAB; }));
}
