#pragma once

// The records that signaling messages and commands carry. Each is a plain value described once by
// member reflection: its JSON writing, reading and equality follow from the member list, and a
// member's JSON key is its name. Optional members leave no key when empty and stay empty when their
// key is missing or unreadable; every other member is required.

#include "core/signaling/enums.h"
#include "core/signaling/json_value.h"

#include "core/types/wire_equality.h"

#include <boost/hana/accessors.hpp>
#include <boost/hana/adapt_struct.hpp>
#include <boost/hana/pair.hpp>
#include <boost/hana/string.hpp>
#include <boost/hana/tuple.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calls::signaling {

struct ExternalId {
    std::string id;
    ExternalType type = ExternalType::UNKNOWN;
};

struct PeerId {
    enum class Type : std::uint8_t { UNKNOWN = 0, WEB_SOCKET, REMOTE };

    std::optional<std::int64_t> id;
    std::optional<Type> type;
};

struct MuteStates {
    std::optional<MuteState> AUDIO;
    std::optional<MuteState> VIDEO;
    std::optional<MuteState> SCREEN_SHARING;
    std::optional<MuteState> MOVIE_SHARING;
    std::optional<MuteState> AUDIO_SHARING;
};

struct MediaSettings {
    std::optional<bool> isAudioEnabled;
    std::optional<bool> isVideoEnabled;
    std::optional<bool> isDataEnabled;
    std::optional<bool> isScreenSharingEnabled;
    std::optional<bool> isFastScreenSharingEnabled;
    std::optional<bool> isAudioSharingEnabled;
    std::optional<std::int64_t> audioBitrateBps;
    std::optional<std::int64_t> videoBitrateBps;
};

struct ParticipantStateInfo {
    std::map<std::string, std::string> state;
};

struct ParticipantSessionState {
    bool connected = false;
};

struct MovieThumbnail {
    std::string url;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct SharedMovieInfo {
    std::int64_t movieId = 0;
    std::optional<std::string> externalMovieId;
    std::string initiatorId;
    std::string title;
    MovieShareSource source = MovieShareSource::UNKNOWN;
    std::optional<std::int32_t> duration;
    std::optional<std::vector<MovieThumbnail>> thumbnails;
};

struct Participant {
    enum class Role : std::uint8_t { UNKNOWN = 0, CREATOR, ADMIN };

    std::optional<std::int64_t> id;
    std::optional<IdType> idType;
    std::optional<std::int8_t> deviceIdx;
    std::optional<ExternalId> externalId;
    std::optional<std::string> decorativeUserId;
    std::optional<ExternalId> decorativeExternalUserId;
    ParticipantCallState state = ParticipantCallState::UNKNOWN;
    std::optional<PeerId> peerId;
    std::optional<std::vector<std::int64_t>> responders;
    std::optional<std::vector<IdType>> responderTypes;
    std::optional<std::vector<ParticipantPermission>> permissions;
    MediaSettings mediaSettings;
    std::optional<ParticipantStateInfo> participantState;
    std::optional<std::vector<Role>> roles;
    std::optional<bool> restricted;
    std::optional<MuteStates> muteStates;
    std::optional<std::vector<MediaOption>> unmuteOptions;
    std::optional<std::vector<SharedMovieInfo>> movieShareInfos;
    std::optional<ParticipantSessionState> sessionState;
    std::optional<bool> onHold;
};

struct AsrInfo {
    std::string initiatorId;
    std::int64_t movieId = 0;
};

struct ConversationRecordInfo {
    std::int64_t recordMovieId = 0;
    RecordType recordType = RecordType::UNKNOWN;
    std::string initiator;
    std::optional<std::map<std::string, ConferenceRecordRole>> roleMap;
    std::int64_t recordStartTime = 0;
    std::optional<std::string> recordExternalMovieId;
    std::optional<std::string> recordExternalOwnerId;
    std::optional<std::string> recordName;
};

struct ParticipantListChunk {
    std::optional<std::vector<Participant>> participants;
    std::optional<std::int32_t> countBefore;
    std::optional<std::int32_t> countAfter;
    std::optional<bool> markerFound;
};

struct SessionRoom {
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    std::optional<std::int32_t> countdownSec;
    std::optional<std::int64_t> timeoutMs;
    std::optional<ConversationRecordInfo> recordInfo;
    std::optional<AsrInfo> asrInfo;
    std::optional<MuteStates> muteStates;
    std::optional<std::int32_t> participantCount;
    std::optional<std::vector<std::string>> participantIds;
    std::optional<std::vector<std::string>> addParticipantIds;
    std::optional<std::vector<std::string>> removeParticipantIds;
    std::optional<ParticipantListChunk> participants;
    std::optional<bool> active;
    std::optional<std::string> pinnedParticipantId;

