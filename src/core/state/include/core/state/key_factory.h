#pragma once

// The one form in which the keys of a call leave the calls core: internal, external or Rurud. The
// session state holds the call's only factory and sets its kind once from the configuration.

#include "core/signaling/records.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <cstdint>

namespace calls {

class KeyFactory {
public:
    enum class KeyKind : std::uint8_t { Internal = 0, External = 1, Rurud = 2 };

    // A kind above 2 makes every key empty.
    explicit KeyFactory(std::uint8_t kind = 0)
        : m_keyKind(static_cast<KeyKind>(kind))
    {
    }

    KeyKind kind() const { return m_keyKind; }

    ParticipantKeyCommon getParticipantKey(const signaling::Participant& participant) const;
    // The parts must already be of the factory's kind; a part of another kind is reported and
    // replaced by the empty part of this kind.
    VideoStreamKeyCommon getVideoStreamKey(ParticipantKeyCommon participantKey, VideoStreamType type,
                                           MovieKeyCommon movieKey) const;
    // The empty movie key of the factory's kind (nothing for the internal kind).
    MovieKeyCommon emptyMovieKey() const;
    // A movie key of the factory's kind from its internal id and its external text.
    MovieKeyCommon getMovieKey(std::int64_t movieId, const std::optional<std::string>& externalMovieId) const;

private:
    KeyKind m_keyKind;
};

// The participant's internal key: id 0, kind USER and device 0 where the record says nothing.
ParticipantKeyInternal internalKeyOf(const signaling::Participant& participant);
// The external key of the record's external id, empty without one.
ParticipantKeyExternal externalKeyOf(const signaling::Participant& participant);

} // namespace calls
