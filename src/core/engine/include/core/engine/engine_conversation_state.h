#pragma once

// The conversation state as the session engine asks it: the few questions and steps of a call's
// progress (where the transport starts, hold, the waiting hall, acceptance, re-delivery) over the
// conversation state's own records. The engine's SDK state owns it and guards it with its lock.

#include "core/state/conversation_state.h"

#include <chrono>

namespace calls {

class EngineConversationState final : public ConversationState {
public:
    struct TransportStartData {
        signaling::Topology topology = signaling::Topology::UNKNOWN;
        ParticipantKeyInternal selfKey;
        std::string conversationId;
    };

    EngineConversationState(Owner& owner, EventDispatcher& dispatcher, metrics::Manager& metrics)
        : ConversationState(owner, dispatcher, metrics)
        , m_events(dispatcher)
    {
    }

    // A self participant waiting in the hall has no topology yet.
    TransportStartData getTransportStartData() const
    {
        return {isSelfInWaitingHall() ? signaling::Topology::UNKNOWN : topology(), selfKey(), conversationId()};
    }

    bool isSelfInWaitingHall() const
    {
        const auto* self = findParticipant(selfKey());
        return self && self->isRestricted();
    }

    // A "connection" was applied since the signaling link last came up.
    bool isConnectionConfirmed() const { return isConnected(); }

    // Held by the user, or, in a direct call, by another participant; never while waiting in the hall.
    bool isCallOnHold() const
    {
        if (m_heldByUser)
            return true;
        if (isSelfInWaitingHall() || topology() != signaling::Topology::DIRECT)
            return false;
        for (const auto& [key, participant] : participants()) {
            if (key != selfKey() && participant.participant().onHold.value_or(false))
                return true;
        }
        return false;
    }

    bool isOnHoldByUser() const { return m_heldByUser; }
    void setOnHoldByUser(bool held)
    {
        m_heldByUser = held;
        setOnHold(held);
    }

    // The own media settings with what the transport applies now.
    signaling::MediaSettings makeAcceptMediaSettings() const
    {
        const auto* self = findParticipant(selfKey());
        signaling::MediaSettings settings = self ? self->participant().mediaSettings : signaling::MediaSettings{};
        settings.isAudioEnabled = appliedMedia().microphone;
        settings.isVideoEnabled = appliedMedia().camera;
        settings.isScreenSharingEnabled = appliedMedia().screencast;
        settings.isFastScreenSharingEnabled = appliedMedia().fastScreencast;
        return settings;
    }

    void markSelfAccepted()
    {
        auto* self = findExistingParticipant(selfKey(), "accept-call");
        if (!self)
            return;
        self->participant().state = signaling::ParticipantCallState::ACCEPTED;
        publishParticipantUpdated(*self);
    }

    // A running recording of the main conversation is told to the application again.
    void requestRecordUpdates()
    {
        const auto& record = recordInfo();
        if (!record)
            return;
        events::RecordStarted event;
        event.externalOwnerId = record->recordExternalOwnerId;
        event.externalMovieId = record->recordExternalMovieId;
        event.elapsedMs = recordElapsedMs(*record);
        event.isRecord = record->recordType == signaling::RecordType::STREAM ? 0 : 1;
        event.roomId = 0;
        event.recordName = record->recordName;
        m_events.publish(std::make_shared<events::RecordStarted>(std::move(event)));
    }

    using ConversationState::update;

private:
    static std::int64_t recordElapsedMs(const signaling::ConversationRecordInfo& record)
    {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
        return std::max<std::int64_t>(0, now.count() - record.recordStartTime);
    }

    EventDispatcher& m_events;
    bool m_heldByUser = false;
};

} // namespace calls
