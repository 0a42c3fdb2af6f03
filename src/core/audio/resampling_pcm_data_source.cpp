#include "core/audio/resampling_pcm_data_source.h"

#include <foundation/assert.h>

#include <common_audio/resampler/include/push_resampler.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace calls {

namespace {

using transport::AudioChunkProvider;
using transport::RawAudioFormat;

constexpr std::int32_t kSupportedBits = RawAudioFormat::S16_BITS;

RawAudioFormat zeroFormat()
{
    RawAudioFormat format;
    format.bitsPerSample = 0;
    return format;
}

bool usable(const RawAudioFormat& format) { return format.sampleRate != 0 && format.channels != 0 && format.bitsPerSample != 0; }

// 10 ms of whole frames: a rate such as 22050 Hz gives 220 frames, never half a frame, so that the
// resampler (which takes exactly rate / 100 frames) accepts the block whatever the channel count.
void resizeToTenMilliseconds(std::vector<std::int16_t>& samples, std::size_t& frames, std::int32_t sampleRate,
                             std::size_t channels)
{
    frames = static_cast<std::size_t>(sampleRate / 100);
    samples.resize(frames * channels);
}

} // namespace

ResamplingPcmDataSourceNonOwning::ResamplingPcmDataSourceNonOwning(transport::AudioChunkProvider* source)
    : m_source(source)
    , m_outputFormat(zeroFormat())
{
    CALLS_ASSERT(m_source);
}

ResamplingPcmDataSourceNonOwning::~ResamplingPcmDataSourceNonOwning() = default;

RawAudioFormat ResamplingPcmDataSourceNonOwning::getSourceFormat() const { return m_source->getFormat(); }

bool ResamplingPcmDataSourceNonOwning::isSameSource(const transport::AudioChunkAdaptiveProvider& other) const
{
    const auto* same = dynamic_cast<const ResamplingPcmDataSourceNonOwning*>(&other);
    return same != nullptr && same->m_source == m_source;
}

AudioChunkProvider::Result ResamplingPcmDataSourceNonOwning::getMoreData(const RawAudioFormat& format, void* data,
                                                                         std::size_t frames, std::size_t& framesRead,
                                                                         std::int64_t* timestamp)
{
    // Read once per call, so a source that changes its format meanwhile is seen consistently.
    const RawAudioFormat in = m_source->getFormat();
    if (in == format) {
        return m_source->getMoreData(data, frames, framesRead, timestamp);
    }
    if (!usable(in) || !configure(format, in)) {
        framesRead = 0;
        return AudioChunkProvider::Result::Failure;
    }

    // The resampler always delivers 10 ms; it refuses (or, with checks on, aborts on) a smaller
    // destination, so such a call fails before anything is read from the source.
    const std::size_t channels = m_outputFormat.channels;
    if (frames < static_cast<std::size_t>(m_outputFormat.sampleRate / 100)) {
        framesRead = 0;
        return AudioChunkProvider::Result::Failure;
    }

    SampleBuffer& readBuffer = m_mode == Mode::None ? m_outputBuffer : m_inputBuffer;
    std::size_t produced = 0;
    const auto result = m_source->getMoreData(readBuffer.samples.data(), readBuffer.frames, produced, timestamp);
    if (result == AudioChunkProvider::Result::Failure) {
        framesRead = 0;
        return result;
    }
    if (produced < readBuffer.frames) {
        if (result != AudioChunkProvider::Result::EndOfData) {
            spdlog::warn("ResamplingPcmDataSourceNonOwning got unfull audio frame: {} of expected {}", produced,
                         readBuffer.frames);
        }
        const auto from = std::min(readBuffer.samples.size(), static_cast<std::size_t>(in.channels * produced));
        std::fill(readBuffer.samples.begin() + static_cast<std::ptrdiff_t>(from), readBuffer.samples.end(), 0);
    }

    if (m_mode == Mode::MonoToStereo) {
        convertMonoToStereo();
    } else if (m_mode == Mode::StereoToMono) {
        convertStereoToMono();
    }

    const int written = m_resampler->Resample(m_outputBuffer.samples.data(), m_outputBuffer.samples.size(),
                                              static_cast<std::int16_t*>(data), frames * channels);
    // A negative count must not turn into a huge frame count.
    if (written < 0) {
        framesRead = 0;
        return AudioChunkProvider::Result::Failure;
    }
    framesRead = static_cast<std::size_t>(written) / channels;
    return result;
}

