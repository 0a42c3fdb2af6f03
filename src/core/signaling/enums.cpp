#include "core/signaling/enums.h"

#include "core/signaling/message.h"
#include "core/signaling/records.h"

#include "core/types/json/json.h"

namespace calls::signaling {

template <class E>
E enumFromText(std::string_view text)
{
    return meta::enumFromText<E>(text);
}

template <class E>
std::string_view enumToText(E value)
{
    return meta::enumToText(value);
}

#define CALLS_SIGNALING_ENUM_INSTANTIATE(E)                                                                                      \
    template E enumFromText<E>(std::string_view);                                                                                \
    template std::string_view enumToText<E>(E);

CALLS_SIGNALING_ENUM_INSTANTIATE(IdType)
CALLS_SIGNALING_ENUM_INSTANTIATE(ExternalType)
CALLS_SIGNALING_ENUM_INSTANTIATE(PeerId::Type)
CALLS_SIGNALING_ENUM_INSTANTIATE(ParticipantCallState)
CALLS_SIGNALING_ENUM_INSTANTIATE(Participant::Role)
CALLS_SIGNALING_ENUM_INSTANTIATE(ParticipantPermission)
CALLS_SIGNALING_ENUM_INSTANTIATE(ParticipantListType)
CALLS_SIGNALING_ENUM_INSTANTIATE(MediaOption)
CALLS_SIGNALING_ENUM_INSTANTIATE(MuteState)
CALLS_SIGNALING_ENUM_INSTANTIATE(MuteArgument)
CALLS_SIGNALING_ENUM_INSTANTIATE(Conversation::State)
CALLS_SIGNALING_ENUM_INSTANTIATE(Topology)
CALLS_SIGNALING_ENUM_INSTANTIATE(Feature)
CALLS_SIGNALING_ENUM_INSTANTIATE(ConversationOption)
CALLS_SIGNALING_ENUM_INSTANTIATE(RecordType)
CALLS_SIGNALING_ENUM_INSTANTIATE(RecordPrivacy)
CALLS_SIGNALING_ENUM_INSTANTIATE(ConferenceRecordRole)
CALLS_SIGNALING_ENUM_INSTANTIATE(MovieShareSource)
CALLS_SIGNALING_ENUM_INSTANTIATE(ReallocTarget)
CALLS_SIGNALING_ENUM_INSTANTIATE(RoomsEventType)
CALLS_SIGNALING_ENUM_INSTANTIATE(ChatRoomEventType)
CALLS_SIGNALING_ENUM_INSTANTIATE(MediaSettingsChangeReason)
CALLS_SIGNALING_ENUM_INSTANTIATE(HangupReason)

HangupReason toHangupReason(std::string_view text) { return enumFromText<HangupReason>(text); }

Message::Type toMessageType(std::string_view text) { return meta::enumFromText<Message::Type>(text); }

std::string_view toString(Message::Type type)
{
    // The sort's own name in lower case: "notification", "response", "error".
    return type == Message::Type::UNKNOWN ? "unknown" : meta::enumToText(type);
}

SessionRoom SessionRoom::forCreation(std::optional<std::string> name, std::optional<std::int32_t> countdownSec,
                                     std::optional<std::int32_t> participantCount)
{
    SessionRoom room;
    room.name = std::move(name);
    room.countdownSec = countdownSec;
    room.participantCount = participantCount;
    room.active = false;
    return room;
}

SessionRoom SessionRoom::forRenaming(std::int64_t id, std::string name)
{
    SessionRoom room;
    room.id = id;
    room.name = std::move(name);
    room.active = false;
    return room;
}

} // namespace calls::signaling
