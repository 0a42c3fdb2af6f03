#include "calls/codecs/ffmpeg/bitrate_controllers.h"
#include "calls/codecs/ffmpeg/controlled_stream_encoder.h"
#include "calls/codecs/ffmpeg/encoder.h"

#include <circles/main_mem/main_memory_pool.h>

#include <gtest/gtest.h>

namespace calls::codecs::ffmpeg {
namespace {

using A = RatesAction;
constexpr std::uint32_t kSecond = 90000; // RTP ticks: the controllers' only clock

// One step of a table: a rate request, or a frame at an RTP time; what the controller answers.
struct Step {
    enum Kind { Rates, Frame, NoFrame } kind;
    BitrateParams params{};           // the request (Rates)
    std::uint32_t ts = 0;             // the frame's time (Frame)
    std::optional<BitrateParams> out; // the corrected rates; none: a frame gives nothing
    A action = A::Apply;
};

Step rates(BitrateParams p, BitrateParams out, A action = A::Apply) { return {Step::Rates, p, 0, out, action}; }
Step frame(std::uint32_t ts) { return {Step::Frame, {}, ts, std::nullopt}; }
Step frameGives(std::uint32_t ts, BitrateParams out, A action) { return {Step::Frame, {}, ts, out, action}; }
Step noFrame() { return {Step::NoFrame, {}, 0, std::nullopt}; }

void run(StreamFramesBitrateController& controller, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        if (step.kind == Step::Rates) {
            const auto got = controller.correctRates(step.params);
            EXPECT_EQ(got.params, *step.out) << "step " << i << ": " << fmt::format("{}", got.params);
            EXPECT_EQ(got.action, step.action) << "step " << i;
            continue;
        }
        const auto got = controller.onFrame(step.kind == Step::Frame ? std::optional(step.ts) : std::nullopt);
        ASSERT_EQ(got.has_value(), step.out.has_value()) << "step " << i;
        if (got) {
            EXPECT_EQ(got->params, *step.out) << "step " << i;
            EXPECT_EQ(got->action, step.action) << "step " << i;
        }
    }
}

TEST(H264QsvControllerTest, DefersFrameRateChangesAndReplansOutsideTheRunningRange)
{
    StreamBitrateControllerH264QSV controller;
    const auto initial = controller.correctInitial({1280, 720}, {100000, 3000000, 1000000, 30});
    EXPECT_EQ(initial.params, (BitrateParams{100000, 3000000, 1000000, 30}));
    EXPECT_EQ(initial.currentAfterInit, 1000000);
    run(controller,
        {
            // right after init every request is re-planned: maximum 5/4 of current
            rates({100000, 3000000, 1200000, 30}, {100000, 1500000, 1200000, 30}), frame(1000),
            // same rate, current within 2/3..1 of the running maximum: applied, maximum kept
            rates({100000, 1800000, 1100000, 30}, {100000, 1500000, 1100000, 30}),
            // 60 fps with the same bits per frame: answered at 30 fps (the minimum too), deferred
            rates({100000, 3000000, 2400000, 60}, {50000, 1500000, 1200000, 30}),
            frame(2000),               // arms the pending change at 2000 + 1 s
            frame(2000 + kSecond - 1), // not yet
            frameGives(2000 + kSecond, {100000, 3000000, 2400000, 60}, A::Apply),
            frame(2000 + kSecond + 3000), // nothing pending any more
        });
}

TEST(H264QsvControllerTest, ManyUpdatesApplyAtOnceAndGreatGrowthReinitialises)
{
    StreamBitrateControllerH264QSV controller;
    controller.correctInitial({1280, 720}, {100000, 3000000, 1000000, 30});
    std::vector<Step> steps{rates({100000, 3000000, 1200000, 30}, {100000, 1500000, 1200000, 30}), frame(0),
                            rates({100000, 3000000, 2400000, 60}, {50000, 1500000, 1200000, 30})};
    for (int update = 1; update <= 10; ++update) {
        steps.push_back(rates({100000, 3000000, 2400000, 60}, {50000, 1500000, 1200000, 30}));
    }
    steps.push_back(frame(3000)); // ten updates still wait for their time
    steps.push_back(rates({100000, 3000000, 2400000, 60}, {50000, 1500000, 1200000, 30}));
    steps.push_back(frameGives(6000, {100000, 3000000, 2400000, 60}, A::Apply)); // the eleventh does not
    // half the bits per frame falls below 2/3 of the running maximum: re-planned at once
    steps.push_back(rates({100000, 3000000, 1000000, 60}, {100000, 1250000, 1000000, 60}));
    steps.push_back(noFrame());
    steps.push_back(rates({100000, 40000000, 30000000, 30}, {100000, 37500000, 30000000, 30}, A::Reinitialize));
    run(controller, steps);
}

TEST(StepwiseControllerTest, LargeChangesWaitForTheIntervalAfterTheFirstFrame)
{
    StreamBitrateControllerStepwise controller(0.15, 1000);
    EXPECT_EQ(controller.toString(),
              "BitrateController-VAAPI maxRelativeDeviation=0.15 minIntervalBetweenReinit=90000 [rtp-ticks]");
    const BitrateParams initial{100000, 2000000, 1000000, 30};
    EXPECT_FALSE(controller.correctInitial({640, 360}, initial).currentAfterInit);
    const BitrateParams large{100000, 2000000, 1160000, 30};
    run(controller,
        {
            rates({100000, 2000000, 1140000, 30}, {100000, 2000000, 1140000, 30}),
            rates({100000, 4000000, 2000000, 60}, {100000, 4000000, 2000000, 60}), // same bits per frame
            frame(500),
            rates(large, large), // pending until 500 + 1 s
            frame(500 + kSecond - 1),
            frameGives(500 + kSecond, large, A::Reinitialize),
        });
    controller.correctInitial({640, 360}, initial);
    run(controller,
        {
            rates(large, large), // before any frame: waits
            frame(100),          // the first frame only records its time
            frame(200),          // the second arms 200 + 1 s
            frame(200 + kSecond - 1),
            frameGives(200 + kSecond, large, A::Reinitialize),
        });
    controller.correctInitial({640, 360}, initial);
    run(controller,
        {
            frame(0), frame(kSecond), rates(large, large, A::Reinitialize), // long after the first frame: at once
        });
    controller.correctInitial({640, 360}, initial);
    run(controller,
        {
            frame(0),
            rates(large, large),
            rates(initial, initial), // back within the deviation: cancelled
            frame(2 * kSecond),
        });
}

TEST(Vp9QsvControllerTest, FloorsAndGrowthLimits)
{
    StreamBitrateControllerVP9QSV small;
    const auto raised = small.correctInitial({640, 360}, {100000, 300000, 200000, 15});
    EXPECT_EQ(raised.params, (BitrateParams{133333, 400000, 360000, 20}));
    EXPECT_EQ(raised.currentAfterInit, 266667);

    StreamBitrateControllerVP9QSV large;
    EXPECT_EQ(large.correctInitial({1280, 720}, {100000, 300000, 200000, 30}).params,
              (BitrateParams{100000, 400000, 400000, 30}));

    for (const auto& [current, action] :
         {std::pair{900000, A::Apply}, std::pair{900001, A::Reinitialize}, std::pair{100000, A::Apply}}) {
        StreamBitrateControllerVP9QSV controller;
        controller.correctInitial({1280, 720}, {100000, 1000000, 400000, 30});
        EXPECT_EQ(controller.correctRates({100000, 1000000, current, 30}).action, action) << current;
    }
    StreamBitrateControllerVP9QSV controller;
    EXPECT_EQ(controller.toString(),
              "BitrateController-VP9-QSV(minFPS=20, maxBitrateIncreaseMult=9/4, maxStartBitrateIncreaseMult=15/2)");
}

} // namespace
} // namespace calls::codecs::ffmpeg

