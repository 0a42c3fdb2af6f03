#include "core/metrics/audio_buffer_utils.h"

#include "foundation/assert.h"

#include <algorithm>

namespace calls {

void copyAudioBufferBands(webrtc::AudioBuffer& destination, const webrtc::AudioBuffer& source)
{
    if (destination.num_bands() != source.num_bands()) {
        CALLS_ASSERT_MSG(destination.num_bands() == source.num_bands(), "Band number mismatch");
        return;
    }
    if (destination.num_frames_per_band() != source.num_frames_per_band()) {
        CALLS_ASSERT_MSG(destination.num_frames_per_band() == source.num_frames_per_band(), "Number of frames per band mismatch");
        return;
    }
    const float* const* from = source.split_bands_const(0);
    float* const* to = destination.split_bands(0);
    for (std::size_t band = 0; band < source.num_bands(); ++band) {
        std::copy_n(from[band], source.num_frames_per_band(), to[band]);
    }
}

AudioBufferSilenceDetector::AudioBufferSilenceDetector(std::int64_t thresholdMs, const transport::RawAudioFormat& format)
    : m_thresholdMs(thresholdMs)
    , m_format(format)
{
    m_format.bitsPerSample = transport::RawAudioFormat::S16_BITS;
    m_levelMeter.Reset();
}

AudioBufferSilenceDetector::Change AudioBufferSilenceDetector::processAudioBuffer(const webrtc::AudioBuffer& buffer)
{
    bool signal = false;
    const float* const* channels = buffer.channels_const();
    for (std::size_t channel = 0; channel < buffer.num_channels() && !signal; ++channel) {
        m_levelMeter.Analyze(rtc::ArrayView<const float>(channels[channel], buffer.num_frames()));
        signal = m_levelMeter.Average() < kLoudestSilentLevel;
    }
    if (signal) {
        m_silentMs = 0;
        if (m_state == Muted) {
            m_state = Unmuted;
            return BecameUnmuted;
        }
        return NoChange;
    }
    if (m_state == Muted) {
        return NoChange;
    }
    if (m_format.sampleRate > 0) {
        m_silentMs += static_cast<std::int64_t>(buffer.num_frames()) * 1000 / m_format.sampleRate;
    }
    if (m_silentMs >= m_thresholdMs) {
        m_state = Muted;
        return BecameMuted;
    }
    return NoChange;
}

} // namespace calls
