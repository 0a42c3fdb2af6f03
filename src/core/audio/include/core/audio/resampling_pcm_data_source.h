#pragma once

#include "core/types/audio_chunk_provider.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace webrtc {
template <typename T>
class PushResampler;
} // namespace webrtc

namespace calls {

// Reads a 16-bit PCM source in the format each caller names: passes the call through when the
// source already has it, otherwise reads 10 ms of the source, converts mono and stereo into each
// other and resamples. One consumer at a time; no lock of its own.
class ResamplingPcmDataSourceNonOwning : public transport::AudioChunkAdaptiveProvider {
public:
    explicit ResamplingPcmDataSourceNonOwning(transport::AudioChunkProvider* source);
    ~ResamplingPcmDataSourceNonOwning() override;
    ResamplingPcmDataSourceNonOwning(const ResamplingPcmDataSourceNonOwning&) = delete;
    ResamplingPcmDataSourceNonOwning& operator=(const ResamplingPcmDataSourceNonOwning&) = delete;

    transport::RawAudioFormat getSourceFormat() const;

    bool isSameSource(const transport::AudioChunkAdaptiveProvider& other) const override;
    // Whatever `frames` says, a converting call consumes 10 ms of the source and delivers 10 ms at
    // the requested rate; a destination smaller than that fails the call.
    transport::AudioChunkProvider::Result getMoreData(const transport::RawAudioFormat& format, void* data, std::size_t frames,
                                                      std::size_t& framesRead, std::int64_t* timestamp) override;

protected:
    enum class Mode : std::int32_t {
        MonoToStereo = 0,
        StereoToMono = 1,
        None = 2,
    };

    struct SampleBuffer {
        std::vector<std::int16_t> samples;
        std::size_t frames = 0;
    };

    // What the tests look at.
    Mode mode() const { return m_mode; }
    const SampleBuffer& inputBuffer() const { return m_inputBuffer; }
    const SampleBuffer& outputBuffer() const { return m_outputBuffer; }

private:
    bool configure(const transport::RawAudioFormat& format, const transport::RawAudioFormat& in);
    void convertMonoToStereo();
    void convertStereoToMono();

    Mode m_mode = Mode::None;
    transport::AudioChunkProvider* m_source;
    SampleBuffer m_inputBuffer;
    SampleBuffer m_outputBuffer;
    transport::RawAudioFormat m_outputFormat;
    std::unique_ptr<webrtc::PushResampler<std::int16_t>> m_resampler;
};

// The same, sharing the ownership of its source.
class ResamplingPcmDataSource : public ResamplingPcmDataSourceNonOwning {
public:
    explicit ResamplingPcmDataSource(const std::shared_ptr<transport::AudioChunkProvider>& source);
    ~ResamplingPcmDataSource() override;

private:
    std::shared_ptr<transport::AudioChunkProvider> m_owned;
};

} // namespace calls
