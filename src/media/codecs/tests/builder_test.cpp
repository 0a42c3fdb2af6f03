#include "calls/codecs/codec_factories_builder.h"
#include "calls/codecs/software_factories.h"

#include <core/metrics/metrics_manager.h>

#include <gtest/gtest.h>

namespace calls::codecs {
namespace {

std::vector<std::string> names(const std::vector<webrtc::SdpVideoFormat>& formats)
{
    std::vector<std::string> result;
    for (const auto& format : formats) {
        result.push_back(format.name);
    }
    return result;
}

std::vector<std::string> softwareEncoderNames()
{
    const bool noLevel52 = false;
    return names(internal::VideoEncoderFactory({}, noLevel52).GetSupportedFormats());
}

std::vector<std::string> only(const std::vector<std::string>& all, const std::vector<std::string>& kept)
{
    std::vector<std::string> result;
    for (const auto& name : all) {
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
            result.push_back(name);
        }
    }
    return result;
}

struct FilterCase {
    std::vector<std::string> supported;
    std::vector<std::string> kept; // codec names expected, in the factory's own order
};

class FilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, NarrowsEncoderAndDecoderFormatsByExactName)
{
    const auto& param = GetParam();
    auto builder = createCodecFactoriesBuilder({});
    ASSERT_TRUE(builder->init({.supportedCodecs = param.supported}, {.supportedCodecs = param.supported}));

    const auto all = softwareEncoderNames();
    const auto encoderNames = names(builder->createEncoderFactory({})->GetSupportedFormats());
    EXPECT_EQ(encoderNames, only(all, param.kept));

    const auto decoders = builder->createDecoderFactory({});
    const auto decoderAll = names(VideoDecoderFactoryTemplate().GetSupportedFormats());
    const auto decoderNames = names(decoders->GetSupportedFormats());
    EXPECT_EQ(decoderNames, only(decoderAll, param.kept));
}

INSTANTIATE_TEST_SUITE_P(Lists, FilterTest,
                         testing::Values(FilterCase{{}, {"H264", "VP8", "VP9"}}, FilterCase{{"VP8"}, {"VP8"}},
                                         FilterCase{{"vp8"}, {}}, FilterCase{{"VP9", "H264"}, {"H264", "VP9"}},
                                         FilterCase{{"AV1"}, {}}));

TEST(CodecFactoriesBuilderTest, BeforeInitGivesTheSoftwareFactoryUnnarrowed)
{
    auto builder = createCodecFactoriesBuilder({});
    const auto factory = builder->createEncoderFactory({});
    ASSERT_NE(factory, nullptr);
    const auto all = softwareEncoderNames();
    EXPECT_EQ(names(factory->GetSupportedFormats()), all);
    for (const auto* codec : {"H264", "VP8", "VP9"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), codec), all.end()) << codec;
    }
}

TEST(CodecFactoriesBuilderTest, NativeIsRefusedAndThePreviousConfigurationStays)
{
    auto builder = createCodecFactoriesBuilder({});
    ASSERT_TRUE(builder->init({.supportedCodecs = {"VP9"}}, {}));
    EXPECT_FALSE(builder->init({.provider = CodecProvider::Native}, {}));
    const auto factory = builder->createEncoderFactory({});
    ASSERT_NE(factory, nullptr);
    const auto formats = names(factory->GetSupportedFormats());
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats, std::vector<std::string>(formats.size(), "VP9"));
}

TEST(SoftwareEncoderFactoryTest, Level52FormatsFollowTheFirstH264Run)
{
    const bool withLevel52 = true;
    const auto formats = internal::VideoEncoderFactory({}, withLevel52).GetSupportedFormats();
    const bool noLevel52 = false;
    const auto plain = internal::VideoEncoderFactory({}, noLevel52).GetSupportedFormats();
    ASSERT_EQ(formats.size(), plain.size() + 6);
    const auto firstOther = std::find_if(plain.begin(), plain.end(), [](const auto& f) { return f.name != "H264"; });
    const auto runEnd = static_cast<std::size_t>(firstOther - plain.begin());
    const std::vector<std::string> ids{"420034", "420034", "42e034", "42e034", "4d0034", "4d0034"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& added = formats[runEnd + i];
        EXPECT_EQ(added.name, "H264");
        EXPECT_EQ(added.parameters.at("profile-level-id"), ids[i]);
        EXPECT_EQ(added.parameters.at("packetization-mode"), i % 2 == 0 ? "1" : "0");
    }
    EXPECT_EQ(formats[runEnd + 6].name, "VP8");
}

TEST(SoftwareEncoderFactoryTest, QueriesMatchTheFirstSameCodecEntry)
{
    const bool noLevel52 = false;
    const internal::VideoEncoderFactory factory({}, noLevel52);
    EXPECT_TRUE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP8"), std::string("L1T3")).is_supported);
    EXPECT_FALSE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP8"), std::string("L9T9")).is_supported);
    EXPECT_FALSE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("H265"), absl::nullopt).is_supported);
    EXPECT_TRUE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP9", {{"profile-id", "0"}}), absl::nullopt).is_supported);
}

TEST(SoftwareDecoderFactoryTest, MatchesBySameCodecAndRefusesUnknown)
{
    internal::VideoDecoderFactory factory({});
    const auto h264Level52 = webrtc::SdpVideoFormat(
        "H264", {{"profile-level-id", "42e034"}, {"packetization-mode", "1"}, {"level-asymmetry-allowed", "1"}});
    EXPECT_NE(factory.CreateVideoDecoder(h264Level52), nullptr);
    EXPECT_NE(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("VP8")), nullptr);
    EXPECT_NE(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("VP9", {{"profile-id", "0"}})), nullptr);
    EXPECT_EQ(factory.CreateVideoDecoder(webrtc::SdpVideoFormat("H265")), nullptr);
    EXPECT_FALSE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP8"), true).is_supported);
    EXPECT_TRUE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP8"), false).is_supported);
}

struct RecordingAdaptation final : CodecAdaptation {
    void setSupportedEncoders(const std::vector<webrtc::SdpVideoFormat>& formats) override { supported = formats; }
    std::optional<webrtc::SdpVideoFormat> getPreferredEncoder() override { return preferred; }
    void setCurrentEncoder(const webrtc::SdpVideoFormat& format) override { current = format; }

    std::vector<webrtc::SdpVideoFormat> supported;
    std::optional<webrtc::SdpVideoFormat> preferred;
    std::optional<webrtc::SdpVideoFormat> current;
};

TEST(SoftwareEncoderFactoryTest, SelectorReachesTheAdaptationWhileItLives)
{
    auto adaptation = std::make_shared<RecordingAdaptation>();
    adaptation->preferred = webrtc::SdpVideoFormat("VP9");
    const bool noLevel52 = false;
    internal::VideoEncoderFactory factory({.codecAdaptation = adaptation}, noLevel52);
    auto selector = factory.GetEncoderSelector();
    EXPECT_EQ(adaptation->supported, factory.GetSupportedFormats());
    selector->OnCurrentEncoder(webrtc::SdpVideoFormat("VP8"));
    EXPECT_EQ(adaptation->current, webrtc::SdpVideoFormat("VP8"));
    EXPECT_EQ(selector->OnAvailableBitrate(webrtc::DataRate::Zero()), webrtc::SdpVideoFormat("VP9"));
    EXPECT_EQ(selector->OnEncoderBroken(), absl::nullopt);
    adaptation.reset();
    EXPECT_EQ(selector->OnResolutionChange({640, 360}), absl::nullopt);
}

} // namespace
} // namespace calls::codecs
