#pragma once

// The commands the client sends. Each begins with its header ("command", "sequence"); its own
// members follow in declaration order, optional ones only when set.

#include "core/signaling/records.h"

#include <boost/hana/adapt_struct.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calls::signaling {

struct CommandHeader {
    std::string name;          // "command"
    std::int64_t sequence = 0; // given by the sender
};

// Gives a command its wire name from T::kWireName.
template <class T>
struct Command : CommandHeader {
    Command()
        : CommandHeader{std::string(T::kWireName), 0}
    {
    }
};

struct RemoveWHParticipants : Command<RemoveWHParticipants> {
    static constexpr std::string_view kWireName = "remove-wh-participants";
};
struct PutHandsDownCommand : Command<PutHandsDownCommand> {
    static constexpr std::string_view kWireName = "put-hands-down";
};

struct FeedbackCommand : Command<FeedbackCommand> {
    static constexpr std::string_view kWireName = "feedback";
    std::string key;
};

struct RemoveMovieCommand : Command<RemoveMovieCommand> {
    static constexpr std::string_view kWireName = "remove-movie";
    std::int64_t movieId = 0;
};

struct HangupCommand : Command<HangupCommand> {
    static constexpr std::string_view kWireName = "hangup";
    HangupReason reason = HangupReason::UNKNOWN;
};

struct RequestReallocCommand : Command<RequestReallocCommand> {
    static constexpr std::string_view kWireName = "request-realloc";
    ReallocTarget target = ReallocTarget::UNKNOWN;
};

struct ChangeParticipantStateCommand : Command<ChangeParticipantStateCommand> {
    static constexpr std::string_view kWireName = "change-participant-state";
    std::optional<std::string> participantId;
    ParticipantStateInfo participantState;
};

struct UpdateDisplayLayoutCommand : Command<UpdateDisplayLayoutCommand> {
    static constexpr std::string_view kWireName = "update-display-layout";
    std::map<std::string, std::string> layouts;
};

struct RemoveRoomsCommand : Command<RemoveRoomsCommand> {
    static constexpr std::string_view kWireName = "remove-rooms";
    std::vector<std::int64_t> roomIds;
};

struct AcceptProducerCommand : Command<AcceptProducerCommand> {
    static constexpr std::string_view kWireName = "accept-producer";
    std::string description;
    std::vector<std::string> ssrcs;
    std::optional<std::string> sessionId;
};

struct EnableFeatureForRolesCommand : Command<EnableFeatureForRolesCommand> {
    static constexpr std::string_view kWireName = "enable-feature-for-roles";
    Feature feature = Feature::UNKNOWN;
    std::vector<Participant::Role> roles;
};

struct StartASRCommand : Command<StartASRCommand> {
    static constexpr std::string_view kWireName = "asr-start";
    std::optional<std::int64_t> roomId;
};

struct StopASRCommand : Command<StopASRCommand> {
    static constexpr std::string_view kWireName = "asr-stop";
    std::optional<std::int64_t> roomId;
};

struct SwitchRoomCommand : Command<SwitchRoomCommand> {
    static constexpr std::string_view kWireName = "switch-room";
    std::optional<std::int64_t> toRoomId;
    std::optional<std::string> participantId;
};

struct CustomDataCommand : Command<CustomDataCommand> {
    static constexpr std::string_view kWireName = "custom-data";
    std::optional<std::int64_t> participantId;
    std::optional<IdType> participantType;
    std::optional<std::int8_t> deviceIdx;
    CustomDataPayload data;
};

struct ChangeSimulcastCommand : Command<ChangeSimulcastCommand> {
    static constexpr std::string_view kWireName = "change-simulcast";
    std::string mediaSource;
    std::vector<SimulcastLayer> layers;
};

struct RecordSetRoleCommand : Command<RecordSetRoleCommand> {
    static constexpr std::string_view kWireName = "record-set-role";
    IdType participantType = IdType::UNKNOWN;
    std::int64_t participantId = 0;
    std::optional<ConferenceRecordRole> role;
    std::optional<std::int64_t> roomId;
};

struct GetParticipants : Command<GetParticipants> {
    static constexpr std::string_view kWireName = "get-participants";
    std::optional<std::vector<std::string>> participantIds;
    std::optional<std::vector<ExternalId>> externalIds;
};

struct AddMovieCommand : Command<AddMovieCommand> {
    static constexpr std::string_view kWireName = "add-movie";
    std::int64_t movieId = 0;
    double gain = 0;
    MovieMetadata metadata;
};

