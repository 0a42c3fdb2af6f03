#pragma once

// The responses to commands, matched to their command by sequence number, and the server errors.

#include "core/signaling/notifications.h"

namespace calls::signaling {

// Call control.
CALLS_SIGNALING_EMPTY_KIND(Response, AcceptCallResponse, "accept-call")
CALLS_SIGNALING_EMPTY_KIND(Response, HangupResponse, "hangup")
CALLS_SIGNALING_EMPTY_KIND(Response, HoldCommandResponse, "hold")
CALLS_SIGNALING_EMPTY_KIND(Response, FeedbackResponse, "feedback")
CALLS_SIGNALING_EMPTY_KIND(Response, RateCallResponse, "rate-call")
CALLS_SIGNALING_EMPTY_KIND(Response, ChangeOptionsResponse, "change-options")
CALLS_SIGNALING_EMPTY_KIND(Response, EnableFeatureForRolesResponse, "enable-feature-for-roles")
CALLS_SIGNALING_EMPTY_KIND(Response, GetGroupSettingsResponse, "get-group-settings")
CALLS_SIGNALING_EMPTY_KIND(Response, ReportPerfStatResponse, "report-perf-stat")
CALLS_SIGNALING_EMPTY_KIND(Response, CustomDataResponse, "custom-data")

struct RecoverResponse : DeserializableResponse<RecoverResponse> {
    static constexpr std::string_view kWireName = "recover";
    std::optional<MessageList> messages;
};

// Participants and roles.

struct AddParticipantResponse : DeserializableResponse<AddParticipantResponse> {
    static constexpr std::string_view kWireName = "add-participant";
    std::optional<std::vector<Participant>> participants;
};

// Also the answer to remove-wh-participants, which has no response of its own.
CALLS_SIGNALING_EMPTY_KIND(Response, RemoveParticipantResponse, "remove-participant")

struct GetParticipantsResponse : DeserializableResponse<GetParticipantsResponse> {
    static constexpr std::string_view kWireName = "get-participants";
    std::vector<Participant> participants;
};

struct GetParticipantListChunkResponse : DeserializableResponse<GetParticipantListChunkResponse> {
    static constexpr std::string_view kWireName = "get-participant-list-chunk";
    ParticipantListChunk chunk;
};

CALLS_SIGNALING_EMPTY_KIND(Response, MuteParticipantResponse, "mute-participant")
CALLS_SIGNALING_EMPTY_KIND(Response, PinParticipantResponse, "pin-participant")
CALLS_SIGNALING_EMPTY_KIND(Response, GrantRolesResponse, "grant-roles")
CALLS_SIGNALING_EMPTY_KIND(Response, PromoteParticipantResponse, "promote-participant")
CALLS_SIGNALING_EMPTY_KIND(Response, RequestPromotionResponse, "request-promotion")
CALLS_SIGNALING_EMPTY_KIND(Response, AcceptPromotionResponse, "accept-promotion")
CALLS_SIGNALING_EMPTY_KIND(Response, ChangeParticipantStateResponse, "change-participant-state")

struct GetWaitingHallResponse : DeserializableResponse<GetWaitingHallResponse> {
    static constexpr std::string_view kWireName = "get-waiting-hall";
    std::optional<std::vector<ChatRoomAttendee>> participants;
    bool hasMore = false;
    std::int32_t totalCount = 0;
};

struct GetHandQueueResponse : DeserializableResponse<GetHandQueueResponse> {
    static constexpr std::string_view kWireName = "get-hand-queue";
    std::optional<std::vector<ChatRoomAttendee>> participants;
};

CALLS_SIGNALING_EMPTY_KIND(Response, PutHandsDownResponse, "put-hands-down")

// Rooms, recording, movies, speech recognition and chat.

struct GetRoomsResponse : DeserializableResponse<GetRoomsResponse> {
    static constexpr std::string_view kWireName = "get-rooms";
    std::optional<RoomsState> rooms;
};

CALLS_SIGNALING_EMPTY_KIND(Response, UpdateRoomsResponse, "update-rooms")
CALLS_SIGNALING_EMPTY_KIND(Response, ActivateRoomsResponse, "activate-rooms")
CALLS_SIGNALING_EMPTY_KIND(Response, SwitchRoomResponse, "switch-room")
CALLS_SIGNALING_EMPTY_KIND(Response, RemoveRoomsResponse, "remove-rooms")

struct RecordStartResponse : DeserializableResponse<RecordStartResponse> {
    static constexpr std::string_view kWireName = "record-start";
    std::int64_t recordMovieId = 0;
};

CALLS_SIGNALING_EMPTY_KIND(Response, RecordStopResponse, "record-stop")
CALLS_SIGNALING_EMPTY_KIND(Response, RecordSetRoleResponse, "record-set-role")

struct RecordGetStatusResponse : DeserializableResponse<RecordGetStatusResponse> {
    static constexpr std::string_view kWireName = "record-get-status";
    std::optional<std::int64_t> recordMovieId;
    std::optional<std::string> recordMoviePreviewUrl;
    std::optional<std::int64_t> recordStartTime;
};

CALLS_SIGNALING_EMPTY_KIND(Response, AddMovieResponse, "add-movie")
CALLS_SIGNALING_EMPTY_KIND(Response, UpdateMovieResponse, "update-movie")
CALLS_SIGNALING_EMPTY_KIND(Response, RemoveMovieResponse, "remove-movie")
CALLS_SIGNALING_EMPTY_KIND(Response, StartASRResponse, "asr-start")
CALLS_SIGNALING_EMPTY_KIND(Response, StopASRResponse, "asr-stop")
CALLS_SIGNALING_EMPTY_KIND(Response, RequestASRResponse, "request-asr")
CALLS_SIGNALING_EMPTY_KIND(Response, ChatMessageResponse, "chat-message")

struct ChatHistoryResponse : DeserializableResponse<ChatHistoryResponse> {
    static constexpr std::string_view kWireName = "chat-history";
    std::optional<std::vector<ChatHistoryMessage>> messages;
};

// Media and transport.
CALLS_SIGNALING_EMPTY_KIND(Response, ChangeMediaSettingsResponse, "change-media-settings")

struct UpdateDisplayLayoutResponse : DeserializableResponse<UpdateDisplayLayoutResponse> {
    static constexpr std::string_view kWireName = "update-display-layout";
    std::optional<std::map<std::string, std::int32_t>> errorCodeByParticipantId;
};

CALLS_SIGNALING_EMPTY_KIND(Response, ChangeStreamsPrioritiesResponse, "change-streams-priorities")
CALLS_SIGNALING_EMPTY_KIND(Response, UpdateMediaModifiersResponse, "update-media-modifiers")
CALLS_SIGNALING_EMPTY_KIND(Response, SwitchTopologyResponse, "switch-topology")
CALLS_SIGNALING_EMPTY_KIND(Response, TransmitDataResponse, "transmit-data")
CALLS_SIGNALING_EMPTY_KIND(Response, AcceptProducerResponse, "accept-producer")
CALLS_SIGNALING_EMPTY_KIND(Response, AllocateConsumerResponse, "allocate-consumer")
CALLS_SIGNALING_EMPTY_KIND(Response, ChangeSimulcastResponse, "change-simulcast")
CALLS_SIGNALING_EMPTY_KIND(Response, RequestReallocResponse, "request-realloc")

// Errors.
CALLS_SIGNALING_EMPTY_KIND(Error, CallUnfeasible, "call-unfeasible")

struct ConversationEnded : DeserializableError<ConversationEnded> {
    static constexpr std::string_view kWireName = "conversation-ended";
    std::optional<HangupReason> reason;
};

CALLS_SIGNALING_EMPTY_KIND(Error, ConversationNotFound, "conversation-not-found")
CALLS_SIGNALING_EMPTY_KIND(Error, ConversationRecording, "conversation-recording")
CALLS_SIGNALING_EMPTY_KIND(Error, FeatureIsDisabled, "feature-is-disabled")

struct ObsoleteClient : DeserializableError<ObsoleteClient> {
    static constexpr std::string_view kWireName = "gen.obsoleteClient";
    std::optional<std::string> explanationHtml;
};

CALLS_SIGNALING_EMPTY_KIND(Error, IllegalConversationState, "illegal-conversation-state")
CALLS_SIGNALING_EMPTY_KIND(Error, IllegalParticipantState, "illegal-participant-state")
CALLS_SIGNALING_EMPTY_KIND(Error, InternalError, "internal-error")
CALLS_SIGNALING_EMPTY_KIND(Error, InvalidRequest, "invalid-request")
CALLS_SIGNALING_EMPTY_KIND(Error, InvalidToken, "invalid-token")
CALLS_SIGNALING_EMPTY_KIND(Error, NoCall, "no-call")
CALLS_SIGNALING_EMPTY_KIND(Error, ParticipantNotFound, "participant-not-found")

struct ParticipantsLimitReached : DeserializableError<ParticipantsLimitReached> {
    static constexpr std::string_view kWireName = "participants-limit-reached";
    std::optional<std::int32_t> limit;
};

CALLS_SIGNALING_EMPTY_KIND(Error, ServiceUnavailable, "service-unavailable")

} // namespace calls::signaling

BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecoverResponse, messages);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::AddParticipantResponse, participants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetParticipantsResponse, participants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetParticipantListChunkResponse, chunk);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetWaitingHallResponse, participants, hasMore, totalCount);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetHandQueueResponse, participants);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::GetRoomsResponse, rooms);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordStartResponse, recordMovieId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::RecordGetStatusResponse, recordMovieId, recordMoviePreviewUrl, recordStartTime);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ChatHistoryResponse, messages);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::UpdateDisplayLayoutResponse, errorCodeByParticipantId);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ConversationEnded, reason);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ObsoleteClient, explanationHtml);
BOOST_HANA_ADAPT_STRUCT(calls::signaling::ParticipantsLimitReached, limit);

#define CALLS_SIGNALING_RESPONSE_KINDS(X)                                                                                        \
    X(AcceptCallResponse)                                                                                                        \
    X(HangupResponse)                                                                                                            \
    X(HoldCommandResponse) X(FeedbackResponse) X(RateCallResponse) X(ChangeOptionsResponse) X(EnableFeatureForRolesResponse)     \
        X(GetGroupSettingsResponse) X(ReportPerfStatResponse) X(CustomDataResponse) X(RecoverResponse) X(AddParticipantResponse) \
            X(RemoveParticipantResponse) X(GetParticipantsResponse) X(GetParticipantListChunkResponse)                           \
                X(MuteParticipantResponse) X(PinParticipantResponse) X(GrantRolesResponse) X(PromoteParticipantResponse)         \
                    X(RequestPromotionResponse) X(AcceptPromotionResponse) X(ChangeParticipantStateResponse)                     \
                        X(GetWaitingHallResponse) X(GetHandQueueResponse) X(PutHandsDownResponse) X(GetRoomsResponse)            \
                            X(UpdateRoomsResponse) X(ActivateRoomsResponse) X(SwitchRoomResponse) X(RemoveRoomsResponse)         \
                                X(RecordStartResponse) X(RecordStopResponse) X(RecordSetRoleResponse) X(RecordGetStatusResponse) \
                                    X(AddMovieResponse) X(UpdateMovieResponse) X(RemoveMovieResponse) X(StartASRResponse)        \
                                        X(StopASRResponse) X(RequestASRResponse) X(ChatMessageResponse) X(ChatHistoryResponse)   \
                                            X(ChangeMediaSettingsResponse) X(UpdateDisplayLayoutResponse)                        \
                                                X(ChangeStreamsPrioritiesResponse) X(UpdateMediaModifiersResponse)               \
                                                    X(SwitchTopologyResponse) X(TransmitDataResponse) X(AcceptProducerResponse)  \
                                                        X(AllocateConsumerResponse) X(ChangeSimulcastResponse)                   \
                                                            X(RequestReallocResponse)

#define CALLS_SIGNALING_ERROR_KINDS(X)                                                                                           \
    X(CallUnfeasible)                                                                                                            \
    X(ConversationEnded)                                                                                                         \
    X(ConversationNotFound) X(ConversationRecording) X(FeatureIsDisabled) X(ObsoleteClient) X(IllegalConversationState)          \
        X(IllegalParticipantState) X(InternalError) X(InvalidRequest) X(InvalidToken) X(NoCall) X(ParticipantNotFound)           \
            X(ParticipantsLimitReached) X(ServiceUnavailable)

#define CALLS_SIGNALING_KINDS(X)                                                                                                 \
    CALLS_SIGNALING_NOTIFICATION_KINDS(X) CALLS_SIGNALING_RESPONSE_KINDS(X) CALLS_SIGNALING_ERROR_KINDS(X)
