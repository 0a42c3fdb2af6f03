#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

namespace calls {

void ConversationState::update(const signaling::ChatMessage& message)
{
    const ParticipantKeyInternal key(message.participantId, message.participantType, message.deviceIdx.value_or(0));
    if (message.participantId == 0) {
        spdlog::error("On incoming chat message: invalid participant ID");
        return;
    }
    const auto* text = std::get_if<std::string>(&message.message.base());
    if (!text) {
        spdlog::error("On incoming chat message: empty text");
        return;
    }
    if (const auto* sender = findExistingParticipant(key, signaling::ChatMessage::kWireName)) {
        auto event = std::make_shared<events::ChatMessage>();
        event->participantKey = keyFactory().getParticipantKey(sender->participant());
        event->message = *text;
        event->direct = message.direct;
        publish(std::move(event));
        return;
    }

    // Somebody the state does not know yet: the message waits in the request for the sender.
    signaling::GetParticipants command;
    command.participantIds = std::vector<std::string>{toString(key)};
    Owner::Callbacks<signaling::GetParticipants> callbacks;
    callbacks.onResponse = [this, key, held = *text, direct = message.direct](const signaling::GetParticipantsResponse& response) {
        onSenderResolved(key, held, direct, response);
    };
    m_owner.sendAsync(command, std::move(callbacks));
}

void ConversationState::onSenderResolved(const ParticipantKeyInternal& key, const std::string& text, bool direct,
                                         const signaling::GetParticipantsResponse& response)
{
    if (response.participants.size() != 1) {
        spdlog::error("On incoming chat message: could not get participant; expected exactly 1");
        return;
    }
    const auto& record = response.participants.front();
    if (!record.externalId || record.externalId->id.empty()) {
        spdlog::error("On incoming chat message: invalid participant external ID");
        return;
    }
    auto event = std::make_shared<events::ChatMessage>();
    event->participantKey = keyFactory().getParticipantKey(record);
    event->message = text;
    event->direct = direct;
    publish(std::move(event));
    // Kept under the message's key: that is the key the server names the sender by from now on.
    storeParticipant(key, record.externalId, ParticipantData(m_participantDataOwnerActions, record, ParticipantLocalStatus{}));
}

void ConversationState::update(const signaling::FeedbackReceived& message) const
{
    std::size_t count = 0;
    for (const auto& item : message.feedback) {
        for (const auto& entry : item.items)
            count += entry.times.size();
    }
    std::vector<events::Reaction> reactions;
    reactions.reserve(count);
    for (const auto& item : message.feedback) {
        for (const auto& entry : item.items) {
            const auto key = parseExistingParticipantKey(entry.participantId, signaling::FeedbackReceived::kWireName);
            if (!key)
                continue;
            const auto* participant = findParticipant(*key);
            if (!participant)
                continue;
            const auto common = keyFactory().getParticipantKey(participant->participant());
            for (const auto time : entry.times)
                reactions.push_back(events::Reaction{common, item.key, time});
        }
    }
    if (reactions.empty())
        return;
    auto event = std::make_shared<events::ReactionsReceived>();
    event->reactions = std::move(reactions);
    event->roomId = message.roomId;
    publish(std::move(event));
}

} // namespace calls