struct GetParticipantListChunk : Command<GetParticipantListChunk> {
    static constexpr std::string_view kWireName = "get-participant-list-chunk";
    ParticipantListType listType = ParticipantListType::UNKNOWN;
    std::int64_t count = 0;
    std::optional<std::int64_t> roomId;
};

struct UpdateMovieCommand : Command<UpdateMovieCommand> {
    static constexpr std::string_view kWireName = "update-movie";
    std::int64_t movieId = 0;
    std::optional<double> gain;
    std::optional<bool> pause;
    std::optional<std::int32_t> offset;
    std::optional<bool> mute;
};

struct RecordStartCommand : Command<RecordStartCommand> {
    static constexpr std::string_view kWireName = "record-start";
    std::optional<std::int64_t> movieId;
    std::optional<std::string> name;
    std::optional<std::string> desc;
    std::optional<RecordPrivacy> privacy;
    std::optional<bool> stream;
    std::optional<std::int64_t> groupId;
    std::optional<std::string> albumId;
    std::optional<std::int64_t> roomId;
};

struct TransmitDataCommand : Command<TransmitDataCommand> {
    static constexpr std::string_view kWireName = "transmit-data";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<std::int8_t> deviceIdx;
    JsonValue data; // the sender builds the sdp, candidate or candidates-removed members
};

struct AcceptCallCommand : Command<AcceptCallCommand> {
    static constexpr std::string_view kWireName = "accept-call";
    MediaSettings mediaSettings;
};

struct ChangeMediaSettingsCommand : Command<ChangeMediaSettingsCommand> {
    static constexpr std::string_view kWireName = "change-media-settings";
    MediaSettings mediaSettings;
};

struct HoldCommand : Command<HoldCommand> {
    static constexpr std::string_view kWireName = "hold";
    bool hold = false;
    std::optional<Capabilities> capabilities;
};

struct AllocateConsumerCommand : Command<AllocateConsumerCommand> {
    static constexpr std::string_view kWireName = "allocate-consumer";
    std::string description;
    std::optional<Capabilities> capabilities;
};

struct UpdateMediaModifiersCommand : Command<UpdateMediaModifiersCommand> {
    static constexpr std::string_view kWireName = "update-media-modifiers";
    MediaModifiers mediaModifiers;
};

struct SwitchTopologyCommand : Command<SwitchTopologyCommand> {
    static constexpr std::string_view kWireName = "switch-topology";
    Topology topology = Topology::UNKNOWN;
    std::optional<bool> force;
};

struct ChatMessageCommand : Command<ChatMessageCommand> {
    static constexpr std::string_view kWireName = "chat-message";
    JsonValue message;
    std::optional<std::int64_t> participantId;
    std::optional<IdType> participantType;
};

struct ActivateRoomsCommand : Command<ActivateRoomsCommand> {
    static constexpr std::string_view kWireName = "activate-rooms";
    std::vector<std::int64_t> roomIds;
    std::optional<bool> deactivate;
};

struct GetRoomsCommand : Command<GetRoomsCommand> {
    static constexpr std::string_view kWireName = "get-rooms";
    std::optional<bool> withParticipants;
};

struct RecordStopCommand : Command<RecordStopCommand> {
    static constexpr std::string_view kWireName = "record-stop";
    std::optional<std::int64_t> roomId;
    std::optional<bool> remove;
};

// Sent over the signaling connection.
struct RequestASRCommand : Command<RequestASRCommand> {
    static constexpr std::string_view kWireName = "request-asr";
    std::optional<bool> start;
};

// Sent over the transport; always says whether to start.
struct RequestASRCommand2 : Command<RequestASRCommand2> {
    static constexpr std::string_view kWireName = "request-asr";
    bool start = false;
};

// Participants, options and rooms.

struct AddParticipantCommand : Command<AddParticipantCommand> {
    static constexpr std::string_view kWireName = "add-participant";
    std::vector<std::string> externalIds;
    bool showChatHistory = false;
    bool lirraChat = false;
};

struct GrantRolesCommand : Command<GrantRolesCommand> {
    static constexpr std::string_view kWireName = "grant-roles";
    std::string participantId;
    std::vector<Participant::Role> roles;
    bool revoke = false;
};