namespace calls::codecs::ffmpeg {
namespace {

// Which stream encoder, with which controller, each back end gets.
TEST(CreateStreamEncoderTest, ControllerFollowsVendorAndCodec)
{
    const auto manager = std::make_shared<CodecManager>(CodecManagerConfig({}, 0, {}));
    const auto context = manager->createCodecContext(AV_CODEC_ID_H264, CodecType::ENCODER, {});
    const AVCodecHWConfig qsv{AV_PIX_FMT_QSV, AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_HWDEVICE_TYPE_QSV};
    const AVCodecHWConfig vaapi{AV_PIX_FMT_VAAPI, AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_HWDEVICE_TYPE_VAAPI};
    const AVCodecHWConfig cuda{AV_PIX_FMT_CUDA, AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_HWDEVICE_TYPE_CUDA};
    AVCodec amf{};
    amf.name = "probe_amf";
    amf.wrapper_name = "amf";
    const auto* x264 = avcodec_find_encoder_by_name("libx264");
    enum class Made { Plain, Rates, RatesFrames };
    struct Case {
        const AVCodec* encoder;
        const AVCodecHWConfig* config;
        webrtc::VideoCodecType codec;
        Made made;
    };
    for (const auto& c :
         {Case{x264, &qsv, webrtc::kVideoCodecH264, Made::RatesFrames}, Case{x264, &qsv, webrtc::kVideoCodecVP9, Made::Rates},
          Case{x264, &qsv, webrtc::kVideoCodecVP8, Made::Plain}, Case{x264, &vaapi, webrtc::kVideoCodecVP9, Made::RatesFrames},
          Case{&amf, nullptr, webrtc::kVideoCodecH264, Made::RatesFrames},
          Case{x264, &cuda, webrtc::kVideoCodecH264, Made::Plain}, Case{x264, nullptr, webrtc::kVideoCodecH264, Made::Plain}}) {
        webrtc::VideoCodec settings{};
        settings.codecType = c.codec;
        const auto encoder = createStreamEncoder(0, EncoderState{&settings, &context, c.encoder, c.config, {}, nullptr},
                                                 circles::getDefaultMainMemoryPool());
        const auto made = dynamic_cast<StreamEncoderControlledRatesFrames*>(encoder.get()) ? Made::RatesFrames
            : dynamic_cast<StreamEncoderControlledRates*>(encoder.get())                   ? Made::Rates
                                                                                           : Made::Plain;
        EXPECT_EQ(made, c.made) << c.encoder->name << " " << (c.config ? hwDeviceTypeName(c.config->device_type) : "none") << " "
                                << static_cast<int>(c.codec);
    }
}

} // namespace
} // namespace calls::codecs::ffmpeg
