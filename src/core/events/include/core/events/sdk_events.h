#pragma once

// The events of the calls core. Each is made once, shared by all its deliveries and never changed
// after publication; handlers get it by constant reference.

#include "core/events/event_values.h"
#include "core/signaling/enums.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calls::events {

// Call lifecycle.

struct CallInitSuccess {
    ParticipantKeyCommon selfKey;
    std::string conversationId;
};

struct CallParamsSuccess {
    std::string conversationId;
};

struct CallInitFailure {
    std::string text;
};

struct ConcurrentCall {
    std::string concurrentCallId;
    // LZ4-compressed, then Base64.
    std::string conversationParams;
    // Before compression.
    std::int32_t conversationParamsSize = 0;
};

struct ParticipantsLimitReached {
    std::optional<std::int32_t> maybeLimit;
};

struct CallConnected {
    std::string conversationId;
};

struct CallOnHold {
    bool holdByMe = false;
};

struct CallResumed {};

struct EndOfCall {
    signaling::HangupReason reason = signaling::HangupReason::UNKNOWN;
    std::optional<std::string> reasonText;
    bool hangupSent = false;
};

struct JoinLinkChanged {
    std::optional<std::string> link;
};

struct CallHistoryRecordRemoveSuccess {
    std::vector<std::int64_t> callHistoryRecordIds;
    std::int64_t requestId = 0;
};

struct CallHistoryRecordRemoveFailure {
    std::optional<std::string> errorText;
    std::vector<std::int64_t> callHistoryRecordIds;
    std::int64_t requestId = 0;
};

struct AcceptedByOther {
    std::string conversationId;
    bool supportAddParticipant = false;
};

struct IncomingAccepted {};

struct RawExternalLogItemTransmissionResult {
    std::int64_t requestId = 0;
    std::int32_t status = 0;
};

struct VuradadEventTransmissionResult {
    std::int64_t requestId = 0;
    std::int32_t status = 0;
};

struct CallOnHoldStateChanged {
    bool onHold = false;
    bool holdByMe = false;
    bool onHoldChanged = false;
    bool byTopologyChange = false;
};

// Participants.

struct ParticipantUpdated {
    ParticipantKeyCommon key;
    // 2 good, 1 poor, 0 not assessed.
    std::uint8_t networkQuality = 2;
    // signaling::ParticipantCallState.
    std::uint8_t state = 1;
    bool networkOk = true;
    bool isAdmin = false;
    bool isCreator = false;
    bool rolesKnown = false;
    MuteStates muteStates;
    MediaSelection unmuteOptions;
    MediaSelection allowedMedia;
    // Meaningless while roomIdSet is false (the main conversation).
    RoomId roomId = 0;
    bool roomIdSet = false;
    bool drawingAttention = false;
    bool restricted = false;
    bool audioEnabled = false;
    bool videoEnabled = false;
    bool screenSharingEnabled = false;
    bool audioSharingEnabled = false;
    bool handUp = false;
    bool talking = false;
    bool onHold = false;
    std::vector<MovieKeyCommon> movieKeys;
    ParticipantKeyCommon decorativeKey;
};

struct Reaction {
    ParticipantKeyCommon participantKey;
    std::string reaction;
    std::int64_t time = 0;
};

struct ReactionsReceived {
    std::vector<Reaction> reactions;
    std::optional<RoomId> roomId;
};

// Owns its updates alone; a copy copies them.
class ParticipantUpdateBatch {
public:
    ParticipantUpdateBatch();
    ParticipantUpdateBatch(const ParticipantUpdateBatch& other);
    ParticipantUpdateBatch(ParticipantUpdateBatch&& other) noexcept;
    ParticipantUpdateBatch& operator=(ParticipantUpdateBatch other) noexcept;
    ~ParticipantUpdateBatch();

