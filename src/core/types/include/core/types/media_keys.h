#pragma once

#include "core/types/assert.h"
#include "core/types/participant_key.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace calls {

enum class VideoStreamType : std::uint8_t { UNKNOWN = 0, CAMERA = 1, SCREEN = 2, MOVIE = 3, STREAM = 4 };
enum class AudioStreamType : std::uint8_t { UNKNOWN = 0, MIX = 1, MICROPHONE = 2, TRANSLUCENT = 3 };

// Names; a value above the last one gives the empty text.
std::string_view toString(VideoStreamType type);
std::string_view toString(AudioStreamType type);

struct MovieKeyInternal {
    std::int64_t id = 0;

    explicit operator bool() const { return id != 0; }
    friend bool operator==(const MovieKeyInternal&, const MovieKeyInternal&) = default;
};

struct MovieKeyExternal {
    std::string id;

    explicit operator bool() const { return !id.empty(); }
    friend bool operator==(const MovieKeyExternal&, const MovieKeyExternal&) = default;
};

struct MovieKeyRurud {
    std::int64_t movieId = -1;
    ParticipantIdRurud ownerId;

    explicit operator bool() const { return movieId != -1 && !ownerId.isNone(); }
    friend bool operator==(const MovieKeyRurud&, const MovieKeyRurud&) = default;
};

struct MovieKeyCommon : KindVariant<MovieKeyInternal, MovieKeyExternal, MovieKeyRurud> {
    using KindVariant::KindVariant;
};

// The fields and checks shared by the three kinds of video stream keys.
template <class ParticipantKey, class MovieKey>
struct BasicVideoStreamKey {
    using ParticipantKeyType = ParticipantKey;
    using MovieKeyType = MovieKey;

    VideoStreamType streamType = VideoStreamType::UNKNOWN;
    ParticipantKey participantKey;
    MovieKey movieKey;

    BasicVideoStreamKey() = default;
    BasicVideoStreamKey(ParticipantKey participant, VideoStreamType type, MovieKey movie = {})
        : streamType(type)
        , participantKey(std::move(participant))
        , movieKey(std::move(movie))
    {
        checkInvariant();
    }

    bool isCamera() const { return streamType == VideoStreamType::CAMERA; }
    bool isScreencast() const { return streamType == VideoStreamType::SCREEN; }
    bool isMovieOrStream() const { return streamType == VideoStreamType::MOVIE || streamType == VideoStreamType::STREAM; }

    friend bool operator==(const BasicVideoStreamKey&, const BasicVideoStreamKey&) = default;

private:
    // A camera or screen stream carries no movie; the key is kept as given either way.
    void checkInvariant() const
    {
        detail::check(!(isCamera() || isScreencast()) || !movieKey, "!(isCamera() || isScreencast()) || !this->movieKey");
    }
};

struct VideoStreamKeyInternal : BasicVideoStreamKey<ParticipantKeyInternal, MovieKeyInternal> {
    using BasicVideoStreamKey::BasicVideoStreamKey;
};

struct VideoStreamKeyExternal : BasicVideoStreamKey<ParticipantKeyExternal, MovieKeyExternal> {
    using BasicVideoStreamKey::BasicVideoStreamKey;
};

struct VideoStreamKeyRurud : BasicVideoStreamKey<ParticipantKeyRurud, MovieKeyRurud> {
    using BasicVideoStreamKey::BasicVideoStreamKey;
};

struct VideoStreamKeyCommon : KindVariant<VideoStreamKeyInternal, VideoStreamKeyExternal, VideoStreamKeyRurud> {
    using KindVariant::KindVariant;

    VideoStreamKeyCommon() = default;
    // The participant's kind selects the key's kind; a movie key of another kind is replaced by the
    // default movie key of the selected kind (and reported when it was set).
    VideoStreamKeyCommon(const ParticipantKeyCommon& participantKey, const VideoStreamType& streamType,
                         const MovieKeyCommon& movieKey);
};

