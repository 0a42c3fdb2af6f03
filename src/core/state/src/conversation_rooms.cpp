#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace calls {

namespace {

std::string notificationTitle(std::string_view wireName) { return fmt::format("'{}' notification", wireName); }

std::vector<RoomId> toList(const ConversationState::RoomIdSet& ids) { return {ids.begin(), ids.end()}; }

} // namespace

template <class Event>
void ConversationState::publishRoomIds(const RoomIdSet& ids)
{
    if (ids.empty())
        return;
    auto event = std::make_shared<Event>();
    event->roomIds = toList(ids);
    publish(std::move(event));
}

void ConversationState::publishRoomsUpdated(const RoomIdSet& ids)
{
    auto event = std::make_shared<events::RoomsUpdated>();
    for (const auto id : ids) {
        if (const auto it = m_rooms.find(id); it != m_rooms.end())
            event->rooms.push_back(RoomDescription{id, it->second.name, it->second.deadline});
    }
    if (!event->rooms.empty())
        publish(std::move(event));
}

void ConversationState::activateRoomEntry(RoomId roomId, RoomContext& room, RoomIdSet& activated)
{
    if (roomId == 0 || room.active)
        return;
    room.active = true;
    activated.insert(roomId);
}

void ConversationState::deactivateRoomEntry(RoomId roomId, RoomContext& room, RoomIdSet& deactivated, KeySet& changed)
{
    for (const auto& key : room.participants) {
        const auto it = m_participants.find(key);
        if (it == m_participants.end())
            continue;
        auto& assignment = it->second.roomAssignment();
        if (assignment.id == roomId && assignment.inRoom) {
            assignment.inRoom = false;
            changed.insert(key);
        }
    }
    if (roomId != 0 && room.active) {
        room.active = false;
        deactivated.insert(roomId);
    }
}

void ConversationState::activateRoom(RoomId roomId, RoomIdSet& activated)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end()) {
        spdlog::error("Failed to activate room, unexpected roomId = {}", roomId);
        return;
    }
    activateRoomEntry(roomId, it->second, activated);
}

void ConversationState::deactivateRoom(RoomId roomId, RoomIdSet& deactivated, KeySet& changed)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end()) {
        spdlog::error("Failed to deactivate room, unexpected roomId = {}", roomId);
        return;
    }
    deactivateRoomEntry(roomId, it->second, deactivated, changed);
}

std::unordered_map<RoomId, RoomContext>::iterator
ConversationState::removeRoom(std::unordered_map<RoomId, RoomContext>::iterator it, RoomIdSet& removed, KeySet& changed)
{
    const RoomId roomId = it->first;
    if (roomId != 0) {
        for (const auto& key : it->second.participants) {
            const auto participant = m_participants.find(key);
            if (participant == m_participants.end())
                continue;
            auto& assignment = participant->second.roomAssignment();
            if (assignment.id == roomId) {
                assignment.id = assignment.inRoom ? -1 : 0;
                changed.insert(key);
            }
            participant->second.roomSettings().erase(roomId);
        }
        removed.insert(roomId);
        std::erase_if(m_offlineRoomAssignments, [&](const auto& entry) { return entry.second == roomId; });
    }
    return m_rooms.erase(it);
}

void ConversationState::removeRoomById(RoomId roomId, RoomIdSet& removed, KeySet& changed)
{
    if (roomId == 0)
        return;
    if (const auto it = m_rooms.find(roomId); it != m_rooms.end())
        removeRoom(it, removed, changed);
}

ConversationState::RoomIdSet ConversationState::removeAllRooms(KeySet& changed)
{
    for (auto& [key, participant] : m_participants)
        participant.roomAssignment().inRoom = false;
    RoomIdSet removed;
    for (auto it = m_rooms.begin(); it != m_rooms.end();)
        it = removeRoom(it, removed, changed);
    return removed;
}

