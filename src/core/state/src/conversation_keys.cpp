#include "core/state/conversation_state.h"

#include "foundation/assert.h"

namespace calls {

ParticipantKeyCommon ConversationState::toCommonKey(const ParticipantKeyInternal& key) const
{
    const auto it = m_participants.find(key);
    if (it == m_participants.end())
        return {};
    return keyFactory().getParticipantKey(it->second.participant());
}

VideoStreamKeyCommon ConversationState::toCommonKey(const VideoStreamKeyInternal& key) const
{
    const auto participant = m_participants.find(key.participantKey);
    if (participant == m_participants.end())
        return {};
    const auto& factory = keyFactory();
    auto participantKey = factory.getParticipantKey(participant->second.participant());
    MovieKeyCommon movieKey = factory.emptyMovieKey();
    if (key.movieKey) {
        const auto movie = m_movies.find(key);
        if (movie == m_movies.end() || !movie->second.info)
            return {};
        movieKey = factory.getMovieKey(movie->second.info->movieId, movie->second.textId);
    }
    return factory.getVideoStreamKey(std::move(participantKey), key.streamType, std::move(movieKey));
}

AudioStreamKeyCommon ConversationState::toCommonKey(const AudioStreamKeyInternal& key) const
{
    const auto participant = m_participants.find(key.participantKey);
    if (participant == m_participants.end())
        return {};
    return AudioStreamKeyCommon(keyFactory().getParticipantKey(participant->second.participant()), key.streamType, 0);
}

ParticipantKeyInternal ConversationState::toInternalKey(const ParticipantKeyCommon& key) const
{
    if (const auto* internal = std::get_if<ParticipantKeyInternal>(&key.asVariant()))
        return *internal;
    if (const auto* external = std::get_if<ParticipantKeyExternal>(&key.asVariant())) {
        const auto it = m_externalKeys.find(*external);
        return it == m_externalKeys.end() ? ParticipantKeyInternal{} : it->second;
    }
    if (const auto* rurud = std::get_if<ParticipantKeyRurud>(&key.asVariant())) {
        const auto it = m_rurudKeys.find(*rurud);
        return it == m_rurudKeys.end() ? ParticipantKeyInternal{} : it->second;
    }
    CALLS_ASSERT(false);
    return {};
}

MovieKeyInternal ConversationState::toInternalKey(const MovieKeyCommon& key) const
{
    if (const auto* internal = std::get_if<MovieKeyInternal>(&key.asVariant()))
        return *internal;
    if (const auto* external = std::get_if<MovieKeyExternal>(&key.asVariant())) {
        const auto it = m_movieIdsByText.find(external->id);
        return it == m_movieIdsByText.end() ? MovieKeyInternal{} : it->second;
    }
    if (const auto* rurud = std::get_if<MovieKeyRurud>(&key.asVariant())) {
        const auto it = m_movieIdsByCompositeId.find(*rurud);
        return it == m_movieIdsByCompositeId.end() ? MovieKeyInternal{} : it->second;
    }
    CALLS_ASSERT(false);
    return {};
}

VideoStreamKeyInternal ConversationState::toInternalKey(const VideoStreamKeyCommon& key) const
{
    const auto participantKey = getParticipantKey(key);
    if (participantKey.isEmpty()) {
        CALLS_ASSERT(false);
        return {};
    }
    const auto participant = toInternalKey(participantKey);
    if (!participant)
        return {};
    const auto streamType = getStreamType(key);
    const auto movieKey = getMovieKey(key);
    if (isValid(movieKey)) {
        const auto movie = toInternalKey(movieKey);
        if (!movie)
            return {};
        return VideoStreamKeyInternal(participant, streamType, movie);
    }
    if (streamType == VideoStreamType::MOVIE || streamType == VideoStreamType::STREAM)
        return {};
    return VideoStreamKeyInternal(participant, streamType, MovieKeyInternal{});
}

AudioStreamKeyInternal ConversationState::toInternalKey(const AudioStreamKeyCommon& key) const
{
    const auto participant = toInternalKey(key.participantKey);
    if (!participant)
        return AudioStreamKeyInternal(ParticipantKeyInternal{}, AudioStreamType::MICROPHONE, 0);
    return AudioStreamKeyInternal(participant, key.streamType, 0);
}

std::set<std::string> ConversationState::getSelfMediaSources() const
{
    std::set<std::string> sources;
    const auto it = m_participants.find(m_selfKey);
    if (it == m_participants.end())
        return sources;
    const auto& media = it->second.participant().mediaSettings;
    if (media.isVideoEnabled.value_or(false))
        sources.insert("CAMERA");
    if (media.isScreenSharingEnabled.value_or(false))
        sources.insert("SCREEN");
    if (media.isAudioEnabled.value_or(false))
        sources.insert("MICROPHONE");
    return sources;
}

} // namespace calls
