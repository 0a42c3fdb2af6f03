#pragma once

#include <QMetaType>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/events/event_values.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"
#include "core/types/participant_roles.h"

// The participant events of a call as the SDK models receive them from the core adaptor. The
// calls core has richer records of its own; the adaptor reduces them to these.
namespace qcalls {

// Which kind of shared media a movie key names; the numbers are the signaling protocol's.
enum class MovieShareSource : std::uint8_t { UNKNOWN = 0, STREAM = 1, MOVIE = 2 };

struct MovieShare {
    MovieShareSource source = MovieShareSource::UNKNOWN;
    calls::MovieKeyCommon key;

    friend bool operator==(const MovieShare&, const MovieShare&) = default;
};

// The media an admin allows, one flag each in the order audio, video, screen, movie, audio sharing.
enum class MediaOption : std::uint8_t { AUDIO = 0, VIDEO = 1, SCREEN_SHARING = 2, MOVIE_SHARING = 3, AUDIO_SHARING = 4 };

} // namespace qcalls

namespace calls {

// One participant's state. A default state has no roles, no room and every flag clear.
struct ParticipantState {
    // 0 not in the call, 2 in the call.
    std::uint8_t stateKind = 0;
    // 1: called and not answered yet.
    std::uint8_t callStatus = 0;
    std::optional<ParticipantRoles> roles;
    std::array<bool, 5> adminAuthorizedMedia{};
    std::optional<RoomId> roomId;
    // Waits in the waiting hall.
    bool restricted = false;
    bool handUp = false;
    bool talking = false;
    bool microphoneOn = false;
    bool cameraOn = false;
    bool screenSharingOn = false;
    std::vector<qcalls::MovieShare> movieKeys;

    bool isAuthorized(qcalls::MediaOption option) const { return adminAuthorizedMedia[static_cast<std::size_t>(option)]; }

    friend bool operator==(const ParticipantState&, const ParticipantState&) = default;
};

} // namespace calls

namespace qcalls {

struct ParticipantUpdated {
    calls::ParticipantKeyCommon key;
    calls::ParticipantState state;
    // The participant's key in the account's identity space, empty when the core has none.
    calls::ParticipantKeyCommon externalKey;
};

struct ParticipantLeft {
    calls::ParticipantKeyCommon key;
    bool flag = false;
};

struct ChatRoomUpdated {
    std::int32_t totalWaitingCount = 0;
};

// In delivery order.
using ParticipantUpdateBatch = std::vector<ParticipantUpdated>;

} // namespace qcalls

// The key's alternatives have no ordering; the meta-type system must not look for one.
namespace QTypeTraits {
template <>
struct has_operator_less_than<calls::ParticipantKeyCommon> : std::false_type {
};
template <>
struct has_operator_less_than<std::vector<calls::ParticipantKeyCommon>> : std::false_type {
};
} // namespace QTypeTraits

Q_DECLARE_METATYPE(calls::ParticipantKeyCommon)
Q_DECLARE_METATYPE(calls::ParticipantState)
Q_DECLARE_METATYPE(qcalls::ParticipantUpdated)
Q_DECLARE_METATYPE(qcalls::ParticipantLeft)
Q_DECLARE_METATYPE(qcalls::ChatRoomUpdated)
Q_DECLARE_METATYPE(qcalls::ParticipantUpdateBatch)
