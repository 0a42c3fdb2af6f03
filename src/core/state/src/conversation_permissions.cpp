#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls {

namespace {

using signaling::MediaOption;
using signaling::MuteState;
using Role = signaling::Participant::Role;

struct RuleSwitches {
    bool useOneTimeUnmute = false;
    bool useRoles = false;
    bool onlyPermanentMuteBlocks = false;
    bool log = false;
    // A one-time unmute that decides the answer is used up; refusals by conversation mute state warn.
    bool consume = false;
};

template <class... Args>
void ruleLog(bool enabled, spdlog::level::level_enum level, fmt::format_string<Args...> text, Args&&... args)
{
    if (enabled)
        spdlog::log(level, text, std::forward<Args>(args)...);
}

bool contains(const std::vector<Role>& roles, Role role) { return std::find(roles.begin(), roles.end(), role) != roles.end(); }

// The one rule behind every media permission. Its steps are tried in order; the first that answers
// decides: feature per role, one-time unmute, waiting hall, role, participant and then
// conversation mute state.
bool evaluate(ParticipantData& participant, const signaling::MuteStates& conversationMuteStates,
              const ConversationState::FeaturesPerRole& featuresPerRole, MediaOption option, const RuleSwitches& rule)
{
    const auto name = toDescription(option);
    const auto& record = participant.participant();

    const auto feature = option == MediaOption::MOVIE_SHARING ? signaling::Feature::MOVIE_SHARE : signaling::Feature::UNKNOWN;
    if (const auto entry = featuresPerRole.find(feature); entry != featuresPerRole.end()) {
        const bool shared = record.roles &&
            std::any_of(record.roles->begin(), record.roles->end(), [&](Role role) { return contains(entry->second, role); });
        if (!shared) {
            ruleLog(rule.log, spdlog::level::info, "Enabling {} is disallowed due to feature per role restriction", name);
            return false;
        }
    }

    if (rule.useOneTimeUnmute) {
        auto& unmute = participant.getUnmuteOptions();
        if (unmute) {
            const auto it = std::find(unmute->begin(), unmute->end(), option);
            if (it != unmute->end()) {
                ruleLog(rule.log, spdlog::level::info, "Enabling {} is allowed due to one-time unmute permission", name);
                if (rule.consume)
                    unmute->erase(it);
                return true;
            }
        }
    }

    if (record.restricted.value_or(false))
        return true;

    if (rule.useRoles && record.roles && (contains(*record.roles, Role::CREATOR) || contains(*record.roles, Role::ADMIN))) {
        ruleLog(rule.log, spdlog::level::info, "Enabling {} is allowed due to participant role", name);
        return true;
    }

    if (const auto& own = participant.getMuteStates()) {
        if (const auto& state = getMuteState(*own, option)) {
            if (!rule.onlyPermanentMuteBlocks || *state == MuteState::MUTE_PERMANENT) {
                ruleLog(rule.log, spdlog::level::info, "Enabling {} is NOT allowed due to participant mute state", name);
                return false;
            }
            ruleLog(rule.log, spdlog::level::info, "Enabling {} is allowed due to participant mute state", name);
            return true;
        }
    }

    const auto& state = getMuteState(conversationMuteStates, option);
    if (state && (!rule.onlyPermanentMuteBlocks || *state == MuteState::MUTE_PERMANENT)) {
        ruleLog(rule.log, rule.consume ? spdlog::level::warn : spdlog::level::info,
                "Enabling {} is NOT allowed due to conversation mute state", name);
        return false;
    }
    ruleLog(rule.log, spdlog::level::info, "Enabling {} is allowed due to conversation mute state", name);
    return true;
}

} // namespace

const signaling::MuteStates& ConversationState::conversationMuteStatesOf(const ParticipantData& participant) const
{
    const auto& room = participant.roomAssignment();
    if (room.inRoom && room.id != 0) {
        if (const auto it = m_rooms.find(room.id); it != m_rooms.end())
            return it->second.muteStates;
    }
    return m_muteStates;
}

bool ConversationState::isMediaAllowed(const ParticipantData& participant, MediaOption option) const
{
    // The keeping form of the rule changes nothing: without consume the participant is only read.
    return evaluate(const_cast<ParticipantData&>(participant), conversationMuteStatesOf(participant), m_featuresPerRole, option,
                    RuleSwitches{true, true, true, false, false});
}