void ConversationState::addParticipantToRoom(RoomId roomId, RoomContext*& cached, const ParticipantKeyInternal& key,
                                             RoomIdSet& created, KeySet& changed, bool isAssignment, bool dontKeepOffline,
                                             RoomId expectedRoom)
{
    if (!key) {
        spdlog::error("On adding participant to session room: bad key {}, room ID [{}], assignment [{}], current room ID [{}]",
                      toDescription(key), roomId, isAssignment, expectedRoom);
        return;
    }
    const auto it = m_participants.find(key);
    if (it == m_participants.end()) {
        if (isAssignment && !dontKeepOffline) {
            spdlog::info("Keep offline participant with key {}, assigned to room {}", toDescription(key), roomId);
            m_offlineRoomAssignments[key] = roomId;
        } else {
            spdlog::error("No participant with key: {}", toDescription(key));
        }
        return;
    }
    auto& participant = it->second;
    auto& assignment = participant.roomAssignment();
    const RoomId held = assignment.id;
    if (expectedRoom != 0 && held != expectedRoom)
        return;

    bool enter = false;
    if (isAssignment) {
        if (participant.isPrivileged() && roomId == -1) {
            spdlog::info("On adding participant to session room: ignore assignment reset for admin key {}", toDescription(key));
            return;
        }
        if (held == roomId)
            return;
        if (roomId != 0 && roomId != -1) {
            assignment.id = roomId;
            enter = true;
        } else {
            assignment.id = assignment.inRoom ? -1 : 0;
        }
    } else if (roomId != 0) {
        if (held == roomId) {
            if (!assignment.inRoom) {
                assignment.inRoom = true;
                changed.insert(key);
            }
            return;
        }
        assignment = RoomAssignment{roomId, true};
        enter = roomId != -1;
    } else {
        if (!assignment.inRoom)
            return;
        assignment.inRoom = false;
        if (held != -1) {
            changed.insert(key);
            return;
        }
        assignment.id = 0;
    }

    if (const auto previous = m_rooms.find(held); previous != m_rooms.end())
        previous->second.participants.erase(key);
    if (enter) {
        if (!cached) {
            auto [room, inserted] = m_rooms.try_emplace(roomId);
            if (inserted) {
                spdlog::error("Unexpected roomId = {} on participant adding to room, autocreated", roomId);
                created.insert(roomId);
            }
            cached = &room->second;
        }
        cached->participants.insert(key);
    }
    changed.insert(key);
}

void ConversationState::assignParticipantsByIds(RoomId roomId, const std::vector<std::string>& ids, RoomIdSet& created,
                                                KeySet& changed, bool isAssignment, bool dontKeepOffline, RoomId expectedRoom)
{
    RoomContext* cached = nullptr;
    const auto room = m_rooms.find(roomId);
    if (roomId != 0 && roomId != -1 && room != m_rooms.end() && !dontKeepOffline && !room->second.participants.empty()) {
        KeySet members;
        for (const auto& id : ids) {
            if (const auto key = parseParticipantKeyInternal(id))
                members.insert(*key);
        }
        auto& context = room->second;
        for (auto it = context.participants.begin(); it != context.participants.end();) {
            if (members.contains(*it)) {
                ++it;
                continue;
            }
            const auto participant = m_participants.find(*it);
            if (participant == m_participants.end()) {
                it = context.participants.erase(it);
                continue;
            }
            if (isAssignment && participant->second.isPrivileged()) {
                ++it;
                continue;
            }
            auto& assignment = participant->second.roomAssignment();
            if (assignment.id == roomId) {
                assignment.id = assignment.inRoom ? -1 : 0;
                changed.insert(*it);
            } else {
                spdlog::critical("Room mismatch for participant {}: {} != {}", toDescription(*it), roomId, assignment.id);
            }
            it = context.participants.erase(it);
        }
        cached = &context;
        for (const auto& key : members)
            addParticipantToRoom(roomId, cached, key, created, changed, isAssignment, false, expectedRoom);
        return;
    }
    for (const auto& id : ids) {
        const auto key = parseParticipantKeyInternal(id).value_or(ParticipantKeyInternal{});
        addParticipantToRoom(roomId, cached, key, created, changed, isAssignment, dontKeepOffline, expectedRoom);
    }
}