    // A room to be created: no id yet, and not active until it is opened.
    static SessionRoom forCreation(std::optional<std::string> name, std::optional<std::int32_t> countdownSec,
                                   std::optional<std::int32_t> participantCount);
    static SessionRoom forRenaming(std::int64_t id, std::string name);
};

struct Capabilities {
    std::optional<std::int32_t> maxH264Decoders;
    std::optional<std::int32_t> estimatedPerformanceIndex;
    std::optional<bool> audioMix;
    std::optional<bool> transparentAudio;
    std::optional<bool> unifiedPlan;
    std::optional<bool> onDemandTracks;
    std::optional<bool> singleSession;
    std::optional<bool> csrcAccessible;
    std::optional<std::int32_t> videoTracksCount;
    std::optional<std::int32_t> producerNotificationDataChannelVersion;
    std::optional<std::int32_t> producerCommandDataChannelVersion;
    std::optional<std::int32_t> producerScreenDataChannelVersion;
    std::optional<std::int32_t> consumerScreenDataChannelVersion;
    std::optional<std::int32_t> asrDataChannelVersion;
    std::optional<bool> red;
    std::optional<bool> fastScreenShare;
    std::optional<bool> consumerFastScreenShare;
    std::optional<bool> consumerFastScreenShareQualityOnDemand;
    std::optional<bool> audioShare;
    std::optional<bool> simulcast;
    std::optional<bool> simulcastNativeOrder;
};

struct Conversation {
    enum class State : std::uint8_t { UNKNOWN = 0, STARTED, ACTIVE, ENDED };

    std::string id;
    State state = State::UNKNOWN;
    Topology topology = Topology::UNKNOWN;
    std::optional<std::vector<Participant>> participants;
    std::int32_t participantsLimit = 0;
    std::optional<std::vector<Feature>> features;
    std::optional<std::map<Participant::Role, std::vector<Feature>>> featuresPerRole;
    std::optional<std::int64_t> multichatId;
    std::optional<std::int64_t> lirraMultichatId;
    std::optional<ConversationRecordInfo> recordInfo;
    std::optional<std::string> joinLink;
    std::optional<std::string> pinnedParticipantId;
    std::optional<MuteStates> muteStates;
    std::optional<std::vector<ConversationOption>> options;
    std::optional<AsrInfo> asrInfo;
};

// Media, lists and chat.

struct NetworkThreshold {
    float rtt = 0;
    float loss = 0;
};

struct NetworkSettings {
    std::optional<NetworkThreshold> badNet;
    std::optional<NetworkThreshold> goodNet;
};

struct VideoConstraints {
    std::optional<std::int32_t> maxDimension;
    std::optional<std::int32_t> maxBitrateK;
    std::optional<std::int32_t> maxFramerate;
    std::optional<std::string> degradationPreference;
};

struct SimulcastLayer {
    std::string rid;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps = 0;
    std::int32_t bitrateKbps = 0;
};

struct MediaModifiers {
    std::optional<bool> denoise;
    std::optional<bool> denoiseAnn;
};

struct MovieMetadata {
    std::string title;
    std::optional<std::vector<MovieThumbnail>> thumbnails;
};

struct SessionDescription {
    std::string sdp;
    std::string type;
    std::optional<bool> p2pRelay;
};

struct IceCandidate {
    std::string candidate;
    std::string sdpMid;
    std::int32_t sdpMLineIndex = 0;
};

// The typed "data" of a transmitted-data notification. The key of `candidatesRemoved` is
// "candidates-removed" (see the reflection below).
struct TransmitDataPayload {
    std::optional<SessionDescription> sdp;
    std::optional<IceCandidate> candidate;
    std::optional<std::vector<IceCandidate>> candidatesRemoved;
};
using TransmitPayload = TransmitDataPayload;

struct CustomDataPayload {
    std::optional<NetworkThreshold> sdk;
};
using CustomPayload = CustomDataPayload;
using NetworkQuality = NetworkThreshold;

struct ChatRoomAttendeeId {
    std::int64_t addedTs = 0;
    std::string id;
};

struct ChatRoomAttendee {
    ChatRoomAttendeeId id;
    std::optional<ExternalId> externalId;
};

struct ChatRoom {
    std::int32_t totalCount = 0;
    std::optional<std::vector<ChatRoomAttendee>> firstParticipants;
    std::optional<std::int32_t> handCount;
};

struct RoomsState {
    std::vector<SessionRoom> rooms;
    std::optional<std::int64_t> roomId;
};

struct RoomsUpdate {
    std::optional<std::vector<SessionRoom>> rooms;
    std::optional<std::vector<std::int64_t>> roomIds;
};

struct ParticipantListMarker {
    std::optional<std::int64_t> rank;
    std::optional<std::int64_t> ts;
    std::optional<std::string> id;
};

using ParticipantListMarkers = std::map<ParticipantListType, ParticipantListMarker>;

struct ParticipantStateEntry {
    std::string id;
    std::optional<ParticipantStateInfo> participantState;
};

struct FeedbackItem {
    std::string participantId;
    std::vector<std::int64_t> times;
};

struct FeedbackEntry {
    std::string key;
    std::int32_t totalCount = 0;
    std::vector<FeedbackItem> items;
};
using Feedback = FeedbackEntry;

struct ChatHistoryMessage {
    std::int64_t stamp = 0;
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    bool direct = false;
    JsonValue message;
};
using ChatHistoryEntry = ChatHistoryMessage;

} // namespace calls::signaling

CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::PeerId::Type, WEB_SOCKET, REMOTE)
CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::Participant::Role, CREATOR, ADMIN)
CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::Conversation::State, STARTED, ACTIVE, ENDED)

BOOST_HANA_ADAPT_STRUCT(calls::signaling::ExternalId, id, type);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::PeerId, id, type);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MuteStates, AUDIO, VIDEO, SCREEN_SHARING, MOVIE_SHARING, AUDIO_SHARING);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MediaSettings, isAudioEnabled, isVideoEnabled, isDataEnabled, isScreenSharingEnabled,
                        isFastScreenSharingEnabled, isAudioSharingEnabled, audioBitrateBps, videoBitrateBps);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantStateInfo, state);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantSessionState, connected);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MovieThumbnail, url, width, height);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SharedMovieInfo, movieId, externalMovieId, initiatorId, title, source, duration,
                        thumbnails);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::Participant, id, idType, deviceIdx, externalId, decorativeUserId,
                        decorativeExternalUserId, state, peerId, responders, responderTypes, permissions, mediaSettings,
                        participantState, roles, restricted, muteStates, unmuteOptions, movieShareInfos, sessionState, onHold);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AsrInfo, initiatorId, movieId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ConversationRecordInfo, recordMovieId, recordType, initiator, roleMap, recordStartTime,
                        recordExternalMovieId, recordExternalOwnerId, recordName);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantListChunk, participants, countBefore, countAfter, markerFound);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SessionRoom, id, name, countdownSec, timeoutMs, recordInfo, asrInfo, muteStates,
                        participantCount, participantIds, addParticipantIds, removeParticipantIds, participants, active,
                        pinnedParticipantId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::Capabilities, maxH264Decoders, estimatedPerformanceIndex, audioMix, transparentAudio,
                        unifiedPlan, onDemandTracks, singleSession, csrcAccessible, videoTracksCount,
                        producerNotificationDataChannelVersion, producerCommandDataChannelVersion,
                        producerScreenDataChannelVersion, consumerScreenDataChannelVersion, asrDataChannelVersion, red,
                        fastScreenShare, consumerFastScreenShare, consumerFastScreenShareQualityOnDemand, audioShare, simulcast,
                        simulcastNativeOrder);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::Conversation, id, state, topology, participants, participantsLimit, features,
                        featuresPerRole, multichatId, lirraMultichatId, recordInfo, joinLink, pinnedParticipantId, muteStates,
                        options, asrInfo);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::NetworkThreshold, rtt, loss);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::NetworkSettings, badNet, goodNet);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::VideoConstraints, maxDimension, maxBitrateK, maxFramerate, degradationPreference);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SimulcastLayer, rid, width, height, fps, bitrateKbps);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MediaModifiers, denoise, denoiseAnn);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MovieMetadata, title, thumbnails);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SessionDescription, sdp, type, p2pRelay);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::IceCandidate, candidate, sdpMid, sdpMLineIndex);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::CustomDataPayload, sdk);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatRoomAttendeeId, addedTs, id);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatRoomAttendee, id, externalId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatRoom, totalCount, firstParticipants, handCount);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RoomsState, rooms, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RoomsUpdate, rooms, roomIds);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantListMarker, rank, ts, id);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantStateEntry, id, participantState);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::FeedbackItem, participantId, times);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::FeedbackEntry, key, totalCount, items);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatHistoryMessage, stamp, participantId, participantType, direct, message);