bool ConversationState::evaluateSelf(MediaOption option, bool useOneTimeUnmute, bool useRoles, bool onlyPermanentMuteBlocks,
                                     bool consume)
{
    auto& self = getSelfData();
    return evaluate(self, conversationMuteStatesOf(self), m_featuresPerRole, option,
                    RuleSwitches{useOneTimeUnmute, useRoles, onlyPermanentMuteBlocks, true, consume});
}

bool ConversationState::isSelfMediaAllowed(MediaOption option) { return evaluateSelf(option, true, true, true, true); }

void ConversationState::updateConversationMuteStates(const signaling::MuteStates& muteStates, bool force)
{
    if (!force && muteStates == m_muteStates)
        return;
    m_muteStates = muteStates;
    auto event = std::make_shared<events::ConversationMuteStatesUpdated>();
    event->mutes = toEventMuteStates(m_muteStates);
    publish(std::move(event));
}

signaling::MuteStates& ConversationState::getRoomMuteStates(RoomId roomId)
{
    if (roomId != 0) {
        if (const auto it = m_rooms.find(roomId); it != m_rooms.end())
            return it->second.muteStates;
    }
    return m_muteStates;
}

const signaling::MuteStates& ConversationState::getRoomMuteStates(RoomId roomId) const
{
    return const_cast<ConversationState&>(*this).getRoomMuteStates(roomId);
}

RoomId ConversationState::getParticipantRoomId(const ParticipantKeyInternal& key) const
{
    auto it = m_participants.find(key);
    if (it == m_participants.end())
        it = m_participants.find(m_selfKey);
    if (it == m_participants.end())
        return 0;
    const auto& room = it->second.roomAssignment();
    return room.inRoom ? room.id : 0;
}

std::shared_ptr<events::MediaDisabled> ConversationState::makeSelfMediaDisabled(const std::array<bool, 5>& disabled)
{
    auto event = std::make_shared<events::MediaDisabled>();
    event->adminKey = ParticipantKeyCommon{};
    event->muteAll = true;
    const auto& self = getSelfData();
    if (self.roomAssignment().inRoom)
        event->roomId = getParticipantRoomId(m_selfKey);
    signaling::MuteStates states;
    const auto& own = self.getMuteStates();
    const auto& conversation = conversationMuteStatesOf(self);
    for (std::size_t i = 0; i < kMediaOptions.size(); ++i) {
        if (!disabled[i])
            continue;
        const auto option = kMediaOptions[i];
        if (own && getMuteState(*own, option)) {
            getMuteState(states, option) = getMuteState(*own, option);
            event->muteAll = false;
        } else {
            getMuteState(states, option) = getMuteState(conversation, option);
        }
    }
    event->muteStates = toEventMuteStates(states);
    return event;
}

void ConversationState::publishMediaAllowed(const MediaSelection& selection, const ParticipantKeyCommon& initiator,
                                            bool requested, bool muteAll, std::optional<RoomId> roomId)
{
    auto event = std::make_shared<events::MediaAllowed>();
    event->media = selection;
    event->adminKey = initiator;
    event->requested = requested;
    event->muteAll = muteAll;
    event->roomId = roomId;
    publish(std::move(event));
}

void ConversationState::publishMediaDisabled(const signaling::MuteStates& states, const ParticipantKeyCommon& initiator,
                                             bool muteAll, std::optional<RoomId> roomId)
{
    auto event = std::make_shared<events::MediaDisabled>();
    event->muteStates = toEventMuteStates(states);
    event->adminKey = initiator;
    event->muteAll = muteAll;
    event->roomId = roomId;
    publish(std::move(event));
}

namespace {

bool anySelected(const MediaSelection& selection)
{
    return selection.AUDIO || selection.VIDEO || selection.SCREEN_SHARING || selection.MOVIE_SHARING || selection.AUDIO_SHARING;
}

} // namespace

void ConversationState::adjustSelfAfterMute(bool unmute, const std::vector<MediaOption>& options,
                                            const signaling::MuteStates& states, const ParticipantKeyCommon& initiator,
                                            bool muteAll, std::optional<RoomId> roomId)
{
    adjustMediaSettings(unmute, options);
    writeLocalMediaToSelf(false);
    sendMediaSettings(true);
    applyLocalMediaToTransport();
    if (!unmute && !getSelfData().isRestricted())
        publishMediaDisabled(selectMuteStates(states, options), initiator, muteAll, roomId);
}