void ConversationState::updateRoom(const signaling::SessionRoom& record, RoomIdSet& updated, RoomIdSet& activated,
                                   RoomIdSet& deactivated, KeySet& changed)
{
    const RoomId roomId = record.id.value_or(0);
    if (roomId != 0) {
        auto [it, created] = m_rooms.try_emplace(roomId);
        auto& room = it->second;
        bool changedRoom = created || record.name.has_value();
        if (record.timeoutMs) {
            const auto deadline = *record.timeoutMs - m_clockDifferenceMs;
            changedRoom = changedRoom || room.deadline != deadline;
            room.deadline = deadline;
        }
        if (record.name)
            room.name = *record.name;
        if (changedRoom)
            updated.insert(roomId);
        if (created)
            spdlog::info("Created new room context for roomId = {}", roomId);
        if (record.active == true)
            activateRoomEntry(roomId, room, activated);
        else if (record.active == false)
            deactivateRoomEntry(roomId, room, deactivated, changed);
        const auto states = record.muteStates.value_or(signaling::MuteStates{});
        if (created || !(states == room.muteStates)) {
            room.muteStates = states;
            auto event = std::make_shared<events::ConversationMuteStatesUpdated>();
            event->mutes = toEventMuteStates(states);
            event->roomId = record.id;
            publish(std::move(event));
        }
    }
    if (record.pinnedParticipantId) {
        if (auto* participant = findParticipantByWireId(*record.pinnedParticipantId, "updateRoom"))
            setPinned(participant->key(), false, false, roomId);
    }
    if (roomId != 0 && record.removeParticipantIds)
        assignParticipantsByIds(-1, *record.removeParticipantIds, updated, changed, true, true, roomId);
    if (record.addParticipantIds)
        assignParticipantsByIds(roomId, *record.addParticipantIds, updated, changed, true, true, 0);
    if (record.participantIds)
        assignParticipantsByIds(roomId, *record.participantIds, updated, changed, true, false, 0);
    if (record.participants) {
        applyRoomParticipants(roomId, record.participants->participants.value_or(std::vector<signaling::Participant>{}), updated,
                              changed, false, true, 0);
    }
}

void ConversationState::updateRooms(const std::vector<signaling::SessionRoom>& rooms, RoomIdSet& updated, RoomIdSet& activated,
                                    RoomIdSet& deactivated, KeySet& changed)
{
    for (const auto& room : rooms)
        updateRoom(room, updated, activated, deactivated, changed);
}

void ConversationState::update(const signaling::RoomUpdated& message)
{
    RoomIdSet updated, activated, deactivated, timedOut, removed;
    KeySet changed;
    if (std::find(message.events.begin(), message.events.end(), signaling::RoomsEventType::REMOVE) != message.events.end()) {
        removeRoomById(message.roomId, removed, changed);
        publishParticipantUpdates(changed);
        publishRoomIds<events::RoomsDeleted>(removed);
        return;
    }
    for (const auto event : message.events) {
        switch (event) {
        case signaling::RoomsEventType::ACTIVATE:
            if (message.deactivate.value_or(false))
                deactivateRoom(message.roomId, deactivated, changed);
            else
                activateRoom(message.roomId, activated);
            break;
        case signaling::RoomsEventType::TIMEOUT:
            timedOut.insert(message.roomId);
            break;
        case signaling::RoomsEventType::UPDATE:
            if (message.room)
                updateRoom(*message.room, updated, activated, deactivated, changed);
            else
                getRoomParticipants(message.roomId);
            break;
        default:
            break;
        }
    }
    publishRoomsUpdated(updated);
    publishRoomIds<events::RoomsActivated>(activated);
    publishParticipantUpdates(changed);
    publishRoomIds<events::RoomsDeactivated>(deactivated);
    publishRoomIds<events::RoomsTimedout>(timedOut);
}

