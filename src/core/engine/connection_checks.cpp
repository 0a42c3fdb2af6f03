#include "core/engine/connection_checks.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls {

namespace {

using signaling::ParticipantCallState;
namespace ws = transport::errors::server;

// An absent id reads 0, an absent kind USER, an absent device 0.
bool isSelf(const signaling::Participant& participant, const ParticipantKeyInternal& self)
{
    return participant.id.value_or(0) == self.id && participant.idType.value_or(signaling::IdType::USER) == self.type &&
        participant.deviceIdx.value_or(0) == self.deviceIdx;
}

bool samePeer(const signaling::PeerId& a, const signaling::PeerId& b) { return a.id == b.id && a.type == b.type; }

ConnectionVerdict drop(ws::Ws error) { return {ConnectionVerdict::Kind::Drop, error}; }

} // namespace

ConnectionVerdict checkSelfParty(const signaling::Connection& connection, const ParticipantKeyInternal& self)
{
    const auto& participants = connection.conversation.participants;
    if (!participants) {
        spdlog::error("Empty participants list, drop the call");
        return drop(ws::Ws::IllegalConversationState);
    }
    const auto found = std::find_if(participants->begin(), participants->end(),
                                    [&](const auto& participant) { return isSelf(participant, self); });
    if (found == participants->end()) {
        spdlog::error("No self party in participants list, drop the call");
        return drop(ws::Ws::ParticipantNotFound);
    }
    if (found->state == ParticipantCallState::REJECTED || found->state == ParticipantCallState::HUNGUP) {
        spdlog::error("Inconsistent self party state, drop the call");
        return drop(ws::Ws::IllegalParticipantState);
    }
    const auto& roles = found->roles;
    const bool creator = roles && std::find(roles->begin(), roles->end(), signaling::Participant::Role::CREATOR) != roles->end();
    if (!creator && found->state == ParticipantCallState::ACCEPTED && found->peerId &&
        !samePeer(*found->peerId, connection.peerId)) {
        spdlog::warn("Peer ID mismatch for the self party, it seems like another instance picked up a call");
        return {ConnectionVerdict::Kind::AcceptedByOther, {}};
    }
    return {};
}

} // namespace calls