    void reserve(std::size_t count);
    void add(ParticipantUpdated update);
    std::size_t size() const;
    bool empty() const;
    // Reports an index past the end and answers with a default update.
    const ParticipantUpdated& operator[](std::size_t i) const;

private:
    std::unique_ptr<std::vector<ParticipantUpdated>> m_updates;
};

struct MediaAllowed {
    MediaSelection media;
    ParticipantKeyCommon adminKey;
    // Asked to turn the media on, not only allowed to.
    bool requested = false;
    bool muteAll = false;
    std::optional<RoomId> roomId;
};

struct MediaDisabled {
    MuteStates muteStates;
    std::optional<ParticipantKeyCommon> adminKey;
    bool muteAll = false;
    std::optional<RoomId> roomId;
};

struct HandLowered {
    std::string conversationId;
};

struct ParticipantPinned {
    ParticipantKeyCommon key;
    bool unpin = false;
    // Pinned by the server for everybody.
    bool external = false;
    RoomId roomId = 0;
};

struct ParticipantLeft {
    ParticipantKeyCommon key;
    signaling::HangupReason reason = signaling::HangupReason::UNKNOWN;
};

struct SpeakerChanged {
    ParticipantKeyCommon key;
};

struct ConversationMuteStatesUpdated {
    MuteStates mutes;
    std::optional<RoomId> roomId;
};

struct ParticipantAudioActivity {
    ParticipantKeyInternal key;
    bool active = false;
};

struct ParticipantUnstalled {
    ParticipantKeyInternal key;
};

struct ParticipantNetworkStatus {
    ParticipantKeyInternal key;
    std::optional<ConnectionPath> connection;
    // Milliseconds, of the sent media.
    float rtt = 0;
    // The larger of lossA and lossB.
    float loss = 0;
    // Outbound, as the receivers report it.
    float lossA = 0;
    // Inbound.
    float lossB = 0;
    // The peer connection was provided with the P2P relay option.
    bool sessionFlag = false;
};

// Media, transport and statistics.

struct VideoLayerStats {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double framesPerSecond = 0;
    bool active = false;
};

struct VideoStreamStatsUpdated {
    // Filled only in the copy handed to the application.
    VideoStreamKeyCommon streamKey;
    VideoStreamKeyInternal internalKey;
    std::string trackId;
    std::string mimeType;
    std::string codecImpl;
    std::string scalabilityMode;
    // From the narrowest to the widest.
    boost::container::small_vector<VideoLayerStats, 3> layers;
    std::int32_t packetsLost = 0;
    std::optional<std::uint64_t> fecPacketsReceived;
    std::optional<std::uint64_t> fecPacketsDiscarded;
    double bytesPerSecond = 0;
    std::uint32_t keyFrames = 0;
    std::uint32_t firCount = 0;
    std::uint32_t pliCount = 0;
    std::uint32_t nackCount = 0;
};

struct VideoStreamStatsUpdateBatch {};

struct AudioStreamStatsUpdated {
    AudioStreamKeyCommon streamKey;
    AudioStreamKeyInternal internalKey;
    std::string trackId;
    std::int32_t packetsLost = 0;
    std::optional<std::uint64_t> fecPacketsReceived;
    std::optional<std::uint64_t> fecPacketsDiscarded;
    double bytesPerSecond = 0;
};

// What the application reads of a network status round.
struct RtpMediaStatsUpdated {
    std::optional<std::string> conversationId;
    std::optional<std::string> userId;
    signaling::Topology topology = signaling::Topology::UNKNOWN;
    std::optional<ConnectionPath> connection;
    float rtt = 0;
    float outboundLoss = 0;
    float inboundLoss = 0;
};

struct DataChannelReset {
    transport::DataChannelType channelType = transport::DataChannelType::UNKNOWN;
};

struct SignalingConnection {
    bool connected = false;
    bool reconnectionTimedOut = false;
};

struct ServerTransportReconnect {
    bool noPeerReconnecting = false;
};

