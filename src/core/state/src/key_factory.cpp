#include "core/state/key_factory.h"

#include "foundation/assert.h"

namespace calls {

ParticipantKeyInternal internalKeyOf(const signaling::Participant& participant)
{
    return ParticipantKeyInternal(participant.id.value_or(0), participant.idType.value_or(signaling::IdType::USER),
                                  participant.deviceIdx.value_or(0));
}

ParticipantKeyExternal externalKeyOf(const signaling::Participant& participant)
{
    if (!participant.externalId)
        return {};
    return ParticipantKeyExternal(participant.externalId->id, participant.externalId->type, participant.deviceIdx.value_or(0));
}

ParticipantKeyCommon KeyFactory::getParticipantKey(const signaling::Participant& participant) const
{
    switch (m_keyKind) {
    case KeyKind::Internal:
        return internalKeyOf(participant);
    case KeyKind::External:
        return externalKeyOf(participant);
    case KeyKind::Rurud:
        return parseParticipantIdText(externalKeyOf(participant));
    }
    return {};
}

VideoStreamKeyCommon KeyFactory::getVideoStreamKey(ParticipantKeyCommon participantKey, VideoStreamType type,
                                                   MovieKeyCommon movieKey) const
{
    const bool movieValid = isValid(movieKey);
    switch (m_keyKind) {
    case KeyKind::Internal: {
        CALLS_ASSERT(participantKey.isInternal() && (!movieValid || movieKey.isInternal()));
        const auto* participant = std::get_if<ParticipantKeyInternal>(&participantKey.asVariant());
        const auto* movie = std::get_if<MovieKeyInternal>(&movieKey.asVariant());
        return VideoStreamKeyInternal(participant ? *participant : ParticipantKeyInternal{}, type,
                                      movieValid && movie ? *movie : MovieKeyInternal{});
    }
    case KeyKind::External: {
        CALLS_ASSERT(participantKey.isExternal() && (!movieValid || movieKey.isExternal()));
        const auto* participant = std::get_if<ParticipantKeyExternal>(&participantKey.asVariant());
        const auto* movie = std::get_if<MovieKeyExternal>(&movieKey.asVariant());
        return VideoStreamKeyExternal(participant ? *participant : ParticipantKeyExternal{}, type,
                                      movieValid && movie ? *movie : MovieKeyExternal{});
    }
    case KeyKind::Rurud: {
        CALLS_ASSERT(participantKey.isRurud() && (!movieValid || movieKey.isRurud()));
        const auto* participant = std::get_if<ParticipantKeyRurud>(&participantKey.asVariant());
        const auto* movie = std::get_if<MovieKeyRurud>(&movieKey.asVariant());
        return VideoStreamKeyRurud(participant ? *participant : ParticipantKeyRurud{}, type,
                                   movieValid && movie ? *movie : MovieKeyRurud{});
    }
    }
    return {};
}

MovieKeyCommon KeyFactory::emptyMovieKey() const
{
    switch (m_keyKind) {
    case KeyKind::External:
        return MovieKeyExternal{};
    case KeyKind::Rurud:
        return MovieKeyRurud{};
    default:
        return {};
    }
}

MovieKeyCommon KeyFactory::getMovieKey(std::int64_t movieId, const std::optional<std::string>& externalMovieId) const
{
    switch (m_keyKind) {
    case KeyKind::Internal:
        return MovieKeyInternal{movieId};
    case KeyKind::External:
        return MovieKeyExternal{externalMovieId.value_or(std::string{})};
    case KeyKind::Rurud:
        return toMovieKeyRurud(externalMovieId.value_or(std::string{}));
    }
    return {};
}

} // namespace calls
