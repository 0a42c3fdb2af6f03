#pragma once

// The notifications that the signaling server pushes. Fields are named like their JSON keys and
// read in declaration order after the envelope.

#include "core/signaling/message.h"
#include "core/signaling/message_list.h"
#include "core/signaling/records.h"

#include <boost/hana/adapt_struct.hpp>

#define CALLS_SIGNALING_EMPTY_KIND(Sort, Class, wire)                                                                            \
    struct Class : Deserializable##Sort<Class> {                                                                                 \
        static constexpr std::string_view kWireName = wire;                                                                      \
    };

namespace calls::signaling {

// Call and connection.

struct Connection : DeserializableNotification<Connection> {
    static constexpr std::string_view kWireName = "connection";
    PeerId peerId;
    std::string endpoint;
    bool isConcurrent = false;
    Conversation conversation;
    std::optional<ChatRoom> chatRoom;
    std::optional<RoomsState> rooms;
    std::optional<MessageList> recoverMessages;
};

CALLS_SIGNALING_EMPTY_KIND(Notification, RegisteredPeer, "registered-peer")

struct AcceptedCall : DeserializableNotification<AcceptedCall> {
    static constexpr std::string_view kWireName = "accepted-call";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    PeerId peerId;
    MediaSettings mediaSettings;
    std::optional<std::string> capabilities;
};

struct Hungup : DeserializableNotification<Hungup> {
    static constexpr std::string_view kWireName = "hungup";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    std::optional<PeerId> peerId;
    HangupReason reason = HangupReason::UNKNOWN;
    std::optional<std::string> explanationHtml;
};

struct ClosedConversation : DeserializableNotification<ClosedConversation> {
    static constexpr std::string_view kWireName = "closed-conversation";
    HangupReason reason = HangupReason::UNKNOWN;
};

struct SessionStateChanged : DeserializableNotification<SessionStateChanged> {
    static constexpr std::string_view kWireName = "session-state";
    // Required here, although the envelope's stamp under the same key is optional.
    std::int64_t stamp = 0;
    bool connected = false;
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    std::optional<ParticipantListMarkers> markers;
};

struct TopologyChanged : DeserializableNotification<TopologyChanged> {
    static constexpr std::string_view kWireName = "topology-changed";
    Topology topology = Topology::UNKNOWN;
    std::optional<std::vector<std::int64_t>> offerTo;
    std::optional<std::vector<IdType>> offerToTypes;
};

struct SettingsUpdate : DeserializableNotification<SettingsUpdate> {
    static constexpr std::string_view kWireName = "settings-update";
    std::optional<VideoConstraints> camera;
    std::optional<VideoConstraints> screenSharing;
    std::optional<VideoConstraints> fastScreenSharing;
    std::optional<NetworkSettings> settings;
};

struct ReallocCon : DeserializableNotification<ReallocCon> {
    static constexpr std::string_view kWireName = "realloc-con";
    std::optional<ReallocTarget> target;
};

struct ProducerUpdated : DeserializableNotification<ProducerUpdated> {
    static constexpr std::string_view kWireName = "producer-updated";
    std::string description;
    std::optional<std::string> sessionId;
};

struct ConsumerAnswered : DeserializableNotification<ConsumerAnswered> {
    static constexpr std::string_view kWireName = "consumer-answered";
    std::string description;
};

struct TransmittedData : DeserializableNotification<TransmittedData> {
    static constexpr std::string_view kWireName = "transmitted-data";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    Nullable<PeerId> peerId;
    TransmitDataPayload data;
};

struct HoldNotification : DeserializableNotification<HoldNotification> {
    static constexpr std::string_view kWireName = "hold";
    std::string participantId;
    bool hold = false;
};

struct MediaSettingsChanged : DeserializableNotification<MediaSettingsChanged> {
    static constexpr std::string_view kWireName = "media-settings-changed";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    std::optional<PeerId> peerId;
    MediaSettings mediaSettings;
};

struct ForceMediaSettingsChange : DeserializableNotification<ForceMediaSettingsChange> {
    static constexpr std::string_view kWireName = "force-media-settings-change";
    MediaSettings mediaSettings;
    MediaSettingsChangeReason reason = MediaSettingsChangeReason::UNKNOWN;
};

// Participants.

struct ParticipantAdded : DeserializableNotification<ParticipantAdded> {
    static constexpr std::string_view kWireName = "participant-added";
    std::int64_t callerId = 0;
    Participant participant;
};

struct ParticipantJoined : DeserializableNotification<ParticipantJoined> {
    static constexpr std::string_view kWireName = "participant-joined";
    Participant participant;
    MediaSettings mediaSettings;
    std::optional<std::string> capabilities;
};

struct ParticipantStateChanged : DeserializableNotification<ParticipantStateChanged> {
    static constexpr std::string_view kWireName = "participant-state-changed";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    PeerId peerId;
    std::optional<ParticipantStateInfo> participantState;
};

struct ParticipantsStateChanged : DeserializableNotification<ParticipantsStateChanged> {
    static constexpr std::string_view kWireName = "participants-state-changed";
    std::vector<ParticipantStateEntry> participants;
};

struct PromoteParticipant : DeserializableNotification<PromoteParticipant> {
    static constexpr std::string_view kWireName = "promote-participant";
    std::optional<bool> demote;
    std::optional<MediaModifiers> mediaModifiers;
    std::optional<Conversation> conversation;
};

CALLS_SIGNALING_EMPTY_KIND(Notification, PromotionApproved, "promotion-approved")

struct DecorativeParticipantIdChanged : DeserializableNotification<DecorativeParticipantIdChanged> {
    static constexpr std::string_view kWireName = "decorative-participant-id-changed";
    std::string participantId;
    std::string decorativeParticipantId;
    std::optional<ExternalId> decorativeExternalParticipantId;
};

struct RolesChanged : DeserializableNotification<RolesChanged> {
    static constexpr std::string_view kWireName = "roles-changed";
    std::string adminId;
    std::string participantId;
    std::optional<std::vector<Participant::Role>> roles;
};

struct MuteParticipant : DeserializableNotification<MuteParticipant> {
    static constexpr std::string_view kWireName = "mute-participant";
    std::optional<std::string> adminId;
    std::optional<std::string> participantId;
    std::optional<MuteStates> muteStates;
    std::optional<std::vector<MediaOption>> unmuteOptions;
    std::optional<std::vector<MediaOption>> mediaOptions;
    std::optional<std::vector<MediaOption>> requestedMedia;
    std::optional<bool> stateUpdated;
    std::optional<bool> unmute;
    std::optional<bool> muteAll;
    std::optional<std::int64_t> roomId;
};

struct PinParticipant : DeserializableNotification<PinParticipant> {
    static constexpr std::string_view kWireName = "pin-participant";
    std::string participantId;
    bool unpin = false;
    std::optional<std::int64_t> roomId;
};

struct SpeakerChanged : DeserializableNotification<SpeakerChanged> {
    static constexpr std::string_view kWireName = "speaker-changed";
    std::string speaker;
};

struct StalledActivity : DeserializableNotification<StalledActivity> {
    static constexpr std::string_view kWireName = "stalled-activity";
    std::optional<std::vector<std::string>> stalledParticipants;
};

struct AudioActivity : DeserializableNotification<AudioActivity> {
    static constexpr std::string_view kWireName = "audio-activity";
    std::optional<std::vector<std::string>> activeParticipants;
};

struct ChatRoomUpdated : DeserializableNotification<ChatRoomUpdated> {
    static constexpr std::string_view kWireName = "chat-room-updated";
    ChatRoomEventType eventType = ChatRoomEventType::UNKNOWN;
    std::int32_t totalCount = 0;
    std::optional<std::vector<ChatRoomAttendee>> firstParticipants;
};

// Rooms, recording, movies and speech recognition.

struct RoomsUpdated : DeserializableNotification<RoomsUpdated> {
    static constexpr std::string_view kWireName = "rooms-updated";
    std::map<RoomsEventType, RoomsUpdate> updates;
};

struct RoomUpdated : DeserializableNotification<RoomUpdated> {
    static constexpr std::string_view kWireName = "room-updated";
    std::vector<RoomsEventType> events;
    std::optional<SessionRoom> room;
    std::int64_t roomId = 0;
    std::optional<bool> deactivate;
};

struct RoomParticipantsUpdated : DeserializableNotification<RoomParticipantsUpdated> {
    static constexpr std::string_view kWireName = "room-participants-updated";
    std::optional<std::int64_t> roomId;
    std::optional<std::int64_t> participantCount;
    std::optional<std::vector<std::string>> addedParticipantIds;
    std::optional<std::vector<Participant>> addedParticipants;
    std::optional<std::vector<ParticipantListMarkers>> removedParticipantMarkers;
};

struct RecordStarted : DeserializableNotification<RecordStarted> {
    static constexpr std::string_view kWireName = "record-started";
    ConversationRecordInfo recordInfo;
    std::optional<std::int64_t> roomId;
};

struct RecordStopped : DeserializableNotification<RecordStopped> {
    static constexpr std::string_view kWireName = "record-stopped";
    std::int64_t recordMovieId = 0;
    std::string participant;
    std::optional<std::int64_t> roomId;
};

struct MovieShareStarted : DeserializableNotification<MovieShareStarted> {
    static constexpr std::string_view kWireName = "movie-share-started";
    SharedMovieInfo movieShareInfo;
    std::optional<std::int64_t> roomId;
};

struct MovieShareStopped : DeserializableNotification<MovieShareStopped> {
    static constexpr std::string_view kWireName = "movie-share-stopped";
    std::int64_t movieId = 0;
    std::string initiatorId;
    MovieShareSource source = MovieShareSource::UNKNOWN;
    std::optional<std::int64_t> roomId;
};

struct ASRStarted : DeserializableNotification<ASRStarted> {
    static constexpr std::string_view kWireName = "asr-started";
    AsrInfo asrInfo;
    std::optional<std::int64_t> roomId;
};

struct ASRStopped : DeserializableNotification<ASRStopped> {
    static constexpr std::string_view kWireName = "asr-stopped";
    std::optional<std::int64_t> roomId;
};

// Chat, custom data, feedback, options and features.

struct ChatMessage : DeserializableNotification<ChatMessage> {
    static constexpr std::string_view kWireName = "chat-message";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    bool direct = false;
    JsonValue message;
};

struct CustomData : DeserializableNotification<CustomData> {
    static constexpr std::string_view kWireName = "custom-data";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    std::optional<PeerId> peerId;
    CustomDataPayload data;
};

struct FeedbackReceived : DeserializableNotification<FeedbackReceived> {
    static constexpr std::string_view kWireName = "feedback";
    std::vector<FeedbackEntry> feedback;
    std::optional<std::int64_t> roomId;
};

struct OptionsChanged : DeserializableNotification<OptionsChanged> {
    static constexpr std::string_view kWireName = "options-changed";
    std::optional<std::vector<ConversationOption>> options;
};

struct FeatureSetChanged : DeserializableNotification<FeatureSetChanged> {
    static constexpr std::string_view kWireName = "feature-set-changed";
    std::optional<std::vector<Feature>> features;
};

struct FeaturesPerRoleChanged : DeserializableNotification<FeaturesPerRoleChanged> {
    static constexpr std::string_view kWireName = "features-per-role-changed";
    std::optional<std::map<std::string, std::vector<Feature>>> featuresPerRole;
};

struct JoinLinkChanged : DeserializableNotification<JoinLinkChanged> {
    static constexpr std::string_view kWireName = "join-link-changed";
    std::optional<std::string> joinLink;
};

CALLS_SIGNALING_EMPTY_KIND(Notification, MultipartyChatCreated, "multiparty-chat-created")
CALLS_SIGNALING_EMPTY_KIND(Notification, RateCallData, "rate-call-data")

} // namespace calls::signaling

