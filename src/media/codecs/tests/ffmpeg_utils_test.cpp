#include "calls/codecs/ffmpeg/codec_manager.h"
#include "calls/codecs/ffmpeg/stream_encoder.h"

#include <test_support/default_log_capture.h>

#include <gtest/gtest.h>

namespace calls::codecs::ffmpeg {
namespace {

using Entries = std::vector<BackendPriorityEntry>;

TEST(CodecManagerConfigTest, KeepsOnlySupportedNamesOncePerCodecInNameOrder)
{
    DefaultLogCapture log;
    CodecManagerConfig config(
        {{Codec::H264, Entries{{"libx264", 9}, {"h264_vaapi", 1}, {"h264_qsv", 5}, {"h264_nvenc", 2}, {"h264_qsv", 3}, {"", 1}}},
         {Codec::VP9, Entries{{"h264_qsv", 1}}}},
        0, {});
    EXPECT_EQ(config.priorities().at(Codec::H264), (Entries{{"h264_nvenc", 2}, {"h264_qsv", 5}, {"h264_vaapi", 1}}));
    EXPECT_EQ(config.priorities().at(Codec::VP9), (Entries{{"h264_qsv", 1}}));
    const auto errors = log.texts(spdlog::level::err);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Excluded unsupported H264 codec backend:  (should check config)",
                                        "Excluded unsupported H264 codec backend: h264_qsv (should check config)",
                                        "Excluded unsupported H264 codec backend: libx264 (should check config)"}));

    EXPECT_EQ(config.getPriority(AV_CODEC_ID_H264, "h264_qsv"), 5);
    EXPECT_EQ(config.getPriority(AV_CODEC_ID_AV1, "h264_nvenc"), 2); // every other id looks in the H264 list
    EXPECT_EQ(config.getPriority(AV_CODEC_ID_VP8, "h264_qsv"), kUnlistedPriority);
    EXPECT_FALSE(config.hasBackend(AV_CODEC_ID_H264, "libx264"));

    CodecManagerConfig reordered(
        {{Codec::H264, Entries{{"h264_vaapi", 1}, {"h264_nvenc", 2}, {"h264_qsv", 5}}}, {Codec::VP9, Entries{{"h264_qsv", 1}}}},
        0, {});
    EXPECT_TRUE(config == reordered);
    EXPECT_FALSE(config == CodecManagerConfig(BackendPriorityMap(reordered.priorities()), 0, "preset=fast"));
    EXPECT_FALSE(config == CodecManagerConfig(BackendPriorityMap(reordered.priorities()), 1, {}));
}

TEST(CodecManagerConfigTest, FramesPreferenceOnlyForEncoders)
{
    const AVCodecHWConfig withFrames{AV_PIX_FMT_VAAPI,
                                     AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX | AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX,
                                     AV_HWDEVICE_TYPE_VAAPI};
    const AVCodecHWConfig deviceOnly{AV_PIX_FMT_VAAPI, AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_HWDEVICE_TYPE_VAAPI};
    const auto* codec = avcodec_find_encoder_by_name("libx264");
    for (const auto& [prefer, frames, device, decoder] :
         {std::tuple{0, false, true, false}, std::tuple{1, true, false, false}, std::tuple{2, false, false, false}}) {
        const CodecManagerConfig config({}, prefer, {});
        EXPECT_EQ(config.matchesHwFramesPreference({codec, &withFrames, CodecType::ENCODER}), frames) << prefer;
        EXPECT_EQ(config.matchesHwFramesPreference({codec, &deviceOnly, CodecType::ENCODER}), device) << prefer;
        EXPECT_EQ(config.matchesHwFramesPreference({codec, &deviceOnly, CodecType::DECODER}), decoder) << prefer;
    }
}

TEST(FFmpegTextsTest, BackendsBitsAndErrors)
{
    const auto* x264 = avcodec_find_encoder_by_name("libx264");
    const AVCodecHWConfig vaapi{AV_PIX_FMT_VAAPI, AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_HWDEVICE_TYPE_VAAPI};
    EXPECT_EQ(toString(CodecBackend{x264, &vaapi, CodecType::ENCODER}), "(libx264, vaapi, vaapi)");
    EXPECT_EQ(toString(CodecBackend{x264, nullptr, CodecType::ENCODER}), "(libx264)");
    EXPECT_TRUE(isHardwareBackend({x264, &vaapi, CodecType::ENCODER}));
    EXPECT_EQ(capabilitiesToString(0), "");
    EXPECT_EQ(capabilitiesToString(AV_CODEC_CAP_DELAY | AV_CODEC_CAP_HARDWARE), " AV_CODEC_CAP_DELAY | AV_CODEC_CAP_HARDWARE");
    EXPECT_EQ(hwConfigMethodsToString(3), " AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX | AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX");
    EXPECT_EQ(avErrorToString(AVERROR(EINVAL)).size(), 64u);
    EXPECT_EQ(toCodec(AV_CODEC_ID_AV1), Codec::H264);
    EXPECT_EQ(toAVCodecID(webrtc::kVideoCodecGeneric), AV_CODEC_ID_NONE);
    std::set<CodecBackend, CodecBackendLess> set{{x264, nullptr, CodecType::ENCODER}, {x264, nullptr, CodecType::DECODER}};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(pixelFormatsToString({avcodec_find_encoder_by_name("libvpx-vp9"), nullptr, CodecType::ENCODER}).substr(0, 9),
              "[yuv420p,");
}

