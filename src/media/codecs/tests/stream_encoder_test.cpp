#include "calls/codecs/ffmpeg/encoder.h"
#include "frames.h"

#include <circles/main_mem/main_memory_pool.h>

#include <modules/video_coding/include/video_codec_interface.h>
#include <modules/video_coding/include/video_error_codes.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <map>

namespace calls::codecs::ffmpeg {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Collected final : webrtc::EncodedImageCallback {
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo* info) override
    {
        images.push_back(image);
        infos.push_back(*info);
        return Result(Result::OK);
    }
    std::vector<webrtc::EncodedImage> images;
    std::vector<webrtc::CodecSpecificInfo> infos;
};

// Decodes with FFmpeg and gives the PSNR of every decoded luma plane against the frame of the same
// RTP timestamp.
std::map<std::uint32_t, double> decodeAndMeasure(AVCodecID id, const std::vector<webrtc::EncodedImage>& images,
                                                 const std::map<std::uint32_t, rtc::scoped_refptr<webrtc::I420Buffer>>& sources)
{
    AVCodecContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(id)));
    EXPECT_EQ(avcodec_open2(decoder.get(), decoder->codec, nullptr), 0);
    std::map<std::uint32_t, double> psnr;
    FramePtr frame(av_frame_alloc());
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const auto& source = sources.at(static_cast<std::uint32_t>(frame->pts));
            double squared = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const double d =
                        double(frame->data[0][y * frame->linesize[0] + x]) - source->DataY()[y * source->StrideY() + x];
                    squared += d * d;
                }
            }
            const double mse = squared / (kWidth * kHeight);
            psnr[static_cast<std::uint32_t>(frame->pts)] = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
        }
    };
    for (const auto& image : images) {
        PacketPtr packet(av_packet_alloc());
        packet->data = const_cast<std::uint8_t*>(image.data());
        packet->size = static_cast<int>(image.size());
        packet->pts = image.Timestamp();
        EXPECT_EQ(avcodec_send_packet(decoder.get(), packet.get()), 0);
        drain();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return psnr;
}

// A buffer that cannot become I420: the frame path has nothing to hand to FFmpeg.
class Unconvertible : public webrtc::VideoFrameBuffer {
public:
    Type type() const override { return Type::kNative; }
    int width() const override { return kWidth; }
    int height() const override { return kHeight; }
    rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override { return nullptr; }
};

class ProbeEncoder : public StreamEncoder {
public:
    using StreamEncoder::codecContext;
    using StreamEncoder::StreamEncoder;
};

struct SoftwareCase {
    const char* encoder;
    webrtc::VideoCodecType type;
    AVCodecID id;
    const char* options;
    std::map<std::string, std::string> parameters;
};

// The stream encoder over Debian's software encoders: the whole FFmpeg path without hardware.
class StreamEncoderTest : public testing::TestWithParam<SoftwareCase> {
protected:
    void SetUp() override
    {
        const auto& param = GetParam();
        m_manager = std::make_shared<CodecManager>(CodecManagerConfig({}, 0, param.options));
        m_context.emplace(m_manager->createCodecContext(param.id, CodecType::ENCODER, std::map(param.parameters)));
        m_settings.codecType = param.type;
        m_settings.width = kWidth;
        m_settings.height = kHeight;
        m_settings.maxFramerate = 30;
        m_settings.startBitrate = 1500;
        m_settings.maxBitrate = 2000;
        m_settings.minBitrate = 100;
        if (param.type == webrtc::kVideoCodecH264) {
            m_settings.H264()->keyFrameInterval = 3000;
        } else {
            m_settings.VP9()->keyFrameInterval = 3000;
        }
        m_encoder = std::make_unique<ProbeEncoder>(
            0, EncoderState{&m_settings, &*m_context, avcodec_find_encoder_by_name(param.encoder), nullptr, {}, nullptr}, m_pool);
        ASSERT_EQ(m_encoder->init(), (EncoderOpResult{}));
        m_encoder->setCallback(&m_collected);
    }

    EncoderOpResult encodeFrame(int index)
    {
        auto picture = test::syntheticPicture(kWidth, kHeight, index);
        const auto frame = webrtc::VideoFrame::Builder()
                               .set_video_frame_buffer(picture)
                               .set_timestamp_rtp(static_cast<std::uint32_t>(90000 + index * 3000))
                               .build();
        m_sources[frame.timestamp()] = picture;
        return m_encoder->encode(&frame);
    }

    bool isKey(std::size_t image) const
    {
        return m_collected.images.at(image)._frameType == webrtc::VideoFrameType::kVideoFrameKey;
    }

    std::shared_ptr<circles::MainMemoryPool> m_pool = circles::getDefaultMainMemoryPool();
    std::shared_ptr<CodecManager> m_manager;
    std::optional<CodecContext> m_context;
    webrtc::VideoCodec m_settings{};
    std::unique_ptr<ProbeEncoder> m_encoder;
    Collected m_collected;
    std::map<std::uint32_t, rtc::scoped_refptr<webrtc::I420Buffer>> m_sources;
};

