#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace calls {

namespace {

template <class Message>
std::string notificationTitle()
{
    return fmt::format("'{}' notification", Message::kWireName);
}

const signaling::Conversation* conversationOf(const signaling::Connection& message) { return &message.conversation; }
const signaling::Conversation* conversationOf(const signaling::PromoteParticipant& message)
{
    return message.conversation ? &*message.conversation : nullptr;
}

// The conversation record lists features per role; the table keeps roles per feature.
ConversationState::FeaturesPerRole featuresPerRoleOf(const signaling::Conversation& conversation)
{
    ConversationState::FeaturesPerRole table;
    if (conversation.featuresPerRole) {
        for (const auto& [role, features] : *conversation.featuresPerRole) {
            for (const auto feature : features)
                table[feature].push_back(role);
        }
    }
    return table;
}

} // namespace

template <class Message>
void ConversationState::updateConversation(const Message& message, KeySet* changedKeys)
{
    constexpr bool isConnection = std::is_same_v<Message, signaling::Connection>;
    const auto title = notificationTitle<Message>();
    const auto* conversation = conversationOf(message);
    if (!conversation) {
        spdlog::critical("Received {} without 'conversation' field", title);
        return;
    }
    const auto& record = *conversation;
    const bool force = isConnection ? !m_connected : true;
    const bool onlyPermanentMuteBlocks = isConnection ? m_connected : false;

    setOptions(record.options.value_or(std::vector<signaling::ConversationOption>{}), force);
    updateConversationMuteStates(record.muteStates.value_or(signaling::MuteStates{}), force);
    updateFeatureSet(record.features.value_or(std::vector<signaling::Feature>{}));
    updateFeaturesPerRole(featuresPerRoleOf(record), force);
    applyTopology(record.topology);

    // Every record of the load with its room: the conversation's own first, then the rooms'.
    struct Listed {
        const signaling::Participant* participant;
        std::optional<RoomId> room;
    };
    std::vector<Listed> listed;
    if (record.participants) {
        listed.reserve(record.participants->size());
        for (const auto& participant : *record.participants)
            listed.push_back({&participant, std::nullopt});
    }
    if constexpr (isConnection) {
        if (message.rooms) {
            for (const auto& room : message.rooms->rooms) {
                if (!room.participants || !room.participants->participants)
                    continue;
                for (const auto& participant : *room.participants->participants)
                    listed.push_back({&participant, room.id});
            }
        }
    }

    KeySet presentKeys;
    presentKeys.reserve(listed.size());
    std::unordered_set<VideoStreamKeyInternal> presentMovies;
    KeySet ownKeys;
    KeySet& changed = changedKeys ? *changedKeys : ownKeys;
    changed.reserve(changed.size() + listed.size());
    m_offlineRoomAssignments.clear();

    SelfParticipantUpdateResult self;
    for (const auto& [participant, room] : listed) {
        const auto key = getKey(*participant);
        presentKeys.insert(key);
        if (participant->movieShareInfos) {
            for (const auto& info : *participant->movieShareInfos) {
                if (const auto movie = movieKeyOf(info))
                    presentMovies.insert(*movie);
            }
        }
        if (key == m_selfKey) {
            self = updateSelfParticipant(*participant, onlyPermanentMuteBlocks);
            continue;
        }
        if (const auto it = m_participants.find(key);
            it != m_participants.end() && it->second.roomAssignment().inRoom && room.value_or(0) == 0) {
            it->second.roomAssignment().inRoom = false;
            const bool privileged =
                participant->roles && std::any_of(participant->roles->begin(), participant->roles->end(), [](auto role) {
                    return role == signaling::Participant::Role::CREATOR || role == signaling::Participant::Role::ADMIN;
                });
            if (privileged)
                it->second.roomAssignment().id = 0;
        }
        addParticipant(*participant, &changed);
    }
    for (const auto& [participant, room] : listed) {
        if (!participant->movieShareInfos)
            continue;
        for (const auto& info : *participant->movieShareInfos)
            applyMovieShareInfo(info, room, true);
    }
    for (auto it = m_participants.begin(); it != m_participants.end();) {
        if (it->first == m_selfKey || it->second.isRestricted() || presentKeys.contains(it->first))
            ++it;
        else
            it = eraseParticipant(it, signaling::HangupReason::HUNGUP);
    }
    if (!self.event)
        spdlog::error("Received {} without self Participant object", title);
    else
        applySelfParticipantUpdateResult(std::move(self));
    if (!changedKeys)
        publishParticipantUpdates(changed);
    for (auto it = m_movies.begin(); it != m_movies.end();)
        it = presentMovies.contains(it->first) ? std::next(it) : eraseMovie(it);
    if (record.pinnedParticipantId) {
        if (auto* pinned = findParticipantByWireId(*record.pinnedParticipantId, Message::kWireName))
            setPinned(pinned->key(), false, false, 0);
    }
    applyRecordState(0, record.recordInfo, message.stamp, m_recordInfo, m_recordStartTime);
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count() /
        1000000;
    m_clockDifferenceMs = message.stamp ? *message.stamp / 1000000 - nowMs : 0;
    spdlog::info("Time difference between backend clock and local clock = {} ms", m_clockDifferenceMs);
    applyAsrInfo(0, record.asrInfo, m_asrInfo, title);
}

