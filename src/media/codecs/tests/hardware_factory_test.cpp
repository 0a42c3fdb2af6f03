#include "calls/codecs/codec_factories_builder.h"
#include "calls/codecs/ffmpeg/codec_manager.h"
#include "calls/codecs/ffmpeg/ffmpeg_factory.h"
#include "calls/codecs/software_factories.h"
#include "frames.h"

#include <circles/main_mem/main_memory_pool.h>
#include <core/metrics/metrics_manager.h>

#include <modules/video_coding/include/video_codec_interface.h>
#include <modules/video_coding/include/video_error_codes.h>

#include <gtest/gtest.h>

namespace calls::codecs {
namespace {

using Entries = std::vector<BackendPriorityEntry>;

BackendPriorityMap allHardware()
{
    return {{Codec::H264, Entries{{"h264_vaapi", 3}, {"h264_qsv", 2}, {"h264_nvenc", 1}}},
            {Codec::VP9, Entries{{"vp9_vaapi", 2}, {"vp9_qsv", 1}}}};
}

std::vector<std::string> names(const std::vector<webrtc::SdpVideoFormat>& formats)
{
    std::vector<std::string> result;
    for (const auto& format : formats) {
        result.push_back(format.name);
    }
    return result;
}

std::size_t count(const std::vector<std::string>& list, const std::string& name)
{
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), name));
}

enum class Kind { Software, Simulcast, Hardware, None };

Kind kindOf(webrtc::VideoEncoderFactory* factory)
{
    if (!factory) {
        return Kind::None;
    }
    if (dynamic_cast<SupportedFormatsFilter<internal::SimulcastVideoEncoderFactory>*>(factory)) {
        return Kind::Simulcast;
    }
    if (dynamic_cast<SupportedFormatsFilter<internal::VideoEncoderFactory>*>(factory)) {
        return Kind::Software;
    }
    if (dynamic_cast<SupportedFormatsFilter<ffmpeg::VideoEncoderFactory>*>(factory)) {
        return Kind::Hardware;
    }
    return Kind::None;
}

struct BuilderCase {
    CodecProvider provider;
    bool simulcast;
    bool fallback;
    std::vector<std::string> supported;
    Kind kind;
};

class BuilderTableTest : public testing::TestWithParam<BuilderCase> {};