TEST_P(StreamEncoderTest, SixtyFramesDecodeBackAboveThirtyDecibelsAfterTheEncoderIsGone)
{
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(encodeFrame(i), (EncoderOpResult{})) << i;
    }
    m_encoder->flush();
    EXPECT_EQ(m_encoder->implementationName(), GetParam().encoder);
    ASSERT_EQ(m_encoder->release(), (EncoderOpResult{}));
    m_encoder.reset();
    m_manager.reset();

    ASSERT_FALSE(m_collected.images.empty());
    EXPECT_TRUE(isKey(0));
    EXPECT_EQ(m_collected.images[0]._encodedWidth, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(m_collected.infos[0].codecType, GetParam().type);
    // The images outlive the encoder: they hold the FFmpeg packets themselves.
    const auto psnr = decodeAndMeasure(GetParam().id, m_collected.images, m_sources);
    ASSERT_EQ(psnr.size(), 60u);
    for (const auto& [timestamp, value] : psnr) {
        EXPECT_GT(value, 30.0) << "frame at " << timestamp;
    }
}

TEST_P(StreamEncoderTest, AKeyFrameComesOnRequestAndSurvivesAFrameThatCannotBePrepared)
{
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(encodeFrame(i), (EncoderOpResult{}));
    }
    ASSERT_EQ(m_collected.images.size(), 5u);
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_FALSE(isKey(i)) << i;
    }

    m_encoder->requestKeyFrame();
    const auto bad =
        webrtc::VideoFrame::Builder().set_video_frame_buffer(rtc::make_ref_counted<Unconvertible>()).set_timestamp_rtp(1).build();
    EXPECT_EQ(m_encoder->encode(&bad), (EncoderOpResult{}));
    EXPECT_EQ(m_collected.images.size(), 5u);

    ASSERT_EQ(encodeFrame(5), (EncoderOpResult{}));
    ASSERT_EQ(m_collected.images.size(), 6u);
    EXPECT_TRUE(isKey(5));
    ASSERT_EQ(encodeFrame(6), (EncoderOpResult{}));
    EXPECT_FALSE(isKey(6));
    EXPECT_EQ(decodeAndMeasure(GetParam().id, m_collected.images, m_sources).size(), 7u);
}

TEST_P(StreamEncoderTest, RatesReachTheCodecContext)
{
    webrtc::VideoEncoder::RateControlParameters rates;
    rates.target_bitrate.SetBitrate(0, 0, 1'000'000);
    rates.bitrate.SetBitrate(0, 0, 800'000);
    rates.framerate_fps = 29.97;
    m_encoder->setRates(rates);
    const auto* context = m_encoder->codecContext();
    EXPECT_EQ(context->rc_min_rate, 800'000);
    EXPECT_EQ(context->rc_max_rate, 1'000'000);
    EXPECT_EQ(context->bit_rate, 800'000);
    EXPECT_EQ(context->framerate.num, 29);

    rates.target_bitrate.SetBitrate(0, 0, 500'000);
    m_encoder->setRates(rates);
    EXPECT_EQ(context->rc_min_rate, 500'000);
    EXPECT_EQ(context->rc_max_rate, 500'000);
    EXPECT_EQ(context->bit_rate, 500'000);
    EXPECT_EQ(encodeFrame(0), (EncoderOpResult{}));
}

TEST_P(StreamEncoderTest, DrainingEndsTheStreamUnlessTheEncoderCanBeFlushed)
{
    ASSERT_EQ(encodeFrame(0), (EncoderOpResult{}));
    const int flushed = m_encoder->flush();
    const bool canFlush = avcodec_find_encoder_by_name(GetParam().encoder)->capabilities & AV_CODEC_CAP_ENCODER_FLUSH;
    EXPECT_EQ(flushed, canFlush ? 1 : 2);
    const auto next = encodeFrame(1);
    if (canFlush) {
        EXPECT_EQ(next, (EncoderOpResult{}));
    } else {
        EXPECT_EQ(next, (EncoderOpResult{EncoderOpResult::RECOVERABLE_ERROR, WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE}));
    }
    m_encoder->release();
    EXPECT_EQ(encodeFrame(2), (EncoderOpResult{EncoderOpResult::FAILURE, WEBRTC_VIDEO_CODEC_UNINITIALIZED}));
}

INSTANTIATE_TEST_SUITE_P(Software, StreamEncoderTest,
                         testing::Values(SoftwareCase{"libx264",
                                                      webrtc::kVideoCodecH264,
                                                      AV_CODEC_ID_H264,
                                                      "preset=ultrafast,tune=zerolatency",
                                                      {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}}},
                                         SoftwareCase{"libvpx-vp9",
                                                      webrtc::kVideoCodecVP9,
                                                      AV_CODEC_ID_VP9,
                                                      "deadline=realtime,cpu-used=8,lag-in-frames=0",
                                                      {{"profile-id", "0"}}}),
                         [](const auto& info) {
                             return std::string(info.param.type == webrtc::kVideoCodecH264 ? "H264" : "VP9");
                         });

} // namespace
} // namespace calls::codecs::ffmpeg