template void ConversationState::updateConversation<signaling::Connection>(const signaling::Connection&, KeySet*);
template void ConversationState::updateConversation<signaling::PromoteParticipant>(const signaling::PromoteParticipant&, KeySet*);

std::optional<ParticipantKeyInternal> ConversationState::connectedRemoteKey() const
{
    for (const auto& [key, participant] : m_participants) {
        if (key != m_selfKey)
            return key;
    }
    return std::nullopt;
}

void ConversationState::update(const signaling::Connection& message)
{
    using CallState = signaling::ParticipantCallState;
    const auto title = notificationTitle<signaling::Connection>();

    // An outgoing two-party call that the callee accepted while the link was down.
    bool check = !m_connected || m_participants.size() <= 1;
    if (!check && m_participants.size() == 2) {
        const auto* self = findParticipant(m_selfKey);
        const auto other = connectedRemoteKey();
        check = self && other && self->participant().state == CallState::ACCEPTED &&
            m_participants.at(*other).participant().state == CallState::CALLED;
    }
    std::vector<ParticipantKeyInternal> before;
    if (check) {
        spdlog::info("Going to check for an already accepted outgoing P2P-call...");
        for (const auto& [key, participant] : m_participants)
            before.push_back(key);
    }

    KeySet changed;
    updateConversation(message, &changed);
    for (auto& [key, participant] : m_participants) {
        if (!participant.participant().roles)
            participant.participant().roles.emplace();
    }
    if (message.chatRoom)
        applyChatRoom(*message.chatRoom, title);
    if (!m_connected) {
        auto event = std::make_shared<events::CallConnected>();
        event->conversationId = m_conversationId;
        publish(std::move(event));
        m_connected = true;
        m_metrics.addEvent(metrics::FlatEvent::CONVERSATION_CONNECTED);
    }
    m_connectedQualityPending = true;

    if (check) {
        bool succeeded = m_participants.size() == 2;
        for (const auto& key : before)
            succeeded = succeeded && m_participants.contains(key);
        for (const auto& [key, participant] : m_participants)
            succeeded = succeeded && participant.participant().state == CallState::ACCEPTED;
        spdlog::info("Check for an already accepted outgoing P2P-call {}", succeeded ? "succeeded" : "failed");
        if (succeeded) {
            auto event = std::make_shared<events::AcceptedByOther>();
            event->conversationId = m_conversationId;
            publish(std::move(event));
            m_owner.requestPeerUpdate(connectedRemoteKey().value_or(ParticipantKeyInternal{}));
        }
    }

    if (message.rooms) {
        applyRooms(message.rooms->rooms, message.stamp, changed, title);
        const auto roomId = message.rooms->roomId.value_or(0);
        auto* self = m_participants.contains(m_selfKey) ? &getSelfData() : nullptr;
        if (roomId != 0 && self) {
            self->roomAssignment() = RoomAssignment{roomId, true};
            const auto media = self->participant().mediaSettings;
            const auto disabled = adjustMediaSettings(m_connected, &media);
            writeLocalMediaToSelf(false);
            publishParticipantUpdated(getSelfData());
            sendMediaSettings(false);
            applyLocalMediaToTransport();
            if (std::any_of(disabled.begin(), disabled.end(), [](bool flag) { return flag; }))
                publish(makeSelfMediaDisabled(disabled));
        }
    } else {
        for (auto& [key, participant] : m_participants)
            participant.roomAssignment().inRoom = false;
        auto removed = removeAllRooms(changed);
        publishParticipantUpdates(changed);
        auto event = std::make_shared<events::RoomsDeleted>();
        event->roomIds.assign(removed.begin(), removed.end());
        publish(std::move(event));
    }
    if (m_participantUpdatesPending) {
        m_participantUpdatesPending = false;
        publishAllParticipants();
    }
}

