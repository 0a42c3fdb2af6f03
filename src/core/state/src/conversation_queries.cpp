#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

namespace calls {

namespace {

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A waiting participant starts no transport of its own topology.
signaling::Topology topologyFor(const ParticipantData& self, signaling::Topology topology)
{
    return self.isRestricted() ? signaling::Topology::UNKNOWN : topology;
}

} // namespace

bool ConversationState::isRecordActive(RoomId roomId) const
{
    if (roomId == 0)
        return m_recordInfo.has_value();
    const auto it = m_rooms.find(roomId);
    return it != m_rooms.end() && it->second.recordInfo.has_value();
}

std::int64_t ConversationState::getRecordElapsedMs() const
{
    if (!m_recordStartTime)
        return 0;
    // The start slot holds the local clock less the server stamp: this is the server's present
    // time, less the record's start.
    const std::int64_t start = m_recordInfo ? m_recordInfo->recordStartTime : 0;
    return (steadyNowNs() - *m_recordStartTime - start * 1000000) / 1000000;
}

void ConversationState::requestRecordUpdates()
{
    if (m_recordInfo)
        publishRecordStarted(*m_recordInfo, getRecordElapsedMs(), std::nullopt);
}

bool ConversationState::isSelfRestricted() const { return getSelfData().isRestricted(); }

std::optional<ConversationState::RolesSummary> ConversationState::getParticipantRoles(const ParticipantKeyInternal& key) const
{
    const auto* participant = findParticipant(key);
    if (!participant) {
        spdlog::error("Requested invalid participant key");
        return std::nullopt;
    }
    if (!participant->participant().roles)
        return std::nullopt;
    return RolesSummary{participant->hasRole(signaling::Participant::Role::ADMIN),
                        participant->hasRole(signaling::Participant::Role::CREATOR)};
}

void ConversationState::clearCompactIds() { m_compactIds.clear(); }

std::unique_ptr<CallStatData> ConversationState::takeCallStatData() { return std::move(m_callStatData); }

void ConversationState::setCallStatData(std::unique_ptr<CallStatData> stats) { m_callStatData = std::move(stats); }

bool ConversationState::hasVideo(const ParticipantKeyInternal& key) const
{
    const auto* participant = findParticipant(key);
    return participant && participant->participant().mediaSettings.isVideoEnabled.value_or(false);
}

bool ConversationState::hasScreenSharing(const ParticipantKeyInternal& key) const
{
    const auto* participant = findParticipant(key);
    return participant && participant->participant().mediaSettings.isScreenSharingEnabled.value_or(false);
}

bool ConversationState::hasMovie(const ParticipantKeyInternal& key, std::int64_t movieId) const
{
    const auto* participant = findParticipant(key);
    if (!participant || !participant->participant().movieShareInfos)
        return false;
    const auto& movies = *participant->participant().movieShareInfos;
    return std::any_of(movies.begin(), movies.end(), [movieId](const auto& info) { return info.movieId == movieId; });
}

bool ConversationState::isTalking(const ParticipantKeyInternal& key) const
{
    const auto* participant = findParticipant(key);
    return participant && participant->status().audioActive &&
        participant->participant().mediaSettings.isAudioEnabled.value_or(false);
}

ConversationState::TransportParams ConversationState::getTransportParams() const
{
    return TransportParams{topologyFor(getSelfData(), m_topology), m_selfKey, m_conversationId};
}

ConversationState::StatisticsIdentity ConversationState::getStatisticsIdentity() const
{
    if (m_selfKey && !m_conversationId.empty())
        return StatisticsIdentity{m_conversationId, std::to_string(m_selfKey.id), topologyFor(getSelfData(), m_topology)};
    return StatisticsIdentity{m_generatedId, std::string{}, signaling::Topology::DIRECT};
}

} // namespace calls