void ConversationState::update(const signaling::RoomsUpdated& message)
{
    RoomIdSet updated, activated, deactivated, timedOut, removed;
    KeySet changed;
    for (const auto& [event, update] : message.updates) {
        switch (event) {
        case signaling::RoomsEventType::UPDATE:
            if (update.rooms) {
                updateRooms(*update.rooms, updated, activated, deactivated, changed);
            } else if (update.roomIds) {
                for (const auto id : *update.roomIds)
                    getRoomParticipants(id);
            } else {
                getRooms();
            }
            break;
        case signaling::RoomsEventType::REMOVE:
            for (const auto id : update.roomIds.value_or(std::vector<std::int64_t>{}))
                removeRoomById(id, removed, changed);
            break;
        case signaling::RoomsEventType::ACTIVATE:
            if (update.rooms) {
                updateRooms(*update.rooms, updated, activated, deactivated, changed);
            } else {
                for (const auto id : update.roomIds.value_or(std::vector<std::int64_t>{}))
                    activateRoom(id, activated);
            }
            break;
        case signaling::RoomsEventType::TIMEOUT:
            for (const auto id : update.roomIds.value_or(std::vector<std::int64_t>{}))
                timedOut.insert(id);
            break;
        default:
            break;
        }
    }
    publishRoomsUpdated(updated);
    publishRoomIds<events::RoomsActivated>(activated);
    publishParticipantUpdates(changed);
    publishRoomIds<events::RoomsDeactivated>(deactivated);
    publishRoomIds<events::RoomsDeleted>(removed);
    publishRoomIds<events::RoomsTimedout>(timedOut);
}

void ConversationState::applyRooms(const std::vector<signaling::SessionRoom>& rooms, std::optional<std::int64_t> stamp,
                                   KeySet& changed, std::string_view title)
{
    RoomIdSet updated, activated, deactivated, removed;
    if (!m_rooms.empty()) {
        RoomIdSet listed;
        for (const auto& room : rooms) {
            if (room.id.value_or(0) != 0)
                listed.insert(*room.id);
        }
        for (auto it = m_rooms.begin(); it != m_rooms.end();)
            it = listed.contains(it->first) ? std::next(it) : removeRoom(it, removed, changed);
    }
    m_offlineRoomAssignments.clear();
    updateRooms(rooms, updated, activated, deactivated, changed);
    publishRoomsUpdated(updated);
    publishRoomIds<events::RoomsActivated>(activated);
    publishParticipantUpdates(changed);
    for (const auto& room : rooms) {
        if (room.id.value_or(0) == 0)
            continue;
        const auto it = m_rooms.find(*room.id);
        if (it == m_rooms.end())
            continue;
        std::int64_t reference = 0;
        if (stamp && *stamp != 0) {
            reference = *stamp;
        } else {
            reference = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                            .count() +
                m_clockDifferenceMs * 1000000;
        }
        auto& context = it->second;
        applyRecordState(*room.id, room.recordInfo, reference, context.recordInfo, context.recordStartTime);
        // The record events may have changed the table; look the room up again.
        if (const auto again = m_rooms.find(*room.id); again != m_rooms.end())
            applyAsrInfo(*room.id, room.asrInfo, again->second.asrInfo, title);
    }
    publishRoomIds<events::RoomsDeactivated>(deactivated);
    publishRoomIds<events::RoomsDeleted>(removed);
}

void ConversationState::getRooms()
{
    Owner::Callbacks<signaling::GetRoomsCommand> callbacks;
    callbacks.onResponse = [this](const signaling::GetRoomsResponse& response) {
        if (!response.rooms)
            return;
        KeySet changed;
        for (const auto& room : response.rooms->rooms) {
            if (room.participants && room.participants->participants)
                addParticipants(*room.participants->participants, changed);
        }
        publishParticipantUpdates(changed);
        KeySet roomChanges;
        applyRooms(response.rooms->rooms, response.stamp, roomChanges, signaling::formatResponseTitle(response));
        const auto roomId = response.rooms->roomId.value_or(0);
        if (roomId == 0)
            return;
        auto* self = m_participants.contains(m_selfKey) ? &getSelfData() : nullptr;
        if (self && (self->roomAssignment().id != roomId || !self->roomAssignment().inRoom)) {
            self->roomAssignment() = RoomAssignment{roomId, true};
            publishParticipantUpdated(*self);
        }
    };
    signaling::GetRoomsCommand command;
    command.withParticipants = true;
    m_owner.sendAsync(command, std::move(callbacks));
}

