#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <functional>

namespace calls {

namespace {

std::string notificationTitle(std::string_view wireName) { return fmt::format("'{}' notification", wireName); }

bool handHeldIn(const std::optional<signaling::ParticipantStateInfo>& state)
{
    if (!state)
        return false;
    const auto it = state->state.find("hand");
    return it != state->state.end() && it->second == "1";
}

} // namespace

void ConversationState::update(const signaling::PinParticipant& message)
{
    if (auto* participant = findParticipantByWireId(message.participantId, signaling::PinParticipant::kWireName))
        setPinned(participant->key(), message.unpin, true, message.roomId.value_or(0));
}

void ConversationState::setPinned(const ParticipantKeyInternal& key, bool unpin, bool external, RoomId roomId)
{
    auto event = std::make_shared<events::ParticipantPinned>();
    event->unpin = unpin;
    event->external = external;
    event->roomId = roomId;
    if (unpin) {
        // An unpin without a pin changes nothing and tells nobody.
        if (!m_pinnedParticipant)
            return;
        m_pinnedParticipant.reset();
        switch (keyFactory().kind()) {
        case KeyFactory::KeyKind::Internal:
            event->key = ParticipantKeyInternal{};
            break;
        case KeyFactory::KeyKind::External:
            event->key = ParticipantKeyExternal{};
            break;
        case KeyFactory::KeyKind::Rurud:
            event->key = ParticipantKeyRurud{};
            break;
        default:
            event->key = ParticipantKeyCommon{};
            break;
        }
        publish(std::move(event));
        return;
    }
    if (!m_participants.contains(key) || m_pinnedParticipant == key)
        return;
    m_pinnedParticipant = key;
    event->key = toCommonKey(key);
    publish(std::move(event));
}

namespace {

bool heldBy(const ConversationState& state, bool onHold)
{
    if (onHold)
        return true;
    const auto* self = state.findParticipant(state.selfKey());
    if ((self && self->isRestricted()) || state.topology() != signaling::Topology::DIRECT)
        return false;
    for (const auto& [key, participant] : state.participants()) {
        if (key != state.selfKey() && participant.participant().onHold.value_or(false))
            return true;
    }
    return false;
}

} // namespace

bool ConversationState::isHeld() const { return heldBy(*this, m_onHold); }

void ConversationState::setOnHold(bool onHold)
{
    if (m_onHold == onHold)
        return;
    m_onHold = onHold;
    auto event = std::make_shared<events::CallOnHoldStateChanged>();
    event->onHold = heldBy(*this, m_onHold);
    event->holdByMe = m_onHold;
    publish(std::move(event));
}

namespace {

template <class Change>
void withHoldStateTracking(ConversationState& state, bool& onHold, bool byTopology, Change&& change,
                           const std::function<void(std::shared_ptr<events::CallOnHoldStateChanged>)>& publish)
{
    const bool wasOnHold = onHold;
    const bool wasHeld = heldBy(state, onHold);
    change();
    const bool held = heldBy(state, onHold);
    if (wasOnHold == onHold && wasHeld == held)
        return;
    auto event = std::make_shared<events::CallOnHoldStateChanged>();
    event->onHold = held;
    event->holdByMe = onHold;
    event->onHoldChanged = held != wasHeld;
    event->byTopologyChange = byTopology;
    publish(std::move(event));
}

} // namespace

void ConversationState::update(const signaling::HoldNotification& message)
{
    auto* participant = findParticipantByWireId(message.participantId, signaling::HoldNotification::kWireName);
    if (!participant)
        return;
    withHoldStateTracking(
        *this, m_onHold, false,
        [&] {
            auto& onHold = participant->participant().onHold;
            if (onHold == message.hold)
                return;
            onHold = message.hold;
            publishParticipantUpdated(*participant);
        },
        [this](auto event) { publish(std::move(event)); });
}

void ConversationState::applyTopology(signaling::Topology topology)
{
    m_topology = topology;
    m_metrics.addEventWithExtra(metrics::FlatEvent::TOPOLOGY_CHANGED, metrics::TopologyExtraData{topology});
}

void ConversationState::update(const signaling::TopologyChanged& message)
{
    withHoldStateTracking(
        *this, m_onHold, true, [&] { applyTopology(message.topology); }, [this](auto event) { publish(std::move(event)); });
}

void ConversationState::update(const signaling::DecorativeParticipantIdChanged& message)
{
    auto* participant = findParticipantByWireId(message.participantId, signaling::DecorativeParticipantIdChanged::kWireName);
    if (!participant)
        return;
    participant->participant().decorativeUserId = message.decorativeParticipantId;
    participant->participant().decorativeExternalUserId = message.decorativeExternalParticipantId;
    publishParticipantUpdated(*participant);
}

void ConversationState::update(const signaling::RolesChanged& message)
{
    using Role = signaling::Participant::Role;
    auto* participant = findParticipantByWireId(message.participantId, signaling::RolesChanged::kWireName);
    if (!participant)
        return;
    const auto key = participant->key();
    setParticipantRoles(message.roles.value_or(std::vector<Role>{}), false, key);
    if (key == m_selfKey && message.roles &&
        (std::find(message.roles->begin(), message.roles->end(), Role::CREATOR) != message.roles->end() ||
         std::find(message.roles->begin(), message.roles->end(), Role::ADMIN) != message.roles->end()))
        requestChatRoom();
}

void ConversationState::update(const signaling::ParticipantsStateChanged& message)
{
    const auto title = notificationTitle(signaling::ParticipantsStateChanged::kWireName);
    for (const auto& entry : message.participants) {
        auto* participant = findParticipantByWireId(entry.id, signaling::ParticipantsStateChanged::kWireName);
        if (!participant) {
            spdlog::error("Received a non-existing {} party in {}", entry.id, title);
            continue;
        }
        if (participant->key() == m_selfKey) {
            if (m_localMedia.switches.handRaised.value_or(false) && !handHeldIn(entry.participantState)) {
                auto event = std::make_shared<events::HandLowered>();
                event->conversationId = m_conversationId;
                publish(std::move(event));
            }
            readHandAndAttention(entry.participantState, m_localMedia.switches);
        }
        participant->participant().participantState = entry.participantState;
        publishParticipantUpdated(*participant);
    }
}

void ConversationState::setHandRaised(bool raised)
{
    m_localMedia.switches.handRaised = raised;
    writeHandAndAttention(getSelfData().participant().participantState, m_localMedia.switches);
    publishParticipantUpdated(getSelfData());
    sendSelfParticipantState();
}

void ConversationState::setDrawingAttention(bool drawing)
{
    m_localMedia.switches.drawingAttention = drawing;
    writeHandAndAttention(getSelfData().participant().participantState, m_localMedia.switches);
    publishParticipantUpdated(getSelfData());
    sendSelfParticipantState();
}

void ConversationState::sendSelfParticipantState()
{
    const auto& self = getSelfData();
    if (self.isRestricted())
        return;
    signaling::ChangeParticipantStateCommand command;
    command.participantState = self.participant().participantState.value_or(signaling::ParticipantStateInfo{});
    m_owner.sendAsync(command, Owner::Callbacks<signaling::ChangeParticipantStateCommand>{});
}

// Features.

void ConversationState::update(const signaling::FeatureSetChanged& message)
{
    updateFeatureSet(message.features.value_or(std::vector<signaling::Feature>{}));
}

void ConversationState::update(const signaling::FeaturesPerRoleChanged& message)
{
    FeaturesPerRole table;
    if (message.featuresPerRole) {
        for (const auto& [roleText, features] : *message.featuresPerRole) {
            const auto role = signaling::enumFromText<signaling::Participant::Role>(roleText);
            for (const auto feature : features)
                table[feature].push_back(role);
        }
    }
    updateFeaturesPerRole(table, false);
}

void ConversationState::updateFeatureSet(const std::vector<signaling::Feature>& features)
{
    using Feature = signaling::Feature;
    if (features == m_features)
        return;
    m_features = features;
    auto event = std::make_shared<events::FeatureSetChanged>();
    event->conversationId = m_conversationId;
    for (const auto feature : m_features) {
        switch (feature) {
        case Feature::ADD_PARTICIPANT:
            event->addParticipant = true;
            break;
        case Feature::RECORD:
            event->record = true;
            break;
        case Feature::MOVIE_SHARE:
            event->movieShare = true;
            break;
        case Feature::ASR:
            event->asr = true;
            break;
        case Feature::UNKNOWN:
            spdlog::warn("On feature-set-changed: unknown feature");
            break;
        }
    }
    publish(std::move(event));
}

void ConversationState::updateFeaturesPerRole(const FeaturesPerRole& incoming, bool force)
{
    using Feature = signaling::Feature;
    using Role = signaling::Participant::Role;
    if (incoming.empty()) {
        if (!force && m_featuresPerRole.empty())
            return;
        m_featuresPerRole.clear();
    } else {
        FeaturesPerRole table;
        for (const auto& [feature, roles] : incoming) {
            auto& list = table[feature];
            for (const auto role : roles)
                list.push_back(role == Role::UNKNOWN ? Role::ADMIN : role);
        }
        if (!force && table == m_featuresPerRole)
            return;
        m_featuresPerRole = std::move(table);
    }
    auto event = std::make_shared<events::FeatureRolesChanged>();
    auto& flags = event->featureRoles;
    for (const auto& [feature, roles] : m_featuresPerRole) {
        const bool admin = std::find(roles.begin(), roles.end(), Role::ADMIN) != roles.end();
        const bool creator = std::find(roles.begin(), roles.end(), Role::CREATOR) != roles.end();
        switch (feature) {
        case Feature::ADD_PARTICIPANT:
            flags.addParticipantAdmin = admin;
            flags.addParticipantCreator = creator;
            break;
        case Feature::RECORD:
            flags.recordAdmin = admin;
            flags.recordCreator = creator;
            break;
        case Feature::MOVIE_SHARE:
            flags.movieShareAdmin = admin;
            flags.movieShareCreator = creator;
            break;
        case Feature::ASR:
            flags.asrAdmin = admin;
            flags.asrCreator = creator;
            break;
        case Feature::UNKNOWN:
            spdlog::warn("On features-per-role-changed permissions change: unknown feature");
            break;
        }
    }
    publish(std::move(event));
}

} // namespace calls