struct AudioStreamKeyInternal {
    ParticipantKeyInternal participantKey;
    AudioStreamType streamType = AudioStreamType::UNKNOWN;
    std::int32_t index = 0;

    AudioStreamKeyInternal() = default;
    AudioStreamKeyInternal(ParticipantKeyInternal participant, AudioStreamType type, int index_ = 0);

    friend bool operator==(const AudioStreamKeyInternal&, const AudioStreamKeyInternal&) = default;
};

struct AudioStreamKeyCommon {
    ParticipantKeyCommon participantKey;
    AudioStreamType streamType = AudioStreamType::UNKNOWN;
    std::int32_t index = 0;

    AudioStreamKeyCommon() = default;
    AudioStreamKeyCommon(ParticipantKeyCommon participant, AudioStreamType type, int index_ = 0);

    friend bool operator==(const AudioStreamKeyCommon&, const AudioStreamKeyCommon&) = default;
};

MovieKeyRurud toMovieKeyRurud(std::string_view text);
VideoStreamKeyRurud toVideoStreamKeyRurud(const VideoStreamKeyExternal& key);

// The stream key text of the server's ID-mapping messages, for example "u42:d1:sSCREEN".
std::string toString(const VideoStreamKeyInternal& key);
std::optional<VideoStreamKeyInternal> parseVideoStreamKeyInternal(std::string_view text);

std::string toString(const MovieKeyCommon& key);
std::string toDescription(const MovieKeyInternal& key);
std::string toDescription(const MovieKeyExternal& key);
std::string toDescription(const MovieKeyRurud& key);
std::string toDescription(const MovieKeyCommon& key);

std::string toDescription(const VideoStreamKeyInternal& key, bool brief = false);
std::string toDescription(const VideoStreamKeyExternal& key, bool brief = false);
std::string toDescription(const VideoStreamKeyRurud& key, bool brief = false);
std::string toDescription(const VideoStreamKeyCommon& key);
std::string toDescription(const AudioStreamKeyInternal& key);

bool isValid(const VideoStreamKeyCommon& key);
bool isValid(const MovieKeyCommon& key);
bool hasMovieId(const MovieKeyCommon& key);
std::optional<std::int64_t> getMovieId(const MovieKeyCommon& key);

VideoStreamType getStreamType(const VideoStreamKeyCommon& key);
ParticipantKeyCommon getParticipantKey(const VideoStreamKeyCommon& key);
MovieKeyCommon getMovieKey(const VideoStreamKeyCommon& key);

std::uint64_t hashValue(const MovieKeyInternal& key);
std::uint64_t hashValue(const MovieKeyExternal& key);
std::uint64_t hashValue(const MovieKeyRurud& key);
std::uint64_t hashValue(const MovieKeyCommon& key);
std::uint64_t hashValue(const VideoStreamKeyInternal& key);
std::uint64_t hashValue(const VideoStreamKeyExternal& key);
std::uint64_t hashValue(const VideoStreamKeyRurud& key);
std::uint64_t hashValue(const VideoStreamKeyCommon& key);
std::uint64_t hashValue(const AudioStreamKeyInternal& key);
std::uint64_t hashValue(const AudioStreamKeyCommon& key);

} // namespace calls

CALLS_DECLARE_STD_HASH(calls::MovieKeyInternal)
CALLS_DECLARE_STD_HASH(calls::MovieKeyExternal)
CALLS_DECLARE_STD_HASH(calls::MovieKeyRurud)
CALLS_DECLARE_STD_HASH(calls::MovieKeyCommon)
CALLS_DECLARE_STD_HASH(calls::VideoStreamKeyInternal)
CALLS_DECLARE_STD_HASH(calls::VideoStreamKeyExternal)
CALLS_DECLARE_STD_HASH(calls::VideoStreamKeyRurud)
CALLS_DECLARE_STD_HASH(calls::VideoStreamKeyCommon)
CALLS_DECLARE_STD_HASH(calls::AudioStreamKeyInternal)
CALLS_DECLARE_STD_HASH(calls::AudioStreamKeyCommon)
