#include "calls/codecs/ffmpeg/stream_encoder.h"

#include "bench_pictures.h"

#include <circles/libyuv/convert.h>
#include <circles/logging.h>
#include <circles/main_mem/main_memory_pool.h>
#include <circles/webrtc/video_frame.h>

#include <api/video/i420_buffer.h>
#include <modules/video_coding/include/video_codec_interface.h>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace {

using namespace calls::codecs;
using namespace calls::codecs::ffmpeg;

using codecs_bench::Discard;
using codecs_bench::kHeight;
using codecs_bench::kWidth;
using codecs_bench::picture;

void quiet()
{
    static const bool done = [] {
        spdlog::set_level(spdlog::level::warn);
        circles::initLogger(spdlog::default_logger()->sinks());
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)done;
}

// Frames per second of the stream encoder over libx264 (ultrafast, zerolatency) at 1280x720.
void BM_StreamEncoderLibx264(benchmark::State& state)
{
    quiet();
    auto manager = std::make_shared<CodecManager>(CodecManagerConfig({}, 0, "preset=ultrafast,tune=zerolatency"));
    auto context = manager->createCodecContext(AV_CODEC_ID_H264, CodecType::ENCODER, {{"packetization-mode", "1"}});
    webrtc::VideoCodec settings{};
    settings.codecType = webrtc::kVideoCodecH264;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.maxFramerate = 30;
    settings.startBitrate = 2500;
    settings.maxBitrate = 4000;
    settings.H264()->keyFrameInterval = 3000;
    const auto pool = circles::getDefaultMainMemoryPool();
    StreamEncoder encoder(0, EncoderState{&settings, &context, avcodec_find_encoder_by_name("libx264"), nullptr, {}, nullptr},
                          pool);
    if (encoder.init().result != EncoderOpResult::SUCCESS) {
        state.SkipWithError("libx264 did not open");
        return;
    }
    Discard sink;
    encoder.setCallback(&sink);
    std::vector<webrtc::VideoFrame> frames;
    for (int i = 0; i < 30; ++i) {
        frames.push_back(webrtc::VideoFrame::Builder().set_video_frame_buffer(picture(i)).set_timestamp_rtp(i * 3000).build());
    }
    std::uint32_t rtp = 0;
    std::size_t index = 0;
    for (auto _ : state) {
        auto frame = frames[index++ % frames.size()];
        frame.set_timestamp(rtp += 3000);
        benchmark::DoNotOptimize(encoder.encode(&frame));
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["kbit/frame"] = static_cast<double>(sink.bytes) * 8 / 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamEncoderLibx264)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame path: an aligned I420 buffer handed to FFmpeg in place...
void BM_FrameInPlaceWrap(benchmark::State& state)
{
    quiet();
    const auto buffer = picture(0);
    for (auto _ : state) {
        auto frame = wrapFrameBuffer(buffer.get(), VideoFrameAlignmentReqs{16, 16});
        benchmark::DoNotOptimize(frame.get());
    }
}
BENCHMARK(BM_FrameInPlaceWrap)->Unit(benchmark::kMicrosecond);

// ...against a BGRA capture converted into pooled I420 memory and then wrapped.
void BM_FramePooledConversionFromBgra(benchmark::State& state)
{
    quiet();
    const auto pool = circles::getDefaultMainMemoryPool();
    const auto bgra = circles::main_mem::allocateOfFormat(*pool, circles::main_mem::ContainerType::BGRA8, {kWidth, kHeight});
    const circles::main_mem::Image source(circles::main_mem::Container(bgra), {});
    for (auto _ : state) {
        auto converted = circles::libyuv::allocateAndConvert<circles::main_mem::ContainerType::I420>(*pool, source, false);
        if (!converted) {
            state.SkipWithError("conversion failed");
            return;
        }
        auto frame = wrapI420Container(std::get<circles::main_mem::I420Container>(converted.value().getContainer()), 16);
        benchmark::DoNotOptimize(frame.get());
    }
}
BENCHMARK(BM_FramePooledConversionFromBgra)->Unit(benchmark::kMicrosecond);

} // namespace