void ConversationState::update(const signaling::PromoteParticipant& message)
{
    if (!message.demote.value_or(false)) {
        updateConversation(message, nullptr);
        return;
    }
    auto* self = m_participants.contains(m_selfKey) ? &getSelfData() : nullptr;
    if (!self) {
        spdlog::error("Received {} without a local participant", notificationTitle<signaling::PromoteParticipant>());
        return;
    }
    if (self->isRestricted())
        return;
    self->participant().restricted = true;
    publishParticipantUpdated(*self);
}

void ConversationState::applyRoomParticipants(RoomId roomId, const std::vector<signaling::Participant>& participants,
                                              RoomIdSet& createdRooms, KeySet& changedKeys, bool isAssignment,
                                              bool dontKeepOffline, RoomId expectedRoom)
{
    const auto before = selfRoom();
    if (!participants.empty()) {
        changedKeys.reserve(changedKeys.size() + participants.size());
        SelfParticipantUpdateResult self;
        for (const auto& participant : participants) {
            if (getKey(participant) == m_selfKey)
                self = updateSelfParticipant(participant, false);
            else
                addParticipant(participant, &changedKeys);
            if (roomId == 0 || roomId == -1 || !participant.movieShareInfos)
                continue;
            for (const auto& info : *participant.movieShareInfos) {
                const auto key = movieKeyOf(info);
                if (!key) {
                    spdlog::error("Failed to get movie key from MovieShareInfo");
                    continue;
                }
                const auto it = m_movies.find(*key);
                if (it != m_movies.end() && it->second.roomId == roomId && it->second.info && *it->second.info == info) {
                    spdlog::debug("Movie {} exists", toDescription(*key));
                    continue;
                }
                applyMovieShareInfo(info, roomId, true);
            }
        }
        if (self.event)
            applySelfParticipantUpdateResult(std::move(self));
    }

    RoomContext* cached = nullptr;
    const auto room = m_rooms.find(roomId);
    if (roomId != 0 && roomId != -1 && room != m_rooms.end() && !dontKeepOffline && !room->second.participants.empty()) {
        std::vector<std::string> ids;
        ids.reserve(participants.size());
        for (const auto& participant : participants) {
            const auto key = getKey(participant);
            if (key)
                ids.push_back(toString(key));
        }
        assignParticipantsByIds(roomId, ids, createdRooms, changedKeys, isAssignment, dontKeepOffline, expectedRoom);
    } else {
        for (const auto& participant : participants)
            addParticipantToRoom(roomId, cached, getKey(participant), createdRooms, changedKeys, isAssignment, dontKeepOffline,
                                 expectedRoom);
    }
    dropMoviesOutsideRoom(before);
}

} // namespace calls
