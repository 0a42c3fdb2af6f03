#include "audio_transport.h"

#include "core/audio/resampling_pcm_data_source.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using calls::transport::AudioChunkProvider;
using calls::transport::RawAudioFormat;

RawAudioFormat s16(int rate, int channels)
{
    RawAudioFormat format(rate, channels);
    format.bitsPerSample = 16;
    return format;
}

// A source that hands out one precomputed second of tone, so the benchmark measures the conversion.
class ToneSource final : public AudioChunkProvider {
public:
    explicit ToneSource(RawAudioFormat format)
        : m_format(format)
        , m_tone(static_cast<std::size_t>(format.sampleRate) * format.channels)
    {
        for (std::size_t i = 0; i < m_tone.size(); ++i) {
            m_tone[i] = static_cast<std::int16_t>(
                8000 * std::sin(2 * std::numbers::pi * 440 * double(i / format.channels) / format.sampleRate));
        }
    }

    RawAudioFormat getFormat() const override { return m_format; }

    Result getMoreData(void* data, std::size_t frames, std::size_t& framesRead, std::int64_t*) override
    {
        const std::size_t samples = frames * m_format.channels;
        if (m_at + samples > m_tone.size()) {
            m_at = 0;
        }
        std::copy_n(m_tone.data() + m_at, samples, static_cast<std::int16_t*>(data));
        m_at += samples;
        framesRead = frames;
        return Result::Ok;
    }

private:
    RawAudioFormat m_format;
    std::vector<std::int16_t> m_tone;
    std::size_t m_at = 0;
};

// One 10 ms block from a source format (rate, channels) to the playout's 48 kHz (channels).
void BM_ResampleBlock(benchmark::State& state)
{
    const auto in = s16(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto out = s16(48000, static_cast<int>(state.range(2)));
    calls::ResamplingPcmDataSource source(std::make_shared<ToneSource>(in));
    std::vector<std::int16_t> block(480 * out.channels);
    for (auto _ : state) {
        std::size_t framesRead = 0;
        benchmark::DoNotOptimize(source.getMoreData(out, block.data(), 480, framesRead, nullptr));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResampleBlock)
    ->ArgNames({"in_rate", "in_channels", "out_channels"})
    ->Args({44100, 2, 2})
    ->Args({44100, 2, 1})
    ->Args({16000, 1, 2})
    ->Args({48000, 1, 2});

// The recording thread's share: one 10 ms block through the level meter.
void BM_LevelMetering(benchmark::State& state)
{
    const auto channels = static_cast<std::size_t>(state.range(0));
    calls::AudioTransportImpl transport(200);
    std::int32_t last = 0;
    transport.setLevelCallback([&](std::int32_t level) { last = level; });
    std::vector<std::int16_t> block(480 * channels);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * double(i / channels) / 48000));
    }
    for (auto _ : state) {
        std::uint32_t newLevel = 0;
        benchmark::DoNotOptimize(
            transport.RecordedDataIsAvailable(block.data(), 480, 2 * channels, channels, 48000, 0, 0, 0, false, newLevel));
    }
    benchmark::DoNotOptimize(last);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LevelMetering)->ArgName("channels")->Arg(1)->Arg(2);

} // namespace