bool ResamplingPcmDataSourceNonOwning::configure(const RawAudioFormat& format, const RawAudioFormat& in)
{
    if (format == m_outputFormat) {
        return true;
    }
    Mode mode = Mode::None;
    if (in.sampleRate == format.sampleRate && in.channels == format.channels && in.bitsPerSample == format.bitsPerSample) {
        m_outputFormat = format;
        spdlog::debug("ResamplingPcmDataSourceNonOwning pass-through mode for SampleRate {}, Channels {}, BitsPerSample {}",
                      in.sampleRate, in.channels, in.bitsPerSample);
        return true;
    }
    if (in.channels == format.channels) {
        mode = Mode::None;
    } else if (in.channels == 2 && format.channels == 1) {
        mode = Mode::StereoToMono;
    } else if (in.channels == 1 && format.channels == 2) {
        mode = Mode::MonoToStereo;
    } else {
        spdlog::error("ResamplingPcmDataSourceNonOwning from {} channels input to {} channels output is not supported",
                      in.channels, format.channels);
        return false;
    }
    // The buffers hold 16-bit samples: a source of another width would be read as garbage.
    if (format.bitsPerSample != kSupportedBits || in.bitsPerSample != kSupportedBits) {
        spdlog::error("ResamplingPcmDataSourceNonOwning does not support non-16 bit PCM");
        return false;
    }
    if (format.sampleRate <= 0 || in.sampleRate <= 0) {
        spdlog::error("ResamplingPcmDataSourceNonOwning cannot initialize resampler for inSampleRate: {}, outSampleRate: {}, "
                      "outChannels: {}",
                      in.sampleRate, format.sampleRate, format.channels);
        return false;
    }

    m_mode = mode;
    m_outputFormat = format;
    if (!m_resampler) {
        spdlog::debug("ResamplingPcmDataSourceNonOwning is creating resampler for inSampleRate: {}, inChannels {}, "
                      "outSampleRate: {}, outChannels: {}",
                      in.sampleRate, in.channels, format.sampleRate, format.channels);
        m_resampler = std::make_unique<webrtc::PushResampler<std::int16_t>>();
    }
    if (m_mode != Mode::None) {
        resizeToTenMilliseconds(m_inputBuffer.samples, m_inputBuffer.frames, in.sampleRate, in.channels);
    }
    resizeToTenMilliseconds(m_outputBuffer.samples, m_outputBuffer.frames, in.sampleRate, format.channels);

    if (m_resampler->InitializeIfNeeded(in.sampleRate, format.sampleRate, format.channels) != 0) {
        spdlog::error("ResamplingPcmDataSourceNonOwning cannot initialize resampler for inSampleRate: {}, outSampleRate: {}, "
                      "outChannels: {}",
                      in.sampleRate, format.sampleRate, format.channels);
        m_outputFormat = zeroFormat();
        return false;
    }
    return true;
}

void ResamplingPcmDataSourceNonOwning::convertStereoToMono()
{
    if (!(m_inputBuffer.samples.size() > 0 && m_inputBuffer.samples.size() == 2 * m_outputBuffer.samples.size())) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled,
                                "inputBuffer.size() > 0 && inputBuffer.size() == 2 * outputBuffer.size()", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, "Input buffer is empty or mismatches output buffer");
        return;
    }
    for (std::size_t i = 0; i < m_outputBuffer.samples.size(); ++i) {
        const std::int32_t sum = std::int32_t{m_inputBuffer.samples[2 * i]} + std::int32_t{m_inputBuffer.samples[2 * i + 1]};
        m_outputBuffer.samples[i] = static_cast<std::int16_t>(sum / 2);
    }
}

void ResamplingPcmDataSourceNonOwning::convertMonoToStereo()
{
    if (!(m_inputBuffer.samples.size() > 0 && m_outputBuffer.samples.size() == 2 * m_inputBuffer.samples.size())) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled,
                                "inputBuffer.size() > 0 && outputBuffer.size() == 2 * inputBuffer.size()", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, "Input buffer is empty or mismatches output buffer");
        return;
    }
    for (std::size_t i = 0; i < m_inputBuffer.samples.size(); ++i) {
        m_outputBuffer.samples[2 * i] = m_inputBuffer.samples[i];
        m_outputBuffer.samples[2 * i + 1] = m_inputBuffer.samples[i];
    }
}

ResamplingPcmDataSource::ResamplingPcmDataSource(const std::shared_ptr<transport::AudioChunkProvider>& source)
    : ResamplingPcmDataSourceNonOwning(source.get())
    , m_owned(source)
{
}

ResamplingPcmDataSource::~ResamplingPcmDataSource() = default;

} // namespace calls
