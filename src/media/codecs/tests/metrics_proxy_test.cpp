#include "calls/codecs/metrics_codec_proxy.h"
#include "calls/codecs/software_factories.h"
#include "frames.h"

#include <api/video_codecs/video_decoder.h>
#include <modules/video_coding/include/video_error_codes.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace calls::codecs {
namespace {

using testing::_;
using testing::Return;

class MockEncoder : public webrtc::VideoEncoder {
public:
    MOCK_METHOD(int, InitEncode, (const webrtc::VideoCodec*, const Settings&), (override));
    MOCK_METHOD(std::int32_t, RegisterEncodeCompleteCallback, (webrtc::EncodedImageCallback*), (override));
    MOCK_METHOD(std::int32_t, Release, (), (override));
    MOCK_METHOD(std::int32_t, Encode, (const webrtc::VideoFrame&, const std::vector<webrtc::VideoFrameType>*), (override));
    MOCK_METHOD(void, SetRates, (const RateControlParameters&), (override));
    MOCK_METHOD(void, OnRttUpdate, (std::int64_t), (override));
    MOCK_METHOD(void, OnPacketLossRateUpdate, (float), (override));
    MOCK_METHOD(EncoderInfo, GetEncoderInfo, (), (const, override));
};

struct RecordingObserver final : VideoEncoderUsageObserver {
    explicit RecordingObserver(std::vector<std::string>& log)
        : log(log)
    {
    }
    void onInitEncode(const webrtc::VideoCodec*) override { log.push_back("init"); }
    void onRelease(const webrtc::VideoEncoder::EncoderInfo& info) override
    {
        log.push_back("release " + info.implementation_name);
    }
    std::vector<std::string>& log;
};

webrtc::VideoEncoder::EncoderInfo infoNamed(std::string name)
{
    webrtc::VideoEncoder::EncoderInfo info;
    info.implementation_name = std::move(name);
    return info;
}

TEST(MetricsProxyTest, EncoderProxyNamesForwardsAndKeepsLossUpdatesToItself)
{
    std::vector<std::string> log;
    auto mock = std::make_unique<testing::StrictMock<MockEncoder>>();
    auto* encoder = mock.get();
    const auto manager = std::make_shared<metrics::Manager>();
    auto proxy = makeVideoEncoderProxy(std::move(mock), manager, "ffenc", std::make_unique<RecordingObserver>(log));

    EXPECT_CALL(*encoder, GetEncoderInfo()).WillRepeatedly(Return(infoNamed("x")));
    EXPECT_EQ(proxy->GetEncoderInfo().implementation_name, "ffenc.x");

    EXPECT_CALL(*encoder, Encode(_, _)).WillOnce(Return(WEBRTC_VIDEO_CODEC_ERROR));
    EXPECT_EQ(proxy->Encode(test::syntheticFrame(16, 16, 0), nullptr), WEBRTC_VIDEO_CODEC_ERROR);

    proxy->OnRttUpdate(10);
    proxy->OnPacketLossRateUpdate(0.5f);

    EXPECT_CALL(*encoder, Release()).WillOnce([&] {
        log.push_back("wrapped release");
        return 0;
    });
    proxy->Release();
    EXPECT_EQ(log, (std::vector<std::string>{"release ffenc.x", "wrapped release"}));

    EXPECT_EQ(makeVideoEncoderProxy(nullptr, manager, "n", nullptr), nullptr);
    EXPECT_EQ(makeVideoDecoderProxy(nullptr, manager), nullptr);
}

TEST(MetricsProxyTest, StreamIdsCountPerKind)
{
    const auto manager = std::make_shared<metrics::Manager>();
    auto first = std::make_unique<VideoEncoderProxy>(std::make_unique<testing::NiceMock<MockEncoder>>(), manager, "", nullptr);
    auto second = std::make_unique<VideoEncoderProxy>(std::make_unique<testing::NiceMock<MockEncoder>>(), manager, "", nullptr);
    EXPECT_EQ(second->streamId(), first->streamId() + 1);
}

class CollectingDecoded final : public webrtc::DecodedImageCallback {
public:
    std::int32_t Decoded(webrtc::VideoFrame& frame) override
    {
        sizes.emplace_back(frame.width(), frame.height());
        return 0;
    }
    std::vector<std::pair<int, int>> sizes;
};

class EncodedToDecoder final : public webrtc::EncodedImageCallback {
public:
    explicit EncodedToDecoder(webrtc::VideoDecoder& decoder)
        : decoder(decoder)
    {
    }
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*) override
    {
        decoder.Decode(image, false, 0);
        return Result(Result::OK);
    }
    webrtc::VideoDecoder& decoder;
};

