#include "calls/codecs/codec_types.h"

#include <gtest/gtest.h>

namespace calls::codecs {
namespace {

using Entries = std::vector<BackendPriorityEntry>;

struct MapCase {
    std::string text;
    CodecProvider provider;
    BackendPriorityMap priorities;
    std::string errors;
    bool usable;
};

class PriorityMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(PriorityMapTest, ParsesProviderPrioritiesAndErrors)
{
    const auto& expected = GetParam();
    const auto map = parseHardwareCodecPriorityMap(expected.text);
    EXPECT_EQ(map.provider, expected.provider);
    EXPECT_EQ(map.priorities, expected.priorities);
    EXPECT_EQ(map.errors, expected.errors);
    EXPECT_EQ(map.isUsable(), expected.usable);
    EXPECT_FALSE(map.preferHwFrames);
    EXPECT_TRUE(map.options.empty());
}

const auto H = Codec::H264;
const auto P = CodecProvider::Hardware;

INSTANTIATE_TEST_SUITE_P(
    Texts, PriorityMapTest,
    testing::Values(MapCase{"", CodecProvider::Default, {}, "", true}, MapCase{"HARDWARE", P, {}, "", false},
                    MapCase{"native=", CodecProvider::Native, {}, "", true},
                    MapCase{"bogus=H264:a", CodecProvider::Default, {{H, Entries{{"a", 1}}}}, "", true},
                    MapCase{"hardware=H264", P, {}, "unexpected delimiters : in H264\n", false},
                    MapCase{"hardware=H264:a:b", P, {}, "unexpected delimiters : in H264:a:b\n", false},
                    MapCase{"hardware=H264:", P, {}, "unexpected delimiters # in \n", false},
                    MapCase{"hardware=H264:#a", P, {}, "unexpected delimiters # in #a\n", false},
                    MapCase{"hardware=H264:a#", P, {{H, Entries{{"", 1}, {"a", 2}}}}, "", true},
                    MapCase{"hardware=H264:a;", P, {{H, Entries{{"a", 1}}}}, "", true},
                    MapCase{"hardware=;H264:a", P, {{H, Entries{{"a", 1}}}}, "unexpected delimiters : in \n", true},
                    MapCase{"hardware=AV1:a", P, {{H, Entries{{"a", 1}}}}, "", true},
                    MapCase{"hardware=:a", P, {{H, Entries{{"a", 1}}}}, "", true},
                    MapCase{"hardware=H264:a;H264:b", P, {{H, Entries{{"a", 1}, {"b", 1}}}}, "", true},
                    MapCase{"x=y=z", CodecProvider::Default, {}, "unexpected delimiters : in y=z\n", true},
                    MapCase{"hardware =H264: a", CodecProvider::Default, {{H, Entries{{" a", 1}}}}, "", true},
                    MapCase{"hardware=H264:x#y#z;VP9:w",
                            P,
                            {{H, Entries{{"z", 1}, {"y", 2}, {"x", 3}}}, {Codec::VP9, Entries{{"w", 1}}}},
                            "",
                            true},
                    MapCase{"Hardware=vp9:h264_qsv;bad;vp8:h264_vaapi#h264_vaapi",
                            P,
                            {{Codec::VP9, Entries{{"h264_qsv", 1}}}, {Codec::VP8, Entries{{"h264_vaapi", 1}, {"h264_vaapi", 2}}}},
                            "unexpected delimiters : in bad\n",
                            true}));

TEST(CodecProviderTest, RestrictionFollowsThePermissions)
{
    EXPECT_EQ(restrictCodecProvider(P, {.native = true, .hardware = false}), CodecProvider::Default);
    EXPECT_EQ(restrictCodecProvider(P, {.native = false, .hardware = true}), P);
    EXPECT_EQ(restrictCodecProvider(CodecProvider::Native, {.native = true, .hardware = false}), CodecProvider::Native);
    EXPECT_EQ(restrictCodecProvider(CodecProvider::Native, {.native = false, .hardware = true}), CodecProvider::Default);
    EXPECT_EQ(restrictCodecProvider(std::nullopt, {.native = true, .hardware = true}), CodecProvider::Default);
}

TEST(CodecProviderTest, NamesRoundTripAndUnknownFallsBack)
{
    EXPECT_EQ(codecFromName("vp9"), Codec::VP9);
    EXPECT_EQ(codecFromName("Vp8"), Codec::VP8);
    EXPECT_EQ(codecFromName(""), Codec::H264);
    EXPECT_EQ(toCodecName(Codec::VP9), "VP9");
    EXPECT_EQ(toCodecProviderName(static_cast<CodecProvider>(7)), "default");
    EXPECT_EQ(parseCodecProvider("NaTiVe"), CodecProvider::Native);
    EXPECT_EQ(parseCodecProvider(""), CodecProvider::Default);
    EXPECT_EQ(parseCodecProvider("gpu"), std::nullopt);
}

} // namespace
} // namespace calls::codecs