TEST_P(BuilderTableTest, ProviderSwitchesAndNamesGiveTheFactoryAndItsFormats)
{
    const auto& param = GetParam();
    auto builder = createCodecFactoriesBuilder(circles::getDefaultMainMemoryPool());
    ASSERT_TRUE(builder->init({.supportedCodecs = param.supported,
                               .provider = param.provider,
                               .priorities = allHardware(),
                               .encoderOptions = {.simulcastSoftware = param.simulcast, .simulcastHardware = false},
                               .softwareFallback = param.fallback},
                              {}));
    auto factory = builder->createEncoderFactory({});
    ASSERT_EQ(kindOf(factory.get()), param.kind);
    const auto formats = names(factory->GetSupportedFormats());

    const bool noLevel52 = false;
    const auto software = names(internal::VideoEncoderFactory({}, noLevel52).GetSupportedFormats());
    const auto allowed = [&](const std::string& name) {
        return param.supported.empty() ||
            std::find(param.supported.begin(), param.supported.end(), name) != param.supported.end();
    };
    for (const auto& name : formats) {
        EXPECT_TRUE(allowed(name)) << name;
    }
    const bool withSoftware = param.provider == CodecProvider::Default || param.fallback;
    for (const auto* codec : {"VP8", "VP9", "H264"}) {
        if (!allowed(codec)) {
            EXPECT_EQ(count(formats, codec), 0u) << codec;
        } else if (withSoftware) {
            // Each codec's formats stand together, software ones after hardware ones.
            EXPECT_GE(count(formats, codec), count(software, codec)) << codec;
            const auto first = std::find(formats.begin(), formats.end(), codec);
            EXPECT_EQ(std::find(first + count(formats, codec), formats.end(), codec), formats.end()) << codec;
        } else {
            EXPECT_EQ(count(formats, "VP8"), 0u);
        }
    }
    if (param.provider == CodecProvider::Default && allowed("H264")) {
        EXPECT_EQ(count(formats, "H264"), count(software, "H264") + (param.simulcast ? 6 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, BuilderTableTest,
                         testing::Values(BuilderCase{CodecProvider::Default, false, true, {}, Kind::Software},
                                         BuilderCase{CodecProvider::Default, true, true, {}, Kind::Simulcast},
                                         BuilderCase{CodecProvider::Default, true, false, {"VP9"}, Kind::Simulcast},
                                         BuilderCase{CodecProvider::Default, false, false, {"H264", "VP8"}, Kind::Software},
                                         BuilderCase{CodecProvider::Hardware, false, true, {}, Kind::Hardware},
                                         BuilderCase{CodecProvider::Hardware, true, true, {"VP8", "H264"}, Kind::Hardware},
                                         BuilderCase{CodecProvider::Hardware, false, false, {}, Kind::Hardware},
                                         BuilderCase{CodecProvider::Hardware, false, false, {"vp9"}, Kind::Hardware}));

TEST(CodecFactoriesBuilderTest, EqualConfigurationsKeepTheManagerAndOthersReplaceIt)
{
    auto builder = createCodecFactoriesBuilder(circles::getDefaultMainMemoryPool());
    ASSERT_TRUE(builder->init({.provider = CodecProvider::Hardware, .priorities = allHardware()}, {}));
    const auto first = builder->codecManager();
    auto factory = builder->createEncoderFactory({});
    ASSERT_TRUE(builder->init({.provider = CodecProvider::Hardware, .priorities = allHardware()}, {}));
    EXPECT_EQ(builder->codecManager(), first);
    EXPECT_FALSE(builder->init({.provider = CodecProvider::Native, .options = "x=y"}, {}));
    EXPECT_EQ(builder->codecManager(), first);
    ASSERT_TRUE(builder->init({.provider = CodecProvider::Hardware, .priorities = allHardware(), .options = "preset=fast"}, {}));
    EXPECT_NE(builder->codecManager(), first);
    // The factory made before keeps its manager alive.
    EXPECT_GE(first.use_count(), 2);
}

struct Collected final : webrtc::EncodedImageCallback {
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override
    {
        sizes.emplace_back(image._encodedWidth, image._encodedHeight);
        return Result(Result::OK);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
};

// No GPU here: the hardware encoder answers "fall back", and WebRTC's wrapper carries on in
// software, so video still flows with the Hardware provider.
TEST(HardwareProviderTest, FramesStillArriveAfterTheFallback)
{
    auto builder = createCodecFactoriesBuilder(circles::getDefaultMainMemoryPool());
    ASSERT_TRUE(builder->init({.provider = CodecProvider::Hardware, .priorities = allHardware()}, {}));
    const auto metrics = std::make_shared<metrics::Manager>();
    auto factory = builder->createEncoderFactory({.metricsManager = metrics});
    for (const auto* codec : {"H264", "VP9"}) {
        const auto formats = factory->GetSupportedFormats();
        const auto format = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.name == codec; });
        ASSERT_NE(format, formats.end()) << codec;
        auto encoder = factory->CreateVideoEncoder(*format);
        ASSERT_NE(encoder, nullptr) << codec;
        Collected sink;
        encoder->RegisterEncodeCompleteCallback(&sink);
        const auto type = std::string(codec) == "H264" ? webrtc::kVideoCodecH264 : webrtc::kVideoCodecVP9;
        const auto settings = test::singleStreamSettings(type, 320, 180, 400);
        ASSERT_EQ(encoder->InitEncode(&settings, test::kEncoderSettings), WEBRTC_VIDEO_CODEC_OK) << codec;
        webrtc::VideoEncoder::RateControlParameters rates;
        rates.bitrate.SetBitrate(0, 0, 400'000);
        rates.target_bitrate = rates.bitrate;
        rates.framerate_fps = 30;
        encoder->SetRates(rates);
        const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(encoder->Encode(test::syntheticFrame(320, 180, i), i == 0 ? &key : nullptr), WEBRTC_VIDEO_CODEC_OK)
                << codec;
        }
        EXPECT_EQ(sink.sizes.size(), 5u) << codec;
        EXPECT_EQ(encoder->GetEncoderInfo().implementation_name.rfind("webrtc.", 0), 0u)
            << encoder->GetEncoderInfo().implementation_name;
        EXPECT_FALSE(encoder->GetEncoderInfo().is_hardware_accelerated);
        encoder->Release();
    }
    EXPECT_FALSE(builder->codecManager()->isCodecEnabled(Codec::H264));
    EXPECT_FALSE(builder->codecManager()->isCodecEnabled(Codec::VP9));
}

TEST(FFmpegFactoryTest, DefaultProfilesPerCodecAndLevel)
{
    const auto manager = std::make_shared<ffmpeg::CodecManager>(ffmpeg::CodecManagerConfig({}, 0, {}));
    AVCodec bare{};
    bare.name = "probe";
    bare.id = AV_CODEC_ID_H264;
    for (const bool simulcast : {false, true}) {
        ffmpeg::FFmpegFactory factory(manager, CodecType::ENCODER, simulcast, {}, {}, {});
        const auto formats = factory.getCodecFormats(&bare);
        ASSERT_EQ(formats.size(), 6u);
        const auto level = simulcast ? "34" : "1f";
        const std::vector<std::string> ids{"42", "42", "42e0", "42e0", "4d", "4d"};
        for (std::size_t i = 0; i < formats.size(); ++i) {
            const auto& id = formats[i].parameters.at("profile-level-id");
            EXPECT_EQ(id.substr(0, ids[i].size()), ids[i]) << i;
            EXPECT_EQ(id.substr(4), level) << i;
            EXPECT_EQ(formats[i].parameters.at("packetization-mode"), i % 2 == 0 ? "1" : "0");
            EXPECT_EQ(formats[i].parameters.at("level-asymmetry-allowed"), "1");
        }
    }
    bare.id = AV_CODEC_ID_VP9;
    ffmpeg::FFmpegFactory factory(manager, CodecType::ENCODER, false, {}, {}, {});
    const auto vp9 = factory.getCodecFormats(&bare);
    ASSERT_EQ(vp9.size(), 2u);
    EXPECT_EQ(vp9[0].parameters.at("profile-id"), "0");
    EXPECT_EQ(vp9[1].parameters.at("profile-id"), "2");
    EXPECT_FALSE(factory.QueryCodecSupport(webrtc::SdpVideoFormat("VP9"), std::string("L1T3")).is_supported);
}

} // namespace
} // namespace calls::codecs