// Each frame through an encoder and a decoder proxy gives begin, end and delivered events per side;
// the coding thread's batch reaches the manager once 32 events are there.
TEST(MetricsProxyTest, SoftwareCodecsReportEveryStageOfEveryFrame)
{
    const auto manager = std::make_shared<metrics::Manager>();
    constexpr int kFrames = 16; // 96 events: three full batches
    metrics::StreamId encoderStream = 0;
    metrics::StreamId decoderStream = 0;
    CollectingDecoded decoded;
    std::thread coding([&] {
        const bool noLevel52 = false;
        internal::VideoEncoderFactory encoders({.metricsManager = manager}, noLevel52);
        internal::VideoDecoderFactory decoders(manager);
        auto encoder = encoders.CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
        auto decoder = decoders.CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
        ASSERT_TRUE(encoder && decoder);
        EXPECT_EQ(encoder->GetEncoderInfo().implementation_name.rfind("webrtc.", 0), 0u);
        encoderStream = static_cast<VideoEncoderProxy&>(*encoder).streamId();
        decoderStream = static_cast<VideoDecoderProxy&>(*decoder).streamId();

        const auto settings = test::singleStreamSettings(webrtc::kVideoCodecVP8, 160, 96, 300);
        ASSERT_EQ(encoder->InitEncode(&settings, test::kEncoderSettings), 0);
        webrtc::VideoDecoder::Settings decoderSettings;
        decoderSettings.set_codec_type(webrtc::kVideoCodecVP8);
        decoderSettings.set_max_render_resolution({160, 96});
        ASSERT_TRUE(decoder->Configure(decoderSettings));
        EncodedToDecoder sink(*decoder);
        encoder->RegisterEncodeCompleteCallback(&sink);
        decoder->RegisterDecodeCompleteCallback(&decoded);
        webrtc::VideoEncoder::RateControlParameters rates;
        rates.bitrate.SetBitrate(0, 0, 300'000);
        rates.framerate_fps = 30;
        encoder->SetRates(rates);
        const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(encoder->Encode(test::syntheticFrame(160, 96, i), i == 0 ? &key : nullptr), 0);
        }
        encoder->Release();
        decoder->Release();
    });
    coding.join();

    ASSERT_EQ(decoded.sizes.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(decoded.sizes.front(), std::make_pair(160, 96));
    manager->updateTimingWindow(std::chrono::steady_clock::now());
    const auto& window = manager->timingWindow();
    for (const auto& [stream, stages] :
         {std::pair{encoderStream, std::vector{3, 4, 5}}, std::pair{decoderStream, std::vector{0, 1, 2}}}) {
        for (const auto stage : stages) {
            ASSERT_TRUE(window.count(stream) && window.at(stream).count(stage)) << "stream " << stream << " stage " << stage;
            const auto& frames = window.at(stream).at(stage);
            EXPECT_TRUE(frames.count(90000u)) << "stage " << stage;
            EXPECT_TRUE(frames.count(90000u + 10 * 3000)) << "stage " << stage;
        }
    }
}

} // namespace
} // namespace calls::codecs