TEST(StreamEncoderUtilsTest, RatesVendorsAndProfiles)
{
    const BitrateParams p{100000, 300000, 200000, 30};
    EXPECT_EQ(fmt::format("{}", p), "BitrateParams(min=100000,cur=200000,max=300000,fps=30)");
    EXPECT_EQ(rescaleToFps(p, 15), (BitrateParams{50000, 150000, 100000, 15}));
    EXPECT_EQ(rescaleValue(1, 2, 1), 1);

    AVCodec amf{};
    amf.wrapper_name = "amf";
    EXPECT_EQ(getHwVendor(&amf, nullptr), HwVendor::AMF);
    const AVCodecHWConfig qsv{AV_PIX_FMT_QSV, AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_HWDEVICE_TYPE_QSV};
    EXPECT_EQ(getHwVendor(&amf, &qsv), HwVendor::QSV);
    amf.wrapper_name = "QSV";
    EXPECT_EQ(getHwVendor(&amf, nullptr), HwVendor::Unknown);

    EXPECT_EQ(toAVProfileH264(webrtc::H264Profile::kProfileConstrainedHigh), 2158);
    EXPECT_EQ(toQsvProfileH264(webrtc::H264Profile::kProfileConstrainedHigh), 12388);
    EXPECT_EQ(toNvencProfileName(webrtc::H264Profile::kProfileConstrainedHigh), nullptr);
    EXPECT_EQ(toQsvProfileH264(webrtc::H264Profile::kProfilePredictiveHigh444), 0);
    EXPECT_EQ(toQsvProfileVP9(webrtc::VP9Profile::kProfile1), 2);
    EXPECT_EQ(toColorTransferCharacteristic(webrtc::ColorSpace::TransferID::kIEC61966_2_1), AVCOL_TRC_IEC61966_2_1);
    EXPECT_EQ(toVideoFrameBufferType(AV_PIX_FMT_NV12), webrtc::VideoFrameBuffer::Type::kNV12);
    EXPECT_EQ(toVideoFrameBufferType(AV_PIX_FMT_YUVJ420P), std::nullopt);
    EXPECT_EQ(toAVPixelFormat(webrtc::VideoFrameBuffer::Type::kNative), AV_PIX_FMT_NONE);
}

TEST(StreamEncoderUtilsTest, KeyFrameIntervalPerVendor)
{
    struct Case {
        HwVendor vendor;
        int interval;
        int expected;
    };
    for (const auto& c : {Case{HwVendor::AMF, 3000, 1000}, Case{HwVendor::AMF, 2999, 1000}, Case{HwVendor::AMF, 1500, 750},
                          Case{HwVendor::AMF, 1001, 1000}, Case{HwVendor::AMF, 0, 0}, Case{HwVendor::AMF, -5, 0},
                          Case{HwVendor::VAAPI, 0, 108000}, Case{HwVendor::NVENC, 0, -1}, Case{HwVendor::QSV, 0, 0},
                          Case{HwVendor::QSV, 200000, 108000}, Case{HwVendor::Unknown, 7, 7}}) {
        EXPECT_EQ(StreamEncoder::normalizeKeyFrameInterval(c.vendor, c.interval), c.expected)
            << static_cast<int>(c.vendor) << " " << c.interval;
    }
}

TEST(CodecManagerTest, NothingListedDisablesTheCodecOnFirstAsk)
{
    auto manager = std::make_shared<CodecManager>(CodecManagerConfig({{Codec::H264, Entries{{"h264_vaapi", 1}}}}, 0, {}));
    EXPECT_FALSE(manager->hasBackends(AV_CODEC_ID_VP9, CodecType::ENCODER));
    EXPECT_TRUE(manager->getCodecs(AV_CODEC_ID_VP9, CodecType::ENCODER).empty());
    auto context = manager->createCodecContext(AV_CODEC_ID_VP9, CodecType::ENCODER, {});
    EXPECT_FALSE(manager->hasBackends(AV_CODEC_ID_VP9, CodecType::ENCODER));
    EXPECT_FALSE(manager->getBackend(context));
    EXPECT_FALSE(manager->isCodecEnabled(Codec::VP9));
    EXPECT_TRUE(manager->isCodecEnabled(Codec::H264));
    CodecManager unshared(CodecManagerConfig({}, 0, {}));
    EXPECT_THROW(unshared.createCodecContext(AV_CODEC_ID_H264, CodecType::ENCODER, {}), std::bad_weak_ptr);
}

} // namespace
} // namespace calls::codecs::ffmpeg
