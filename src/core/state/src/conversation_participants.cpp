#include "core/state/conversation_state.h"

#include "foundation/assert.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace calls {

namespace {

std::string notificationTitle(std::string_view wireName) { return fmt::format("'{}' notification", wireName); }

ParticipantKeyInternal keyOf(std::int64_t id, signaling::IdType type, const std::optional<std::int8_t>& device)
{
    return ParticipantKeyInternal(id, type, device.value_or(0));
}

} // namespace

void ConversationState::update(const signaling::ParticipantJoined& message)
{
    addParticipant(message.participant, false);
    const auto key = getKey(message.participant);
    auto* participant = findExistingParticipant(key, notificationTitle(signaling::ParticipantJoined::kWireName));
    if (!participant) {
        CALLS_ASSERT(participant != nullptr);
        return;
    }
    if (const auto& infos = participant->participant().movieShareInfos) {
        const auto copy = *infos;
        for (const auto& info : copy)
            applyMovieShareInfo(info, std::nullopt, true);
    }
    if (const auto it = m_offlineRoomAssignments.find(key); it != m_offlineRoomAssignments.end()) {
        participant->roomAssignment() = RoomAssignment{it->second, false};
        m_offlineRoomAssignments.erase(it);
    }
    publishParticipantUpdated(*participant);
}

void ConversationState::update(const signaling::AcceptedCall& message)
{
    const auto key = keyOf(message.participantId, message.participantType, message.deviceIdx);
    auto* participant = findExistingParticipant(key, notificationTitle(signaling::AcceptedCall::kWireName));
    if (!participant)
        return;
    participant->participant().state = signaling::ParticipantCallState::ACCEPTED;
    participant->participant().mediaSettings = message.mediaSettings;
    publishParticipantUpdated(*participant);
}

void ConversationState::addCalledParticipant(const ParticipantKeyInternal& key,
                                             const std::optional<signaling::ExternalId>& externalId,
                                             signaling::ParticipantCallState state)
{
    if (m_participants.contains(key)) {
        spdlog::error("Trying to add an already existing {}", toDescription(key));
        return;
    }
    ParticipantData record(m_participantDataOwnerActions, key, externalId, std::nullopt);
    record.participant().state = state;
    auto [it, inserted] = storeParticipant(key, externalId, std::move(record));
    publishParticipantUpdated(it->second);
}

void ConversationState::removeParticipant(const ParticipantKeyInternal& key, signaling::HangupReason reason)
{
    const auto it = m_participants.find(key);
    if (it == m_participants.end()) {
        spdlog::error("Trying to remove a non-existing {}", toDescription(key));
        return;
    }
    const auto room = it->second.roomAssignment().id;
    if (room != 0 && room != -1) {
        spdlog::info("Keep disconnected participant with key {}, assigned to room {}", toDescription(key), room);
        m_offlineRoomAssignments[key] = room;
    }
    std::vector<VideoStreamKeyInternal> movies;
    if (const auto& infos = it->second.participant().movieShareInfos) {
        for (const auto& info : *infos) {
            if (const auto type = streamTypeOf(info.source))
                movies.emplace_back(key, *type, MovieKeyInternal{info.movieId});
        }
    }
    eraseParticipant(it, reason);
    for (const auto& movie : movies)
        removeMovie(movie);
}

void ConversationState::update(const signaling::Hungup& message)
{
    removeParticipant(keyOf(message.participantId, message.participantType, message.deviceIdx), message.reason);
}

ConversationState::ParticipantMap::iterator ConversationState::eraseParticipant(ParticipantMap::iterator it,
                                                                                signaling::HangupReason reason)
{
    const auto key = it->first;
    if (key == m_selfKey) {
        CALLS_ASSERT_MSG(key != m_selfKey, "Trying to remove self key");
        spdlog::error("Trying to remove self key");
        return std::next(it);
    }
    auto commonKey = keyFactory().getParticipantKey(it->second.participant());
    const auto internal = toInternalKey(commonKey);
    if (!internal) {
        spdlog::warn("On erasing participant: can not convert the common participant key '{}' to an internal key",
                     toDescription(commonKey));
    } else {
        m_owner.eraseParticipant(internal);
    }
    const auto& record = it->second.participant();
    if (record.externalId) {
        const ParticipantKeyExternal external(record.externalId->id, record.externalId->type, record.deviceIdx.value_or(0));
        if (!external.id.empty())
            m_rurudKeys.erase(parseParticipantIdText(external));
        m_externalKeys.erase(external);
    }
    if (const auto room = m_rooms.find(it->second.roomAssignment().id); room != m_rooms.end())
        room->second.participants.erase(key);
    const auto next = m_participants.erase(it);
    m_chatRoomKeys.erase(key);
    m_audioActiveKeys.erase(key);
    m_stalledMonitor.eraseParticipant(key);
    if (m_pinnedParticipant == key)
        m_pinnedParticipant.reset();
    auto event = std::make_shared<events::ParticipantLeft>();
    event->key = std::move(commonKey);
    event->reason = reason;
    publish(std::move(event));
    return next;
}

