#include "calls/codecs/codec_factories_builder.h"
#include "calls/codecs/video_frame_buffer_scaler_circles.h"

#include "bench_pictures.h"

#include <circles/logging.h>
#include <circles/main_mem/main_memory_pool.h>
#include <core/metrics/metrics_manager.h>

#include <api/video/i420_buffer.h>
#include <api/video_codecs/video_encoder_factory_template.h>
#include <api/video_codecs/video_encoder_factory_template_libvpx_vp8_adapter.h>
#include <api/video_codecs/video_encoder_factory_template_libvpx_vp9_adapter.h>
#include <api/video_codecs/video_encoder_factory_template_open_h264_adapter.h>
#include <modules/video_coding/include/video_codec_interface.h>
#include <rtc_base/logging.h>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace {

using namespace calls::codecs;

using codecs_bench::Discard;
using codecs_bench::kHeight;
using codecs_bench::kWidth;
using codecs_bench::picture;

void quiet()
{
    static const bool done = [] {
        spdlog::set_level(spdlog::level::warn);
        circles::initLogger(spdlog::default_logger()->sinks());
        rtc::LogMessage::LogToDebug(rtc::LS_NONE);
        return true;
    }();
    (void)done;
}

webrtc::VideoCodec settingsFor(webrtc::VideoCodecType type)
{
    webrtc::VideoCodec settings{};
    settings.codecType = type;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.maxFramerate = 30;
    settings.startBitrate = 2500;
    settings.maxBitrate = 4000;
    settings.minBitrate = 100;
    settings.numberOfSimulcastStreams = 1;
    auto& stream = settings.simulcastStream[0];
    stream.width = kWidth;
    stream.height = kHeight;
    stream.maxFramerate = 30;
    stream.numberOfTemporalLayers = 1;
    stream.maxBitrate = 4000;
    stream.targetBitrate = 2500;
    stream.minBitrate = 100;
    stream.active = true;
    if (type == webrtc::kVideoCodecVP8) {
        settings.VP8()->numberOfTemporalLayers = 1;
    } else if (type == webrtc::kVideoCodecVP9) {
        settings.VP9()->numberOfTemporalLayers = 1;
        settings.VP9()->numberOfSpatialLayers = 1;
    } else {
        settings.H264()->numberOfTemporalLayers = 1;
    }
    return settings;
}

const std::pair<const char*, webrtc::VideoCodecType> kCodecs[] = {
    {"VP8", webrtc::kVideoCodecVP8}, {"VP9", webrtc::kVideoCodecVP9}, {"H264", webrtc::kVideoCodecH264}};

void encodeLoop(benchmark::State& state, webrtc::VideoEncoder& encoder, webrtc::VideoCodecType type)
{
    const auto settings = settingsFor(type);
    Discard sink;
    encoder.RegisterEncodeCompleteCallback(&sink);
    if (encoder.InitEncode(&settings, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), 4, 1200)) != 0) {
        state.SkipWithError("InitEncode failed");
        return;
    }
    webrtc::VideoEncoder::RateControlParameters rates;
    rates.bitrate.SetBitrate(0, 0, 2'500'000);
    rates.target_bitrate = rates.bitrate;
    rates.framerate_fps = 30;
    encoder.SetRates(rates);
    std::vector<rtc::scoped_refptr<webrtc::I420Buffer>> pictures;
    for (int i = 0; i < 30; ++i) {
        pictures.push_back(picture(i));
    }
    std::uint32_t rtp = 0;
    for (auto _ : state) {
        const auto frame = webrtc::VideoFrame::Builder()
                               .set_video_frame_buffer(pictures[(rtp / 3000) % pictures.size()])
                               .set_timestamp_rtp(rtp += 3000)
                               .build();
        benchmark::DoNotOptimize(encoder.Encode(frame, nullptr));
    }
    encoder.Release();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Encoder fps through the builder's factory, its proxies included...
void BM_EncodeThroughFactory(benchmark::State& state)
{
    quiet();
    const auto [name, type] = kCodecs[state.range(0)];
    state.SetLabel(name);
    auto builder = createCodecFactoriesBuilder(circles::getDefaultMainMemoryPool());
    const auto metrics = std::make_shared<calls::metrics::Manager>();
    auto factory = builder->createEncoderFactory({.metricsManager = metrics});
    const auto formats = factory->GetSupportedFormats();
    const auto format = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.name == name; });
    auto encoder = factory->CreateVideoEncoder(*format);
    encodeLoop(state, *encoder, type);
}
BENCHMARK(BM_EncodeThroughFactory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ...against WebRTC's bare encoders.
void BM_EncodeBare(benchmark::State& state)
{
    quiet();
    const auto [name, type] = kCodecs[state.range(0)];
    state.SetLabel(name);
    webrtc::VideoEncoderFactoryTemplate<webrtc::OpenH264EncoderTemplateAdapter, webrtc::LibvpxVp8EncoderTemplateAdapter,
                                        webrtc::LibvpxVp9EncoderTemplateAdapter>
        factory;
    const auto formats = factory.GetSupportedFormats();
    const auto format = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.name == name; });
    auto encoder = factory.CreateVideoEncoder(*format);
    encodeLoop(state, *encoder, type);
}
BENCHMARK(BM_EncodeBare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three VP9 simulcast layers of a 1280x720 frame: through the pool...
void BM_ThreeLayersPoolScaler(benchmark::State& state)
{
    quiet();
    VideoFrameBufferScalerCircles scaler(circles::getDefaultMainMemoryPool());
    const rtc::scoped_refptr<webrtc::VideoFrameBuffer> source = picture(0);
    for (auto _ : state) {
        for (const auto [w, h] : {std::pair{1280, 720}, std::pair{640, 360}, std::pair{320, 180}}) {
            auto layer = w == kWidth ? source : scaler.scale(source, w, h);
            benchmark::DoNotOptimize(layer.get());
        }
    }
}
BENCHMARK(BM_ThreeLayersPoolScaler)->Unit(benchmark::kMicrosecond);

// ...against WebRTC's CropAndScale.
void BM_ThreeLayersCropAndScale(benchmark::State& state)
{
    quiet();
    rurud_webrtc::VideoFrameBufferScalerDefault scaler;
    const rtc::scoped_refptr<webrtc::VideoFrameBuffer> source = picture(0);
    for (auto _ : state) {
        for (const auto [w, h] : {std::pair{1280, 720}, std::pair{640, 360}, std::pair{320, 180}}) {
            auto layer = w == kWidth ? source : scaler.scale(source, w, h);
            benchmark::DoNotOptimize(layer.get());
        }
    }
}
BENCHMARK(BM_ThreeLayersCropAndScale)->Unit(benchmark::kMicrosecond);

} // namespace
