#pragma once

// Values that the calls core's events carry beside the participant and stream keys.

#include "core/signaling/enums.h"
#include "core/transport/webrtc_types.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

using NetworkPathInfo = ConnectionPath;

// Figures of one stream in a statistics report; undefined WebRTC members read 0.
struct InboundAudioStreamStat {
    std::uint64_t insertedSamplesForDeceleration = 0;
    std::uint64_t removedSamplesForAcceleration = 0;
    std::uint64_t totalSamplesReceived = 0;
    std::uint64_t concealedSamples = 0;
    std::uint64_t silentConcealedSamples = 0;
    std::uint64_t concealmentEvents = 0;
    std::uint64_t packetsReceived = 0;
    std::int64_t packetsLost = 0;
    double jitter = 0; // seconds
};

struct OutboundAudioStreamStat {
    std::uint64_t bytesSent = 0;
    std::uint64_t retransmittedBytesSent = 0;
    std::uint64_t packetsSent = 0;
    std::int32_t remotePacketsLost = 0;
};

struct VideoFreezeStat {
    std::int32_t framesReceived = 0;
    std::int64_t lastPacketReceivedTimestamp = 0; // microseconds, from whole milliseconds
    std::uint32_t freezeCount = 0;
    std::uint32_t reservedCount = 0;
    double totalFreezesDuration = 0; // milliseconds
    std::int64_t timestamp = 0;      // microseconds
    // While no frame arrives: when the stall began (microseconds); kept by the call metrics.
    std::optional<std::int64_t> stallStartUs;
};

struct InboundVideoStreamStat {
    std::uint64_t packetsReceived = 0;
    std::int64_t packetsLost = 0;
    std::uint32_t nackCount = 0;
    std::uint32_t pliCount = 0;
    std::uint32_t firCount = 0;
    std::uint32_t framesDropped = 0;
    std::uint32_t framesDecoded = 0;
    double jitter = 0;                      // seconds
    double totalSquaredInterFrameDelay = 0; // seconds squared
    double totalInterFrameDelay = 0;        // seconds
    std::optional<VideoFreezeStat> freeze;
};

struct OutboundVideoStreamStat {
    std::uint64_t bytesSent = 0;
    std::uint64_t retransmittedBytesSent = 0;
    std::uint64_t packetsSent = 0;
    std::uint32_t nackCount = 0;
    std::uint32_t pliCount = 0;
    std::uint32_t firCount = 0;
    std::uint32_t framesEncoded = 0; // of the local video sender's stream only
    std::int32_t remotePacketsLost = 0;
    std::uint32_t reserved = 0;
};

// The machine's usage figures over the period.
struct CallPerformanceMetrics {
    std::optional<std::int32_t> cpuScorePeak;
    std::optional<std::int32_t> cpuScoreAvg;
    std::optional<std::int32_t> memoryUsageMbPeak;
    std::optional<std::int32_t> memoryUsageMbAvg;
    std::optional<std::int32_t> participantsPeak;
    std::optional<std::uint8_t> gpuUsagePeak;
    std::optional<std::uint8_t> gpuUsageAvg;
    std::optional<std::vector<std::string>> activeFeatures;
};

// Decode times of one received screencast stream in a period.
struct ScreencastFrameTimes {
    std::deque<std::chrono::steady_clock::time_point> frames; // oldest first
    std::uint64_t carriedOver = 0;                            // leading frames taken from the previous period
};

// Per screencast stream key.
using ScreencastFrames = std::unordered_map<std::uint64_t, ScreencastFrameTimes>;

struct CallConversationInfo {
    std::optional<std::string> conversationId;
    std::optional<std::string> userId;
    std::uint8_t topology = 0;
};

// The statistics of one round of a session's collector: the streams keyed by statistics id, the
// selected network path and the report time; the engine and the collectors add their blocks.
struct CallStatData {
    std::map<std::string, InboundAudioStreamStat> inboundAudio;
    std::map<std::string, OutboundAudioStreamStat> outboundAudio;
    std::map<std::string, InboundVideoStreamStat> inboundVideo;
    std::map<std::string, OutboundVideoStreamStat> outboundVideo;
    std::optional<CallPerformanceMetrics> performanceMetrics;
    ScreencastFrames timePointQueues;
    std::optional<NetworkPathInfo> networkPath;
    std::optional<CallConversationInfo> conversationInfo;
    std::optional<std::int64_t> statTimeMs;
    std::optional<std::int32_t> cpuUsage = 0;
    std::optional<std::int32_t> outboundAudioLevel;
    std::optional<std::vector<std::int32_t>> outboundAudioQuality;
    std::optional<std::vector<std::int32_t>> inboundAudioQuality;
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