void ConversationState::setParticipantRoles(const std::vector<signaling::Participant::Role>& roles, bool revoke,
                                            const ParticipantKeyInternal& key)
{
    using Role = signaling::Participant::Role;
    std::optional<SelfRoom> before;
    if (key == m_selfKey)
        before = selfRoom();
    const auto it = m_participants.find(key);
    if (it == m_participants.end()) {
        spdlog::error("On setting participant roles: key {} not found", toDescription(key));
        dropMoviesOutsideRoom(before);
        return;
    }
    auto& participant = it->second;
    auto& list = participant.participant().roles;
    bool demoted = false;
    if (revoke) {
        if (!list) {
            dropMoviesOutsideRoom(before);
            return;
        }
        bool removed = false;
        for (const auto role : roles) {
            const auto found = std::find(list->begin(), list->end(), role);
            if (found == list->end())
                continue;
            list->erase(found);
            removed = true;
            demoted = demoted || role == Role::ADMIN;
        }
        if (!removed) {
            dropMoviesOutsideRoom(before);
            return;
        }
    } else {
        if (list) {
            const auto privileged = [](const std::vector<Role>& r) {
                return std::find(r.begin(), r.end(), Role::CREATOR) != r.end() ||
                    std::find(r.begin(), r.end(), Role::ADMIN) != r.end();
            };
            demoted = privileged(*list) && !privileged(roles);
        }
        list = roles;
    }
    publishParticipantUpdated(participant);
    auto& room = participant.roomAssignment();
    if (demoted && room.id != 0) {
        spdlog::info("On setting participant roles: force assignment reset for key {} upon demotion", toDescription(key));
        if (const auto context = m_rooms.find(room.id); context != m_rooms.end())
            context->second.participants.erase(key);
        room = RoomAssignment{};
        publishParticipantUpdated(participant);
    }
    dropMoviesOutsideRoom(before);
}

void ConversationState::update(const signaling::MediaSettingsChanged& message)
{
    const auto key = keyOf(message.participantId, message.participantType, message.deviceIdx);
    auto* participant = findExistingParticipant(key, notificationTitle(signaling::MediaSettingsChanged::kWireName));
    if (!participant)
        return;
    if (!participant->participant().mediaSettings.isScreenSharingEnabled.value_or(false) &&
        message.mediaSettings.isScreenSharingEnabled.value_or(false))
        m_metrics.addEvent(metrics::FlatEvent::SCREENCAST_STARTED, hashValue(key));
    participant->participant().mediaSettings = message.mediaSettings;
    publishParticipantUpdated(*participant);
}

void ConversationState::update(const signaling::ParticipantStateChanged& message)
{
    const auto key = keyOf(message.participantId, message.participantType, message.deviceIdx);
    if (key == m_selfKey) {
        const bool handHeld = message.participantState && message.participantState->state.contains("hand") &&
            message.participantState->state.at("hand") == "1";
        if (m_localMedia.switches.handRaised.value_or(false) && !handHeld) {
            auto event = std::make_shared<events::HandLowered>();
            event->conversationId = m_conversationId;
            publish(std::move(event));
        }
        readHandAndAttention(message.participantState, m_localMedia.switches);
    }
    auto* participant = findExistingParticipant(key, notificationTitle(signaling::ParticipantStateChanged::kWireName));
    if (!participant)
        return;
    participant->participant().participantState = message.participantState;
    publishParticipantUpdated(*participant);
}

// The waiting hall.

void ConversationState::setChatRoomTotal(std::int32_t count)
{
    m_chatRoomTotal = count;
    auto event = std::make_shared<events::ChatRoomUpdated>();
    event->totalCount = count;
    publish(std::move(event));
}

