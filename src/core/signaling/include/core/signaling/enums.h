#pragma once

// The enumerations of the signaling protocol. Each travels as its enumerator's name; 0 is UNKNOWN,
// the value of any text a table does not hold, and is written "UNKNOWN" like every value past the
// last name.

#include "core/types/json/json_fwd.h"
#include "core/types/participant_key.h"

#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

#include <array>
#include <cstdint>
#include <string_view>

#define CALLS_SIGNALING_ENUM_NAME(r, data, name) BOOST_PP_STRINGIZE(name),

// The wire texts of an enumeration declared as {UNKNOWN, <names in order>}.
#define CALLS_SIGNALING_ENUM_TEXTS(Type, ...)                                                                                    \
    template <>                                                                                                                  \
    struct calls::meta::EnumTexts<Type> {                                                                                        \
        static constexpr std::array names{                                                                                       \
            "UNKNOWN", BOOST_PP_SEQ_FOR_EACH(CALLS_SIGNALING_ENUM_NAME, _, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))};              \
    };

// A one-byte enumeration of namespace calls::signaling with its wire texts.
#define CALLS_SIGNALING_ENUM(Type, ...)                                                                                          \
    namespace calls::signaling {                                                                                                 \
    enum class Type : std::uint8_t { UNKNOWN = 0, __VA_ARGS__ };                                                                 \
    }                                                                                                                            \
    CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::Type, __VA_ARGS__)

CALLS_SIGNALING_ENUM(ParticipantCallState, CALLED, ACCEPTED, REJECTED, HUNGUP)
CALLS_SIGNALING_ENUM(ParticipantPermission, MUTE_PARTICIPANTS, REMOVE_JOIN_LINK)
CALLS_SIGNALING_ENUM(ParticipantListType, GRID, SIDE, ADMIN)
CALLS_SIGNALING_ENUM(MediaOption, AUDIO, VIDEO, SCREEN_SHARING, MOVIE_SHARING, AUDIO_SHARING)
CALLS_SIGNALING_ENUM(MuteState, MUTE, MUTE_PERMANENT)
CALLS_SIGNALING_ENUM(MuteArgument, UNMUTE, MUTE, MUTE_PERMANENT)
CALLS_SIGNALING_ENUM(Topology, DIRECT, SERVER)
CALLS_SIGNALING_ENUM(Feature, ADD_PARTICIPANT, RECORD, MOVIE_SHARE, ASR)
CALLS_SIGNALING_ENUM(ConversationOption, REQUIRE_AUTH_TO_JOIN, WAITING_HALL, FEEDBACK, RECURRING, ASR, WAIT_FOR_ADMIN,
                     ADMIN_IS_HERE)
CALLS_SIGNALING_ENUM(RecordType, STREAM, RECORD)
CALLS_SIGNALING_ENUM(RecordPrivacy, PUBLIC, FRIENDS, DIRECT_LINK, GROUP_ADMIN)
CALLS_SIGNALING_ENUM(ConferenceRecordRole, KING, PAWN)
CALLS_SIGNALING_ENUM(MovieShareSource, STREAM, MOVIE)
CALLS_SIGNALING_ENUM(ReallocTarget, PRODUCER, CONSUMER)
CALLS_SIGNALING_ENUM(RoomsEventType, UPDATE, REMOVE, ACTIVATE, TIMEOUT)
CALLS_SIGNALING_ENUM(ChatRoomEventType, ATTENDEE, HAND_UP)
CALLS_SIGNALING_ENUM(MediaSettingsChangeReason, SYSTEM, USER)
CALLS_SIGNALING_ENUM(HangupReason, CANCELED, REJECTED, HUNGUP, MISSED, TIMEOUT, BUSY, FAILED, REMOVED, CALL_TIMEOUT,
                     SOCKET_CLOSED, INITIALLY_CLOSED, KILLED, BANNED, ANOTHER_DEVICE, KILLED_WITHOUT_DELETE, OBSOLETE_CLIENT)

// The participant id kinds are declared with the participant keys of the core types.
CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::IdType, GROUP, USER)
CALLS_SIGNALING_ENUM_TEXTS(calls::signaling::ExternalType, RURUD, ANONYM, ORVANE, KESSA, SHOWCASE)

namespace calls::signaling {

// Text to value: exact and case-sensitive; any other text, "UNKNOWN" included, gives 0.
template <class E>
E enumFromText(std::string_view text);

// Value to text: "UNKNOWN" for 0 and for every value without a name.
template <class E>
std::string_view enumToText(E value);

HangupReason toHangupReason(std::string_view text);

} // namespace calls::signaling
