#pragma once

// What the neural echo canceller and its mute controller do directly on WebRTC audio buffers:
// copying the band samples of one buffer into another of the same shape, and telling from the
// captured audio itself whether the microphone is effectively muted.

#include "core/types/raw_audio_format.h"

#include <modules/audio_processing/audio_buffer.h>
#include <modules/audio_processing/rms_level.h>

#include <cstdint>

namespace calls {

// The first channel's bands of `source` over those of `destination`; a shape mismatch is reported
// and leaves the destination as it was.
void copyAudioBufferBands(webrtc::AudioBuffer& destination, const webrtc::AudioBuffer& source);

// Digital silence of at least the threshold makes the signal muted; the first buffer with signal
// unmutes it.
class AudioBufferSilenceDetector {
public:
    enum State : std::int32_t { Muted = 1, Unmuted = 2 };
    // What processAudioBuffer tells: nothing changed, or the state it just switched to.
    enum Change : std::int32_t { NoChange = 0, BecameMuted = 1, BecameUnmuted = 2 };

    AudioBufferSilenceDetector(std::int64_t thresholdMs, const transport::RawAudioFormat& format);

    State audioBufferState() const { return m_state; }
    Change processAudioBuffer(const webrtc::AudioBuffer& buffer);

private:
    // Levels are dB below full scale, 0 to 127; 127 is digital silence.
    static constexpr int kLoudestSilentLevel = 100;

    std::int64_t m_thresholdMs;
    transport::RawAudioFormat m_format;
    webrtc::RmsLevel m_levelMeter;
    std::int64_t m_silentMs = 0;
    State m_state = Unmuted;
};

} // namespace calls
