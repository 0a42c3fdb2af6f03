#pragma once

// Decides, per remote participant, whether its media flows or has stalled, from the server's session
// states (meaningful in the SERVER topology only) and the complete stalled lists. A participant that
// recovers from a reconnect is reported connected only when the owner's one-second timer confirms it.
// No lock of its own: every entry runs under the conversation state's exclusive lock.

#include "core/signaling/enums.h"
#include "core/types/participant_key.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace calls {

class StalledParticipantsMonitor {
public:
    enum class SessionStatus : std::uint8_t {
        NO_SESSION = 0,
        NO_SESSION_STALLED = 1,
        SESSION_INIT = 2,
        SESSION_RECONNECTING = 3,
        CONNECTED = 4,
        FADING_OR_CONNECTED = 5,
    };

    class OwnerActions {
    public:
        virtual ~OwnerActions() = default;
        virtual void onParticipantConnectionChanged(const ParticipantKeyInternal& key, bool connected) = 0;
        virtual signaling::Topology getEffectiveTopology() const = 0;
        // The owner publishes the unstall; its timer calls onReconnectTimerFired a second later.
        virtual void onParticipantUnstalled(const ParticipantKeyInternal& key) = 0;
    };

    explicit StalledParticipantsMonitor(OwnerActions& owner)
        : m_ownerActions(owner)
    {
    }

    void updateSessionStatus(const ParticipantKeyInternal& key, bool connected);
    void updateStalledParticipants(const std::vector<ParticipantKeyInternal>& stalled);
    void onReconnectTimerFired(const ParticipantKeyInternal& key);
    void eraseParticipant(const ParticipantKeyInternal& key);

    // Absent for a participant never seen.
    const SessionStatus* status(const ParticipantKeyInternal& key) const;

private:
    void turnStalled(const ParticipantKeyInternal& key);
    void turnUnStalled(const ParticipantKeyInternal& key);
    SessionStatus& statusOf(const ParticipantKeyInternal& key, SessionStatus initial);

    OwnerActions& m_ownerActions;
    std::unordered_set<ParticipantKeyInternal> m_sessionStateParticipants;
    std::unordered_map<ParticipantKeyInternal, SessionStatus> m_statuses;
    std::unordered_set<ParticipantKeyInternal> m_stalledParticipants;
};

std::string_view toString(StalledParticipantsMonitor::SessionStatus status);

} // namespace calls
