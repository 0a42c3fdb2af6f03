#pragma once

#include "core/types/assert.h"

#include <cstdint>

namespace calls::transport {

// The PCM format of audio chunks exchanged by capture sources, mixers and analysers.
struct RawAudioFormat {
    static constexpr std::int32_t S16_BITS = 16;       // signed 16-bit samples
    static constexpr std::int32_t FLOAT_S16_BITS = 32; // float samples on the 16-bit value scale
    static constexpr std::int32_t FLOAT32_BITS = 32;   // float samples

    std::int32_t sampleRate = 0;
    std::uint64_t channels = 0;
    std::int32_t bitsPerSample = FLOAT32_BITS;

    RawAudioFormat() = default;
    RawAudioFormat(std::int32_t sampleRate_, std::uint64_t channels_)
        : sampleRate(sampleRate_)
        , channels(channels_)
    {
    }

    RawAudioFormat withFloat32Samples() const { return RawAudioFormat{sampleRate, channels}; }

    std::uint64_t millisecondsToFrames(std::uint64_t milliseconds) const { return widen(sampleRate) * milliseconds / 1000; }

    std::uint64_t framesToMilliseconds(std::uint64_t frames) const
    {
        // A zero rate is the caller's error; report it instead of dividing by zero.
        if (!detail::check(sampleRate != 0, "sampleRate != 0")) {
            return 0;
        }
        return frames * 1000 / widen(sampleRate);
    }

    std::uint64_t bytesPerFrame() const { return widen(bitsPerSample) * channels / 8; }

    std::uint64_t framesToBytes(std::uint64_t frames) const { return bytesPerFrame() * frames; }

    friend bool operator==(const RawAudioFormat&, const RawAudioFormat&) = default;

private:
    static std::uint64_t widen(std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }
};

} // namespace calls::transport