void ConversationState::getRoomParticipants(RoomId roomId)
{
    signaling::GetParticipantListChunk command;
    command.listType = signaling::ParticipantListType::GRID;
    command.count = 0;
    if (roomId != 0)
        command.roomId = roomId;
    Owner::Callbacks<signaling::GetParticipantListChunk> callbacks;
    callbacks.onResponse = [this, roomId](const signaling::GetParticipantListChunkResponse& response) {
        const auto& list = response.chunk.participants;
        if (!list || list->empty())
            return;
        KeySet changed;
        addParticipants(*list, changed);
        RoomIdSet created;
        applyRoomParticipants(roomId, *list, created, changed, false, true, 0);
        publishRoomsUpdated(created);
        publishParticipantUpdates(changed);
    };
    m_owner.sendAsync(command, std::move(callbacks));
}

void ConversationState::update(const signaling::RoomParticipantsUpdated& message)
{
    const RoomId roomId = message.roomId.value_or(0);
    const auto title = notificationTitle(signaling::RoomParticipantsUpdated::kWireName);
    RoomIdSet updated;
    KeySet changed;
    if (message.addedParticipants)
        applyRoomParticipants(roomId, *message.addedParticipants, updated, changed, false, true, 0);
    if (message.addedParticipantIds)
        assignParticipantsByIds(roomId, *message.addedParticipantIds, updated, changed, false, true, 0);
    if (message.removedParticipantMarkers) {
        const auto* self = findParticipant(m_selfKey);
        const bool selfPrivileged = self && self->isPrivileged();
        for (const auto& group : *message.removedParticipantMarkers) {
            for (const auto& [listType, marker] : group) {
                if (!marker.id)
                    continue;
                auto* participant = findParticipantByWireId(*marker.id, signaling::RoomParticipantsUpdated::kWireName);
                if (!participant)
                    continue;
                const auto key = participant->key();
                auto& assignment = participant->roomAssignment();
                if (selfPrivileged || key == m_selfKey) {
                    if (roomId != 0) {
                        if (assignment.id == roomId && assignment.inRoom) {
                            assignment.inRoom = false;
                            changed.insert(key);
                        }
                    } else if (!assignment.inRoom) {
                        assignment = RoomAssignment{-1, true};
                        changed.insert(key);
                    }
                } else if ((assignment.inRoom ? assignment.id : 0) == roomId) {
                    assignment = RoomAssignment{-1, true};
                    changed.insert(key);
                }
            }
        }
    }
    if (message.addedParticipantIds) {
        const auto& ids = *message.addedParticipantIds;
        const bool complete = message.addedParticipants && message.addedParticipants->size() >= ids.size();
        if (!complete) {
            const auto room = m_rooms.find(roomId);
            bool missing = room == m_rooms.end();
            for (std::size_t i = 0; !missing && i < ids.size(); ++i) {
                const auto key = parseParticipantKeyInternal(ids[i]);
                if (!key) {
                    spdlog::info("Received invalid internal participantId #{}", ids[i]);
                    continue;
                }
                missing = !room->second.participants.contains(*key);
            }
            if (missing) {
                spdlog::info("Received {} only with participantsIds; requesting the participant list for room #{}", title,
                             roomId);
                getRoomParticipants(roomId);
            }
        }
    } else if (!message.addedParticipants && !message.removedParticipantMarkers) {
        spdlog::info("Received {} with empty participant lists; requesting the participant list for room #{}", title, roomId);
        getRoomParticipants(roomId);
    }
    publishRoomsUpdated(updated);
    publishParticipantUpdates(changed);
}

} // namespace calls