struct DirectTransportReconnect {
    std::vector<ParticipantKeyInternal> reconnectingPeers;
    std::int64_t peerCount = 0;
};

struct AudioDeviceRestartRequest {};

struct KeyFrameRequest {
    VideoStreamKeyInternal streamKey;
};

struct RTCAggregatedStatsReady {
    CallStatData statData;
};

struct CodecUsageStatsReady {
    std::string codec;
    std::int64_t durationMs = 0;
    std::optional<std::string> scalabilityMode;
};

struct IceTransportReconnectStats {
    // 2 connection lost, 1 connected again.
    std::int32_t kind = 0;
};

struct IceCandidatesChangedStats {
    // {"local":"<address> <type>","remote":"<address> <type>"}
    std::string candidates;
};

struct DirectTransportConnectionStateChanged {
    transport::TopologyState state = transport::TopologyState::UNKNOWN;
    bool desired = false;
};

struct ServerTransportConnectionStateChanged {
    transport::TopologyState state = transport::TopologyState::UNKNOWN;
    bool desired = false;
};

struct TargetTopologyChanged {
    signaling::Topology topology = signaling::Topology::UNKNOWN;
};

struct MicrophoneStateChanged {
    bool enabled = false;
};

struct CameraStateChanged {
    bool enabled = false;
};

struct ScreencastStateChanged {
    bool enabled = false;
    bool fast = false;
};

// Conversation content.

struct ChatRoomUpdated {
    std::int32_t totalCount = 0;
};

struct RoomsUpdated {
    std::vector<RoomDescription> rooms;
};

struct RoomsActivated {
    std::vector<RoomId> roomIds;
};

struct RoomsDeactivated {
    std::vector<RoomId> roomIds;
};

struct RoomsDeleted {
    std::vector<RoomId> roomIds;
};

struct RoomsTimedout {
    std::vector<RoomId> roomIds;
};

struct RecordStarted {
    std::optional<std::string> externalOwnerId;
    std::optional<std::string> externalMovieId;
    std::int64_t elapsedMs = 0;
    // 1 a recording, 0 a live stream.
    std::int32_t isRecord = 0;
    std::optional<RoomId> roomId;
    std::optional<std::string> recordName;
};

struct RecordStopped {
    std::int64_t movieId = 0;
    std::optional<ParticipantKeyCommon> stopInitiator;
    std::optional<RoomId> roomId;
};

struct RecordStartFailure {
    std::string message;
};

struct RecordStopFailure {
    std::string message;
};

struct MovieInfoUpdated {
    VideoStreamKeyCommon key;
    MovieInfo info;
    std::optional<RoomId> roomId;
};

struct MovieStateUpdated {
    VideoStreamKeyCommon key;
    MovieState info;
    std::optional<RoomId> roomId;
};

struct MovieStopped {
    VideoStreamKeyCommon key;
    std::optional<RoomId> roomId;
};

struct ConversationOptionsUpdated {
    bool waitingHall = false;
    bool waitForAdmin = false;
    bool adminIsHere = false;
    bool requireAuthToJoin = false;
    bool feedback = false;
    bool recurring = false;
    bool asr = false;
};

struct FeatureSetChanged {
    std::string conversationId;
    bool addParticipant = false;
    bool record = false;
    bool movieShare = false;
    bool asr = false;
};

struct FeatureRolesChanged {
    FeatureRoles featureRoles;
};

struct ChatMessage {
    ParticipantKeyCommon participantKey;
    std::string message;
    bool direct = false;
};

struct OfflineASRStarted {
    ParticipantKeyCommon initiatorKey;
    std::int64_t stenogramId = 0;
    std::optional<RoomId> roomId;
};

struct OfflineASRStopped {
    std::optional<RoomId> roomId;
};

struct RealtimeASRStarted {};

struct RealtimeASRStopped {};

} // namespace calls::events