BOOST_HANA_ADAPT_STRUCT(calls::signaling::Connection, peerId, endpoint, isConcurrent, conversation, chatRoom, rooms,
                        recoverMessages);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AcceptedCall, participantId, participantType, deviceIdx, peerId, mediaSettings,
                        capabilities);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::Hungup, participantId, participantType, deviceIdx, peerId, reason, explanationHtml);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ClosedConversation, reason);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SessionStateChanged, stamp, connected, participantId, participantType, deviceIdx,
                        markers);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::TopologyChanged, topology, offerTo, offerToTypes);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SettingsUpdate, camera, screenSharing, fastScreenSharing, settings);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ReallocCon, target);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ProducerUpdated, description, sessionId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ConsumerAnswered, description);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::TransmittedData, participantId, participantType, deviceIdx, peerId, data);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::HoldNotification, participantId, hold);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MediaSettingsChanged, participantId, participantType, deviceIdx, peerId, mediaSettings);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ForceMediaSettingsChange, mediaSettings, reason);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantAdded, callerId, participant);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantJoined, participant, mediaSettings, capabilities);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantStateChanged, participantId, participantType, deviceIdx, peerId,
                        participantState);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantsStateChanged, participants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::PromoteParticipant, demote, mediaModifiers, conversation);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::DecorativeParticipantIdChanged, participantId, decorativeParticipantId,
                        decorativeExternalParticipantId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RolesChanged, adminId, participantId, roles);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MuteParticipant, adminId, participantId, muteStates, unmuteOptions, mediaOptions,
                        requestedMedia, stateUpdated, unmute, muteAll, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::PinParticipant, participantId, unpin, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SpeakerChanged, speaker);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::StalledActivity, stalledParticipants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AudioActivity, activeParticipants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatRoomUpdated, eventType, totalCount, firstParticipants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RoomsUpdated, updates);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RoomUpdated, events, room, roomId, deactivate);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RoomParticipantsUpdated, roomId, participantCount, addedParticipantIds,
                        addedParticipants, removedParticipantMarkers);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordStarted, recordInfo, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordStopped, recordMovieId, participant, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MovieShareStarted, movieShareInfo, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MovieShareStopped, movieId, initiatorId, source, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ASRStarted, asrInfo, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ASRStopped, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatMessage, participantId, participantType, deviceIdx, direct, message);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::CustomData, participantId, participantType, deviceIdx, peerId, data);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::FeedbackReceived, feedback, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::OptionsChanged, options);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::FeatureSetChanged, features);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::FeaturesPerRoleChanged, featuresPerRole);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::JoinLinkChanged, joinLink);