// "candidates-removed" is no identifier, so this record names its members by hand.
template <>
struct boost::hana::accessors_impl<calls::signaling::TransmitDataPayload> {
    static constexpr auto apply()
    {
        return boost::hana::make_tuple(
            boost::hana::make_pair(BOOST_HANA_STRING("sdp"),
                                   [](auto&& p) -> decltype(auto) { return (static_cast<decltype(p)>(p).sdp); }),
            boost::hana::make_pair(BOOST_HANA_STRING("candidate"),
                                   [](auto&& p) -> decltype(auto) { return (static_cast<decltype(p)>(p).candidate); }),
            boost::hana::make_pair(BOOST_HANA_STRING("candidates-removed"),
                                   [](auto&& p) -> decltype(auto) { return (static_cast<decltype(p)>(p).candidatesRemoved); }));
    }
};

namespace calls::signaling {

CALLS_WIRE_EQUALITY(ExternalId)
CALLS_WIRE_EQUALITY(PeerId)
CALLS_WIRE_EQUALITY(MuteStates)
CALLS_WIRE_EQUALITY(MediaSettings)
CALLS_WIRE_EQUALITY(ParticipantStateInfo)
CALLS_WIRE_EQUALITY(ParticipantSessionState)
CALLS_WIRE_EQUALITY(MovieThumbnail)
CALLS_WIRE_EQUALITY(SharedMovieInfo)
CALLS_WIRE_EQUALITY(Participant)
CALLS_WIRE_EQUALITY(AsrInfo)
CALLS_WIRE_EQUALITY(ConversationRecordInfo)
CALLS_WIRE_EQUALITY(ParticipantListChunk)
CALLS_WIRE_EQUALITY(SessionRoom)
CALLS_WIRE_EQUALITY(Capabilities)
CALLS_WIRE_EQUALITY(Conversation)
CALLS_WIRE_EQUALITY(NetworkThreshold)
CALLS_WIRE_EQUALITY(NetworkSettings)
CALLS_WIRE_EQUALITY(VideoConstraints)
CALLS_WIRE_EQUALITY(SimulcastLayer)
CALLS_WIRE_EQUALITY(MediaModifiers)
CALLS_WIRE_EQUALITY(MovieMetadata)
CALLS_WIRE_EQUALITY(SessionDescription)
CALLS_WIRE_EQUALITY(IceCandidate)
CALLS_WIRE_EQUALITY(TransmitDataPayload)
CALLS_WIRE_EQUALITY(CustomDataPayload)
CALLS_WIRE_EQUALITY(ChatRoomAttendeeId)
CALLS_WIRE_EQUALITY(ChatRoomAttendee)
CALLS_WIRE_EQUALITY(ChatRoom)
CALLS_WIRE_EQUALITY(RoomsState)
CALLS_WIRE_EQUALITY(RoomsUpdate)
CALLS_WIRE_EQUALITY(ParticipantListMarker)
CALLS_WIRE_EQUALITY(ParticipantStateEntry)
CALLS_WIRE_EQUALITY(FeedbackItem)
CALLS_WIRE_EQUALITY(FeedbackEntry)
CALLS_WIRE_EQUALITY(ChatHistoryMessage)

} // namespace calls::signaling