struct RemoveParticipantCommand : Command<RemoveParticipantCommand> {
    static constexpr std::string_view kWireName = "remove-participant";
    std::int64_t participantId = 0;
    IdType participantType = IdType::UNKNOWN;
    std::optional<bool> ban;
};

struct MuteParticipantCommand : Command<MuteParticipantCommand> {
    static constexpr std::string_view kWireName = "mute-participant";
    std::optional<std::string> participantId;
    std::optional<std::map<MediaOption, MuteArgument>> muteStates;
    std::optional<std::vector<MediaOption>> requestedMedia;
    std::optional<std::int64_t> roomId;
};

struct PinParticipantCommand : Command<PinParticipantCommand> {
    static constexpr std::string_view kWireName = "pin-participant";
    std::string participantId;
    bool unpin = false;
    std::optional<std::int64_t> roomId;
};

struct PromoteParticipantCommand : Command<PromoteParticipantCommand> {
    static constexpr std::string_view kWireName = "promote-participant";
    std::optional<std::string> participantId;
    std::optional<bool> demote;
};

struct AcceptPromotionCommand : Command<AcceptPromotionCommand> {
    static constexpr std::string_view kWireName = "accept-promotion";
    std::optional<bool> reject;
};

struct GetWaitingHallCommand : Command<GetWaitingHallCommand> {
    static constexpr std::string_view kWireName = "get-waiting-hall";
    std::optional<ChatRoomAttendeeId> fromId;
    std::optional<std::int32_t> count;
    std::optional<bool> backward;
};

struct ChangeOptionsCommand : Command<ChangeOptionsCommand> {
    static constexpr std::string_view kWireName = "change-options";
    std::map<ConversationOption, bool> options;
};

struct UpdateRoomsCommand : Command<UpdateRoomsCommand> {
    static constexpr std::string_view kWireName = "update-rooms";
    std::vector<SessionRoom> rooms;
    std::optional<bool> assignRandomly;
};

// A paged request that no component sends.
struct PageRequestCommand : Command<PageRequestCommand> {
    static constexpr std::string_view kWireName = "page-request";
    std::optional<std::int32_t> offset;
    std::optional<std::int32_t> count;
};

} // namespace calls::signaling

BOOST_HANA_ADAPT_STRUCT(calls::signaling::FeedbackCommand, key);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RemoveMovieCommand, movieId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::HangupCommand, reason);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RequestReallocCommand, target);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChangeParticipantStateCommand, participantId, participantState);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::UpdateDisplayLayoutCommand, layouts);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RemoveRoomsCommand, roomIds);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AcceptProducerCommand, description, ssrcs, sessionId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::EnableFeatureForRolesCommand, feature, roles);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::StartASRCommand, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::StopASRCommand, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SwitchRoomCommand, toRoomId, participantId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::CustomDataCommand, participantId, participantType, deviceIdx, data);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChangeSimulcastCommand, mediaSource, layers);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordSetRoleCommand, participantType, participantId, role, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetParticipants, participantIds, externalIds);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AddMovieCommand, movieId, gain, metadata);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetParticipantListChunk, listType, count, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::UpdateMovieCommand, movieId, gain, pause, offset, mute);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordStartCommand, movieId, name, desc, privacy, stream, groupId, albumId, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::TransmitDataCommand, participantId, participantType, deviceIdx, data);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AcceptCallCommand, mediaSettings);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChangeMediaSettingsCommand, mediaSettings);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::HoldCommand, hold, capabilities);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AllocateConsumerCommand, description, capabilities);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::UpdateMediaModifiersCommand, mediaModifiers);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::SwitchTopologyCommand, topology, force);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatMessageCommand, message, participantId, participantType);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ActivateRoomsCommand, roomIds, deactivate);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetRoomsCommand, withParticipants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordStopCommand, roomId, remove);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RequestASRCommand, start);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RequestASRCommand2, start);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::PageRequestCommand, offset, count);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AddParticipantCommand, externalIds, showChatHistory, lirraChat);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GrantRolesCommand, participantId, roles, revoke);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RemoveParticipantCommand, participantId, participantType, ban);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::MuteParticipantCommand, participantId, muteStates, requestedMedia, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::PinParticipantCommand, participantId, unpin, roomId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::PromoteParticipantCommand, participantId, demote);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AcceptPromotionCommand, reject);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetWaitingHallCommand, fromId, count, backward);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChangeOptionsCommand, options);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::UpdateRoomsCommand, rooms, assignRandomly);
