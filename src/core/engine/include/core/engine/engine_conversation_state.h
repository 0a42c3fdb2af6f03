#pragma once

// The conversation state with the two steps of accepting an incoming call that the session engine
// takes: the media settings it announces and the own participant marked accepted. The engine's SDK
// state owns it and guards it with its lock.

#include "core/state/conversation_state.h"


namespace calls {

class EngineConversationState final : public ConversationState {
public:
    EngineConversationState(Owner& owner, EventDispatcher& dispatcher, metrics::Manager& metrics)
        : ConversationState(owner, dispatcher, metrics)
    {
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

    using ConversationState::update;
};

} // namespace calls