void ConversationState::update(const signaling::MuteParticipant& message)
{
    static constexpr std::string_view kTitle = "mute-participant";
    const bool unmute = message.unmute.value_or(false);
    const bool muteAll = message.muteAll.value_or(false);
    const bool stateUpdated = message.stateUpdated.value_or(false);
    const RoomId room = message.roomId.value_or(0);
    const auto options = message.mediaOptions.value_or(std::vector<MediaOption>{});
    const RoomId selfRoom = getParticipantRoomId(m_selfKey);

    ParticipantKeyCommon initiator;
    std::optional<ParticipantKeyInternal> adminKey;
    if (message.adminId) {
        if (auto* admin = findParticipantByWireId(*message.adminId, kTitle)) {
            initiator = keyFactory().getParticipantKey(admin->participant());
            adminKey = admin->key();
        }
    }

    // The mute states and unmute options of a participant for the message's room.
    const auto settingsOf = [&](ParticipantData& participant)
        -> std::pair<std::optional<signaling::MuteStates>*, std::optional<std::vector<MediaOption>>*> {
        if (room != 0) {
            auto& settings = participant.roomSettings()[room];
            return {&settings.muteStates, &settings.unmuteOptions};
        }
        return {&participant.participant().muteStates, &participant.participant().unmuteOptions};
    };

    if (muteAll) {
        if (stateUpdated) {
            auto& states = getRoomMuteStates(room);
            states = message.muteStates.value_or(signaling::MuteStates{});
            auto event = std::make_shared<events::ConversationMuteStatesUpdated>();
            event->mutes = toEventMuteStates(states);
            event->roomId = message.roomId;
            publish(std::move(event));
        }
        auto batch = std::make_shared<events::ParticipantUpdateBatch>();
        batch->reserve(m_participants.size());
        for (auto& [key, participant] : m_participants) {
            const bool self = key == m_selfKey;
            if (self && adminKey == m_selfKey)
                continue;
            auto [mutes, unmuteOptions] = settingsOf(participant);
            mutes->reset();
            unmuteOptions->reset();
            if (!self)
                batch->add(participant.makeParticipantUpdatedValue());
        }
        if (adminKey != m_selfKey && room == selfRoom && m_participants.contains(m_selfKey))
            adjustSelfAfterMute(unmute, options, getRoomMuteStates(room), initiator, muteAll, message.roomId);
        publish(std::move(batch));
    } else {
        ParticipantData* target = nullptr;
        if (message.participantId)
            target = findParticipantByWireId(*message.participantId, kTitle);
        else if (const auto it = m_participants.find(m_selfKey); it != m_participants.end())
            target = &it->second;
        if (!target)
            return;
        const bool targetIsSelf = target->key() == m_selfKey;
        bool published = false;
        if (stateUpdated) {
            auto [mutes, unmuteOptions] = settingsOf(*target);
            *mutes = message.muteStates;
            *unmuteOptions = message.unmuteOptions;
            if (targetIsSelf && !options.empty()) {
                published = true;
                if (room == selfRoom)
                    adjustSelfAfterMute(unmute, options, mutes->value_or(signaling::MuteStates{}), initiator, muteAll,
                                        message.roomId);
            }
        }
        if (!published)
            publishParticipantUpdated(*target);
        if (!targetIsSelf)
            return;
    }

    const auto selfIt = m_participants.find(m_selfKey);
    if (selfIt == m_participants.end())
        return;
    auto& self = selfIt->second;
    if (!unmute || self.isRestricted() || room != selfRoom)
        return;
    if (message.requestedMedia) {
        auto selection = toMediaSelection(*message.requestedMedia);
        if (muteAll) {
            auto [mutes, unmuteOptions] = settingsOf(self);
            const auto states = mutes->value_or(signaling::MuteStates{});
            for (const auto option : *message.requestedMedia) {
                if (getMuteState(states, option) == MuteState::MUTE_PERMANENT)
                    getMediaFlag(selection, option) = false;
            }
        }
        if (anySelected(selection))
            publishMediaAllowed(selection, initiator, true, muteAll, message.roomId);
    } else if (message.mediaOptions) {
        const auto selection = toMediaSelection(*message.mediaOptions);
        if (anySelected(selection))
            publishMediaAllowed(selection, initiator, false, muteAll, message.roomId);
    }
}

} // namespace calls
