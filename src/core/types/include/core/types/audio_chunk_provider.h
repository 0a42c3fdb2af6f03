#pragma once

#include "core/types/raw_audio_format.h"

#include <cstddef>
#include <cstdint>

namespace calls::transport {

// A source of interleaved 16-bit PCM in a format of its own: sound files, captured frames.
class AudioChunkProvider {
public:
    enum class Result : std::int32_t {
        Ok = 0,
        EndOfData = 1, // data delivered and nothing follows
        Failure = 2,   // nothing usable delivered
    };

    virtual ~AudioChunkProvider() = default;

    // A zero field means the source has no usable format yet.
    virtual RawAudioFormat getFormat() const = 0;
    // Writes up to `frames` frames into `data`, sets `framesRead` and, when `timestamp` is not null,
    // the time stamp of the block in milliseconds.
    virtual Result getMoreData(void* data, std::size_t frames, std::size_t& framesRead, std::int64_t* timestamp) = 0;
};

// A source read in the format its caller names on each call.
class AudioChunkAdaptiveProvider {
public:
    virtual ~AudioChunkAdaptiveProvider() = default;

    virtual bool isSameSource(const AudioChunkAdaptiveProvider& other) const = 0;
    // The caller sets `framesRead` to 0 first.
    virtual AudioChunkProvider::Result getMoreData(const RawAudioFormat& format, void* data, std::size_t frames,
                                                   std::size_t& framesRead, std::int64_t* timestamp) = 0;
};

} // namespace calls::transport