void ConversationState::requestChatRoom()
{
    if (m_allWaitingRequested) {
        requestAllWaitingParticipants();
        return;
    }
    signaling::GetWaitingHallCommand command;
    command.count = 15;
    Owner::Callbacks<signaling::GetWaitingHallCommand> callbacks;
    callbacks.onResponse = [this, command](const signaling::GetWaitingHallResponse& response) {
        applyParticipantsResponse(command, response);
    };
    m_owner.sendAsync(command, std::move(callbacks));
}

void ConversationState::requestAllWaitingParticipants()
{
    if (static_cast<std::int64_t>(m_chatRoomKeys.size()) >= m_chatRoomTotal)
        return;
    m_allWaitingRequested = true;
    signaling::GetWaitingHallCommand command;
    if (!m_chatRoomList.empty())
        command.fromId = m_chatRoomList.back().id;
    command.count = 50;
    Owner::Callbacks<signaling::GetWaitingHallCommand> callbacks;
    callbacks.onResponse = [this, command](const signaling::GetWaitingHallResponse& response) {
        applyParticipantsResponse(command, response);
        requestAllWaitingParticipants();
    };
    m_owner.sendAsync(command, std::move(callbacks));
}

void ConversationState::applyChatRoomParticipants(const std::vector<signaling::ChatRoomAttendee>& list, std::string_view title,
                                                  std::int32_t totalCount, bool partial)
{
    if (&list != &m_chatRoomList)
        m_chatRoomList = list;
    setChatRoomTotal(totalCount);
    KeySet seen;
    seen.reserve(m_chatRoomList.size());
    auto batch = std::make_shared<events::ParticipantUpdateBatch>();
    batch->reserve(m_chatRoomList.size());
    for (const auto& entry : m_chatRoomList) {
        const auto key = parseParticipantKeyInternal(entry.id.id);
        if (!key) {
            spdlog::error("Received {} with invalid CompositeEntityId: '{}'", title, entry.id.id);
            continue;
        }
        seen.insert(*key);
        if (!partial)
            m_chatRoomKeys.erase(*key);
        // Whoever is on the list waits: a known record keeps what it knows and is marked waiting,
        // so that a later list without it can tell that it left the hall.
        auto it = m_participants.find(*key);
        if (it == m_participants.end()) {
            signaling::Participant record;
            record.id = key->id;
            record.idType = key->type;
            if (key->deviceIdx != 0)
                record.deviceIdx = key->deviceIdx;
            record.externalId = entry.externalId;
            record.restricted = true;
            it = storeParticipant(*key, entry.externalId,
                                  ParticipantData(m_participantDataOwnerActions, std::move(record), ParticipantLocalStatus{}))
                     .first;
        } else if (*key != m_selfKey) {
            it->second.participant().restricted = true;
        }
        batch->add(it->second.makeParticipantUpdatedValue());
    }
    if (!partial) {
        std::vector<ParticipantKeyInternal> gone;
        for (const auto& key : m_chatRoomKeys) {
            if (const auto it = m_participants.find(key); it != m_participants.end() && it->second.isRestricted())
                gone.push_back(key);
        }
        for (const auto& key : gone)
            removeParticipant(key, signaling::HangupReason::HUNGUP);
    }
    publish(std::move(batch));
    if (partial)
        m_chatRoomKeys.insert(seen.begin(), seen.end());
    else
        m_chatRoomKeys = std::move(seen);
}

void ConversationState::applyChatRoom(const signaling::ChatRoom& chatRoom, std::string_view title)
{
    applyChatRoomParticipants(chatRoom.firstParticipants.value_or(std::vector<signaling::ChatRoomAttendee>{}), title,
                              chatRoom.totalCount, false);
    requestChatRoom();
}

void ConversationState::update(const signaling::ChatRoomUpdated& message)
{
    applyChatRoomParticipants(message.firstParticipants.value_or(std::vector<signaling::ChatRoomAttendee>{}),
                              notificationTitle(signaling::ChatRoomUpdated::kWireName), message.totalCount, false);
    requestChatRoom();
}

void ConversationState::applyParticipantsResponse(const signaling::GetWaitingHallCommand& command,
                                                  const signaling::GetWaitingHallResponse& response)
{
    const auto title = signaling::formatResponseTitle(response);
    applyChatRoomParticipants(response.participants.value_or(std::vector<signaling::ChatRoomAttendee>{}), title,
                              response.totalCount, command.fromId.has_value());
}

} // namespace calls
