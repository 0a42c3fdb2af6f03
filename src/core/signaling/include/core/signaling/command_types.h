#pragma once

// What travels with every command a sender hands to the dispatcher: three optional callbacks, two
// promises whose futures the caller keeps, the response kind that answers the command, and the
// titles by which log lines name a message.

#include "core/signaling/commands.h"
#include "core/signaling/responses.h"

#include <functional>
#include <future>
#include <string>
#include <type_traits>

namespace calls::signaling {

// The response kind that answers a command; void for a command that is never answered.
template <class Command>
struct ResponseOf;

#define CALLS_SIGNALING_ANSWERED_BY(CommandType, ResponseType)                                                                   \
    template <>                                                                                                                  \
    struct ResponseOf<CommandType> {                                                                                             \
        using type = ResponseType;                                                                                               \
    };

CALLS_SIGNALING_ANSWERED_BY(AcceptCallCommand, AcceptCallResponse)
CALLS_SIGNALING_ANSWERED_BY(AcceptPromotionCommand, AcceptPromotionResponse)
CALLS_SIGNALING_ANSWERED_BY(HoldCommand, HoldCommandResponse)
CALLS_SIGNALING_ANSWERED_BY(GrantRolesCommand, GrantRolesResponse)
CALLS_SIGNALING_ANSWERED_BY(EnableFeatureForRolesCommand, EnableFeatureForRolesResponse)
CALLS_SIGNALING_ANSWERED_BY(PromoteParticipantCommand, PromoteParticipantResponse)
CALLS_SIGNALING_ANSWERED_BY(RemoveParticipantCommand, RemoveParticipantResponse)
CALLS_SIGNALING_ANSWERED_BY(RemoveWHParticipants, RemoveParticipantResponse)
CALLS_SIGNALING_ANSWERED_BY(RecordStartCommand, RecordStartResponse)
CALLS_SIGNALING_ANSWERED_BY(RecordStopCommand, RecordStopResponse)
CALLS_SIGNALING_ANSWERED_BY(RecordSetRoleCommand, RecordSetRoleResponse)
CALLS_SIGNALING_ANSWERED_BY(FeedbackCommand, FeedbackResponse)
CALLS_SIGNALING_ANSWERED_BY(HangupCommand, HangupResponse)
CALLS_SIGNALING_ANSWERED_BY(AddParticipantCommand, AddParticipantResponse)
CALLS_SIGNALING_ANSWERED_BY(MuteParticipantCommand, MuteParticipantResponse)
CALLS_SIGNALING_ANSWERED_BY(ChangeParticipantStateCommand, ChangeParticipantStateResponse)
CALLS_SIGNALING_ANSWERED_BY(PinParticipantCommand, PinParticipantResponse)
CALLS_SIGNALING_ANSWERED_BY(ChangeOptionsCommand, ChangeOptionsResponse)
CALLS_SIGNALING_ANSWERED_BY(AddMovieCommand, AddMovieResponse)
CALLS_SIGNALING_ANSWERED_BY(RemoveMovieCommand, RemoveMovieResponse)
CALLS_SIGNALING_ANSWERED_BY(UpdateMovieCommand, UpdateMovieResponse)
CALLS_SIGNALING_ANSWERED_BY(StartASRCommand, StartASRResponse)
CALLS_SIGNALING_ANSWERED_BY(StopASRCommand, StopASRResponse)
CALLS_SIGNALING_ANSWERED_BY(RequestASRCommand, RequestASRResponse)
CALLS_SIGNALING_ANSWERED_BY(RequestASRCommand2, void)
CALLS_SIGNALING_ANSWERED_BY(PutHandsDownCommand, PutHandsDownResponse)
CALLS_SIGNALING_ANSWERED_BY(CustomDataCommand, CustomDataResponse)
CALLS_SIGNALING_ANSWERED_BY(UpdateDisplayLayoutCommand, UpdateDisplayLayoutResponse)
CALLS_SIGNALING_ANSWERED_BY(UpdateRoomsCommand, UpdateRoomsResponse)
CALLS_SIGNALING_ANSWERED_BY(ActivateRoomsCommand, ActivateRoomsResponse)
CALLS_SIGNALING_ANSWERED_BY(SwitchRoomCommand, SwitchRoomResponse)
CALLS_SIGNALING_ANSWERED_BY(RemoveRoomsCommand, RemoveRoomsResponse)
CALLS_SIGNALING_ANSWERED_BY(ChatMessageCommand, ChatMessageResponse)
CALLS_SIGNALING_ANSWERED_BY(GetWaitingHallCommand, GetWaitingHallResponse)
CALLS_SIGNALING_ANSWERED_BY(GetParticipantListChunk, GetParticipantListChunkResponse)
CALLS_SIGNALING_ANSWERED_BY(GetRoomsCommand, GetRoomsResponse)
CALLS_SIGNALING_ANSWERED_BY(ChangeMediaSettingsCommand, ChangeMediaSettingsResponse)
CALLS_SIGNALING_ANSWERED_BY(GetParticipants, GetParticipantsResponse)
CALLS_SIGNALING_ANSWERED_BY(TransmitDataCommand, TransmitDataResponse)
CALLS_SIGNALING_ANSWERED_BY(SwitchTopologyCommand, SwitchTopologyResponse)
CALLS_SIGNALING_ANSWERED_BY(AcceptProducerCommand, AcceptProducerResponse)
CALLS_SIGNALING_ANSWERED_BY(AllocateConsumerCommand, AllocateConsumerResponse)
CALLS_SIGNALING_ANSWERED_BY(RequestReallocCommand, RequestReallocResponse)
CALLS_SIGNALING_ANSWERED_BY(ChangeSimulcastCommand, ChangeSimulcastResponse)
CALLS_SIGNALING_ANSWERED_BY(UpdateMediaModifiersCommand, UpdateMediaModifiersResponse)

#undef CALLS_SIGNALING_ANSWERED_BY

template <class Command>
using ResponseOfT = typename ResponseOf<Command>::type;

// The commands written to the call's data channel instead of the signaling WebSocket.
template <class Command>
inline constexpr bool kOverDataChannel = std::is_same_v<Command, UpdateDisplayLayoutCommand> ||
    std::is_same_v<Command, ChangeSimulcastCommand> || std::is_same_v<Command, RequestASRCommand2>;

namespace detail {
template <class R>
struct ResponseCallback {
    using type = std::function<void(const R&)>;
};
template <>
struct ResponseCallback<void> {
    using type = std::function<void()>; // never called
};
} // namespace detail

// Any of the three may be empty. onSent gets whether the text was written; then onResponse or
// onError runs with the answer that carries the command's sequence number.
template <class Command, class = void>
struct CommandCallbacks {
    std::function<void(bool)> onSent;
    typename detail::ResponseCallback<ResponseOfT<Command>>::type onResponse;
    std::function<void(const Error&)> onError;
};

// What a caller sees of a command: `sent` holds whether it was written, `answered` true for its
// response and false for an error. A future whose step could not happen reports a broken promise.
struct CommandFutures {
    std::future<bool> sent;
    std::future<bool> answered;
};

struct CommandPromises {
    std::promise<bool> sent;
    std::promise<bool> answered;

    // Throws std::future_error as std::promise::get_future does.
    CommandFutures getFutures();
};

// A command held back while the local participant waits in the waiting hall.
template <class Command>
struct DelayedCommand {
    Command command;
    CommandCallbacks<Command, void> callbacks;
};

// "'hold' command (seq: 7)", "'connection' notification", "'hold' response (seq: 7)",
// "'no-call' error (seq: null)".
std::string formatCommandTitle(const CommandHeader& header);
std::string formatNotificationTitle(const Notification& notification);
std::string formatResponseTitle(const Response& response);
std::string formatErrorTitle(const Error& error);

// The title of any received message by its envelope.
std::string formatMessageTitle(const Message& message);

} // namespace calls::signaling
