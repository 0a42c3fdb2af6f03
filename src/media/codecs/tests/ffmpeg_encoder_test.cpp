#include "calls/codecs/ffmpeg/encoder.h"
#include "frames.h"

#include <circles/main_mem/main_memory_pool.h>
#include <test_support/default_log_capture.h>

#include <modules/video_coding/include/video_error_codes.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace calls::codecs::ffmpeg {
namespace {

webrtc::VideoCodec h264Settings() { return test::singleStreamSettings(webrtc::kVideoCodecH264, 320, 180, 500); }

using test::kEncoderSettings;

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.find(part) != std::string::npos; }));
}

// No GPU here: every hardware device context fails, once per type, and the encoder hands over to
// WebRTC's software fallback.
TEST(FFmpegEncoderTest, WithoutHardwareEveryBackEndIsBlockedAndSoftwareTakesOver)
{
    DefaultLogCapture log;
    BackendPriorityMap priorities{{Codec::H264, {{"h264_vaapi", 3}, {"h264_qsv", 2}, {"h264_nvenc", 1}}}};
    auto manager = std::make_shared<CodecManager>(CodecManagerConfig(std::move(priorities), 0, {}));
    ASSERT_TRUE(manager->isCodecEnabled(Codec::H264));

    const auto settings = h264Settings();
    for (int round = 0; round < 2; ++round) {
        Encoder encoder(manager->createCodecContext(AV_CODEC_ID_H264, CodecType::ENCODER, {{"packetization-mode", "1"}}),
                        circles::getDefaultMainMemoryPool());
        EXPECT_EQ(encoder.InitEncode(&settings, kEncoderSettings), WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE);
        EXPECT_EQ(encoder.Encode(test::syntheticFrame(320, 180, 0), nullptr), WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE);
        EXPECT_EQ(encoder.GetEncoderInfo().implementation_name, "unknown");
    }
    EXPECT_FALSE(manager->isCodecEnabled(Codec::H264));
    EXPECT_TRUE(manager->hasBackends(AV_CODEC_ID_H264, CodecType::ENCODER));

    const auto infos = log.texts(spdlog::level::info);
    const auto discovered = manager->getCodecs(AV_CODEC_ID_H264, CodecType::ENCODER);
    EXPECT_FALSE(discovered.empty());
    for (const auto* type : {"vaapi", "qsv", "cuda"}) {
        EXPECT_EQ(countContaining(infos, std::string("could not get device context for ") + type + ","), 1u) << type;
    }
    EXPECT_GE(countContaining(infos, "Codec Backend blocked: "), 3u);
}

// Gives libx264rgb first (it takes no YUV, so it cannot be opened for a call) and libx264 second.
class SoftwareBackends final : public CodecManager {
public:
    SoftwareBackends()
        : CodecManager(CodecManagerConfig({}, 0, "preset=ultrafast,tune=zerolatency"))
    {
    }
    std::optional<CodecBackend> getBackend(const CodecContext& context) override
    {
        for (const auto* name : {"libx264rgb", "libx264"}) {
            const CodecBackend backend{avcodec_find_encoder_by_name(name), nullptr, CodecType::ENCODER};
            if (!context.blockedBackends.contains(backend)) {
                offered.push_back(name);
                return backend;
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> offered;
};

struct Counting final : webrtc::EncodedImageCallback {
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override
    {
        ++images;
        keys += image._frameType == webrtc::VideoFrameType::kVideoFrameKey;
        return Result(Result::OK);
    }
    int images = 0;
    int keys = 0;
};

TEST(FFmpegEncoderTest, ABackEndThatCannotOpenIsBlockedAndTheNextOneEncodes)
{
    auto manager = std::make_shared<SoftwareBackends>();
    Encoder encoder(manager->createCodecContext(AV_CODEC_ID_H264, CodecType::ENCODER, {{"packetization-mode", "1"}}),
                    circles::getDefaultMainMemoryPool());
    Counting sink;
    encoder.RegisterEncodeCompleteCallback(&sink);
    const auto settings = h264Settings();
    ASSERT_EQ(encoder.InitEncode(&settings, kEncoderSettings), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(manager->offered, (std::vector<std::string>{"libx264rgb", "libx264"}));
    EXPECT_EQ(encoder.context().blockedBackends.size(), 1u);
    EXPECT_EQ(encoder.GetEncoderInfo().implementation_name, "libx264");

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(encoder.Encode(test::syntheticFrame(320, 180, i), nullptr), WEBRTC_VIDEO_CODEC_OK);
    }
    const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
    EXPECT_EQ(encoder.Encode(test::syntheticFrame(320, 180, 3), &key), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(sink.images, 4);
    EXPECT_EQ(sink.keys, 2);

    // A pause with a drained encoder releases it; resuming opens it again from the stored rates.
    webrtc::VideoEncoder::RateControlParameters pause;
    pause.framerate_fps = 30;
    encoder.SetRates(pause);
    webrtc::VideoEncoder::RateControlParameters resume;
    resume.target_bitrate.SetBitrate(0, 0, 400'000);
    resume.bitrate.SetBitrate(0, 0, 300'000);
    resume.framerate_fps = 30;
    encoder.SetRates(resume);
    EXPECT_EQ(encoder.Encode(test::syntheticFrame(320, 180, 4), nullptr), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(sink.images, 5);
    EXPECT_EQ(sink.keys, 3);
}

TEST(FFmpegEncoderTest, SettingsItCannotServeAreRefused)
{
    auto manager = std::make_shared<SoftwareBackends>();
    Encoder encoder(manager->createCodecContext(AV_CODEC_ID_H264, CodecType::ENCODER, {}), circles::getDefaultMainMemoryPool());
    EXPECT_EQ(encoder.Encode(test::syntheticFrame(320, 180, 0), nullptr), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
    auto settings = h264Settings();
    settings.width = 0;
    EXPECT_EQ(encoder.InitEncode(&settings, kEncoderSettings), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    settings = h264Settings();
    settings.numberOfSimulcastStreams = 2;
    EXPECT_EQ(encoder.InitEncode(&settings, kEncoderSettings), WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED);
    settings = h264Settings();
    settings.H264()->numberOfTemporalLayers = 2;
    EXPECT_EQ(encoder.InitEncode(&settings, kEncoderSettings), WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE);
    settings = h264Settings();
    settings.codecType = webrtc::kVideoCodecVP9;
    EXPECT_EQ(encoder.InitEncode(&settings, kEncoderSettings), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
    const auto info = encoder.GetEncoderInfo();
    EXPECT_EQ(info.requested_resolution_alignment, 8);
    EXPECT_TRUE(info.is_qp_trusted);
    EXPECT_TRUE(manager->offered.empty());
}

} // namespace
} // namespace calls::codecs::ffmpeg