// Every notification kind, for registration and tests: X(class).
#define CALLS_SIGNALING_NOTIFICATION_KINDS(X)                                                                                    \
    X(Connection)                                                                                                                \
    X(RegisteredPeer)                                                                                                            \
    X(AcceptedCall) X(Hungup) X(ClosedConversation) X(SessionStateChanged) X(TopologyChanged) X(SettingsUpdate) X(ReallocCon)    \
        X(ProducerUpdated) X(ConsumerAnswered) X(TransmittedData) X(HoldNotification) X(MediaSettingsChanged)                    \
            X(ForceMediaSettingsChange) X(ParticipantAdded) X(ParticipantJoined) X(ParticipantStateChanged)                      \
                X(ParticipantsStateChanged) X(PromoteParticipant) X(PromotionApproved) X(DecorativeParticipantIdChanged)         \
                    X(RolesChanged) X(MuteParticipant) X(PinParticipant) X(SpeakerChanged) X(StalledActivity) X(AudioActivity)   \
                        X(ChatRoomUpdated) X(RoomsUpdated) X(RoomUpdated) X(RoomParticipantsUpdated) X(RecordStarted)            \
                            X(RecordStopped) X(MovieShareStarted) X(MovieShareStopped) X(ASRStarted) X(ASRStopped)               \
                                X(ChatMessage) X(CustomData) X(FeedbackReceived) X(OptionsChanged) X(FeatureSetChanged)          \
                                    X(FeaturesPerRoleChanged) X(JoinLinkChanged) X(MultipartyChatCreated) X(RateCallData)
