#pragma once

// Values that the calls core's events carry beside the participant and stream keys.

#include "core/signaling/enums.h"
#include "core/transport/webrtc_types.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

// 0 is the main conversation where a plain room id is given.
using RoomId = std::int64_t;

// One flag per medium, in the order of signaling::MediaOption.
struct MediaSelection {
    bool AUDIO = false;
    bool VIDEO = false;
    bool SCREEN_SHARING = false;
    bool MOVIE_SHARING = false;
    bool AUDIO_SHARING = false;

    friend bool operator==(const MediaSelection&, const MediaSelection&) = default;
};

// One mute state per medium, in the order of signaling::MediaOption; absent where none is known.
struct MuteStates {
    std::optional<signaling::MuteState> AUDIO;
    std::optional<signaling::MuteState> VIDEO;
    std::optional<signaling::MuteState> SCREEN_SHARING;
    std::optional<signaling::MuteState> MOVIE_SHARING;
    std::optional<signaling::MuteState> AUDIO_SHARING;

    friend bool operator==(const MuteStates&, const MuteStates&) = default;
};

struct RoomDescription {
    RoomId roomId = 0;
    std::string name;
    // On the local clock.
    std::optional<std::int64_t> timeoutMs;

    friend bool operator==(const RoomDescription&, const RoomDescription&) = default;
};

struct MovieThumbnail {
    std::string url;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const MovieThumbnail&, const MovieThumbnail&) = default;
};

struct MovieInfo {
    std::string title;
    std::optional<std::vector<MovieThumbnail>> thumbnails;
    signaling::MovieShareSource source = signaling::MovieShareSource::UNKNOWN;
    std::optional<std::int32_t> duration;

    friend bool operator==(const MovieInfo&, const MovieInfo&) = default;
};

struct MovieState {
    double gain = 1.0;
    std::int32_t offset = 0;
    bool pause = false;
    bool mute = false;

    friend bool operator==(const MovieState&, const MovieState&) = default;
};

// Per feature, whether the roles ADMIN and CREATOR may use it.
struct FeatureRoles {
    bool addParticipantAdmin = false;
    bool addParticipantCreator = false;
    bool recordAdmin = false;
    bool recordCreator = false;
    bool movieShareAdmin = false;
    bool movieShareCreator = false;
    bool asrAdmin = false;
    bool asrCreator = false;

    friend bool operator==(const FeatureRoles&, const FeatureRoles&) = default;
};

// The selected ICE candidate pair as a statistics report describes it.
struct ConnectionPath {
    std::optional<std::string> remoteAddress;
    std::optional<std::string> localProtocol;
    std::optional<std::string> remoteCandidateType;
    std::optional<std::string> localCandidateType;
    std::optional<std::string> localAddress;
    std::optional<std::string> localCandidateId;
    std::optional<std::string> remoteCandidateId;
    // The pair's current round trip, cut to whole milliseconds.
    std::optional<std::int32_t> rttMs;

    friend bool operator==(const ConnectionPath&, const ConnectionPath&) = default;
};

// The statistics of one round of a session's collector. The engine's statistics round requires
// the time stamp; the per-stream records belong to the transport's statistics.
struct CallStatData {
    std::optional<std::int64_t> statTimeMs;
};

namespace transport {

enum class TopologyState : std::int32_t {
    UNKNOWN = 0,
    CONNECTING = 1,
    CONNECTED = 2,
    DISCONNECTING = 3,
    FAILED = 4,
    TIMED_OUT = 5,
};

// The enumerator's name; "UNKNOWN" for a value without one.
std::string_view toString(TopologyState state);

} // namespace transport

} // namespace calls
