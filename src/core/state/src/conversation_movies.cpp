#include "core/state/conversation_state.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <string>

namespace calls {

namespace {

std::string notificationTitle(std::string_view wireName) { return fmt::format("'{}' notification", wireName); }

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The movie a stopped record leaves: its external id read as a decimal number (leading blanks and
// a sign accepted, the rest ignored) when it has one, else its own id. An external id that is no
// number is the server's fault: it is logged and the record's own id stands in, so that the record
// still stops.
std::int64_t stoppedMovieId(const signaling::ConversationRecordInfo& record)
{
    if (!record.recordExternalMovieId)
        return record.recordMovieId;
    std::string_view text = *record.recordExternalMovieId;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-'))
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc{}) {
        spdlog::error("Received record with invalid recordExternalMovieId '{}'", *record.recordExternalMovieId);
        return record.recordMovieId;
    }
    return value;
}

std::optional<RoomId> roomOrNone(RoomId roomId) { return roomId == 0 ? std::nullopt : std::optional(roomId); }

} // namespace

std::optional<VideoStreamType> streamTypeOf(signaling::MovieShareSource source)
{
    switch (source) {
    case signaling::MovieShareSource::STREAM:
        return VideoStreamType::STREAM;
    case signaling::MovieShareSource::MOVIE:
        return VideoStreamType::MOVIE;
    default:
        return std::nullopt;
    }
}

std::optional<VideoStreamKeyInternal> ConversationState::movieKeyOf(const signaling::SharedMovieInfo& info) const
{
    const auto participant = parseParticipantKeyInternal(info.initiatorId);
    const auto type = streamTypeOf(info.source);
    if (!participant || !type)
        return std::nullopt;
    return VideoStreamKeyInternal(*participant, *type, MovieKeyInternal{info.movieId});
}

void ConversationState::publishMovieInfo(const MovieEntry& entry)
{
    auto event = std::make_shared<events::MovieInfoUpdated>();
    event->key = entry.commonKey;
    if (entry.info) {
        event->info.title = entry.info->title;
        event->info.source = entry.info->source;
        event->info.duration = entry.info->duration;
        if (entry.info->thumbnails) {
            event->info.thumbnails.emplace();
            for (const auto& thumbnail : *entry.info->thumbnails)
                event->info.thumbnails->push_back(MovieThumbnail{thumbnail.url, thumbnail.width, thumbnail.height});
        }
    }
    event->roomId = entry.roomId;
    publish(std::move(event));
}

void ConversationState::storeMovie(const VideoStreamKeyInternal& key, const std::optional<std::string>& textId, MovieEntry entry)
{
    if (textId) {
        m_movieIdsByText.try_emplace(*textId, key.movieKey);
        m_movieIdsByCompositeId.try_emplace(toMovieKeyRurud(*textId), key.movieKey);
    }
    entry.textId = textId;
    m_movies.insert_or_assign(key, std::move(entry));
}

void ConversationState::addMovie(const VideoStreamKeyInternal& key, const std::optional<std::string>& textId,
                                 signaling::SharedMovieInfo info, std::optional<RoomId> roomId)
{
    if (const auto it = m_movies.find(key); it != m_movies.end() && it->second.info) {
        spdlog::error("Trying to add an already existing {}", toDescription(key));
        return;
    }
    MovieEntry entry;
    entry.info = std::move(info);
    entry.roomId = roomId;
    storeMovie(key, textId, std::move(entry));
    auto& stored = m_movies.at(key);
    stored.commonKey = toCommonKey(key);
    publishMovieInfo(stored);
}

void ConversationState::removeMovie(const VideoStreamKeyInternal& key)
{
    const auto it = m_movies.find(key);
    if (it == m_movies.end()) {
        spdlog::error("Trying to remove a non-existing {}", toDescription(key));
        return;
    }
    eraseMovie(it);
}

std::unordered_map<VideoStreamKeyInternal, MovieEntry>::iterator
ConversationState::eraseMovie(std::unordered_map<VideoStreamKeyInternal, MovieEntry>::iterator it)
{
    auto event = std::make_shared<events::MovieStopped>();
    event->key = it->second.commonKey;
    event->roomId = it->second.roomId;
    if (const auto& textId = it->second.textId) {
        m_movieIdsByText.erase(*textId);
        m_movieIdsByCompositeId.erase(toMovieKeyRurud(*textId));
    }
    const auto next = m_movies.erase(it);
    publish(std::move(event));
    return next;
}

void ConversationState::applyMovieShareInfo(signaling::SharedMovieInfo info, std::optional<RoomId> roomId, bool emit)
{
    const auto participant = parseParticipantKeyInternal(info.initiatorId);
    if (!participant) {
        spdlog::error("Received MovieShareInfo with invalid CompositeEntityId: '{}'", info.initiatorId);
        return;
    }
    const auto type = streamTypeOf(info.source);
    if (!type) {
        spdlog::error("Received MovieShareInfo with unknown MovieShareSource");
        return;
    }
    const VideoStreamKeyInternal key(*participant, *type, MovieKeyInternal{info.movieId});
    const auto textId = info.externalMovieId;
    MovieEntry entry;
    entry.info = std::move(info);
    entry.roomId = roomId;
    storeMovie(key, textId, std::move(entry));
    auto& stored = m_movies.at(key);
    stored.commonKey = toCommonKey(key);
    if (emit)
        publishMovieInfo(stored);
}

MovieEntry* ConversationState::findOrStashMovie(const VideoStreamKeyInternal& key, std::string_view what, bool stash)
{
    if (const auto it = m_movies.find(key); it != m_movies.end())
        return &it->second;
    if (!stash) {
        spdlog::error("Received {} for non-existing {}", what, toDescription(key));
        return nullptr;
    }
    spdlog::warn("Received {} for non-existing {}; stashing data", what, toDescription(key));
    MovieEntry placeholder;
    placeholder.commonKey = toCommonKey(key);
    return &m_movies.emplace(key, std::move(placeholder)).first->second;
}

std::optional<VideoStreamKeyInternal> ConversationState::sharedMovieKey(std::string_view initiatorId,
                                                                        signaling::MovieShareSource source, std::int64_t movieId,
                                                                        std::string_view title)
{
    auto* initiator = findParticipantByWireId(initiatorId, title);
    if (!initiator)
        return std::nullopt;
    const auto type = streamTypeOf(source);
    if (!type) {
        spdlog::error("Received {} with unknown MovieShareSource", title);
        return std::nullopt;
    }
    return VideoStreamKeyInternal(initiator->key(), *type, MovieKeyInternal{movieId});
}

void ConversationState::update(const signaling::MovieShareStarted& message)
{
    const auto title = notificationTitle(signaling::MovieShareStarted::kWireName);
    const auto& info = message.movieShareInfo;
    const auto key = sharedMovieKey(info.initiatorId, info.source, info.movieId, title);
    if (!key)
        return;
    addMovie(*key, info.externalMovieId, info, message.roomId);
    auto& participant = m_participants.at(key->participantKey);
    auto& infos = participant.participant().movieShareInfos;
    if (!infos)
        infos.emplace();
    for (const auto& existing : *infos) {
        if (existing.source == info.source && existing.movieId == info.movieId) {
            spdlog::error("Received {} for an already existing {}", title, toDescription(MovieKeyInternal{info.movieId}));
            return;
        }
    }
    infos->push_back(info);
    publishParticipantUpdated(participant);
}

void ConversationState::update(const signaling::MovieShareStopped& message)
{
    const auto title = notificationTitle(signaling::MovieShareStopped::kWireName);
    const auto key = sharedMovieKey(message.initiatorId, message.source, message.movieId, title);
    if (!key)
        return;
    auto* initiator = &m_participants.at(key->participantKey);
    auto& infos = initiator->participant().movieShareInfos;
    bool found = false;
    if (infos) {
        for (auto it = infos->begin(); it != infos->end(); ++it) {
            if (it->source == message.source && it->movieId == message.movieId) {
                infos->erase(it);
                found = true;
                break;
            }
        }
    }
    if (found)
        publishParticipantUpdated(*initiator);
    else
        spdlog::error("Received {} for non-existing {}", title, toDescription(MovieKeyInternal{message.movieId}));
    removeMovie(*key);
}

std::optional<ConversationState::SelfRoom> ConversationState::selfRoom() const
{
    const auto it = m_participants.find(m_selfKey);
    if (it == m_participants.end())
        return std::nullopt;
    return SelfRoom{it->second.roomAssignment().id, it->second.isRestricted(), it->second.isPrivileged()};
}

void ConversationState::dropMoviesOutsideRoom(const std::optional<SelfRoom>& previous)
{
    if (!previous || m_movies.empty())
        return;
    const auto current = selfRoom();
    if (!current) {
        for (auto it = m_movies.begin(); it != m_movies.end();)
            it = eraseMovie(it);
        return;
    }
    if (*current == *previous)
        return;
    bool erase = false;
    if (current->restricted)
        erase = true;
    else if (current->roomId == previous->roomId)
        erase = previous->privileged && !current->privileged;
    else
        erase = (previous->privileged && !current->privileged) || (previous->roomId != 0 && previous->roomId != -1);
    if (!erase)
        return;
    for (auto it = m_movies.begin(); it != m_movies.end();) {
        bool drop = false;
        if (current->restricted)
            drop = true;
        else if (!current->privileged) {
            const auto& room = it->second.roomId;
            drop = room && *room != current->roomId && *room != 0 && *room != -1;
        }
        it = drop ? eraseMovie(it) : std::next(it);
    }
}

// Records.

std::pair<std::optional<signaling::ConversationRecordInfo>*, std::optional<std::int64_t>*>
ConversationState::getRecordSlots(RoomId roomId, bool create)
{
    if (roomId == 0)
        return {&m_recordInfo, &m_recordStartTime};
    auto* room = create ? createRoomOnDemand(roomId, "Unexpected roomId = {} on record starting, autocreated") : nullptr;
    if (!room) {
        const auto it = m_rooms.find(roomId);
        if (it == m_rooms.end())
            return {nullptr, nullptr};
        room = &it->second;
    }
    return {&room->recordInfo, &room->recordStartTime};
}

std::optional<signaling::AsrInfo>* ConversationState::getAsrSlot(RoomId roomId, bool create)
{
    if (roomId == 0)
        return &m_asrInfo;
    auto* room = create ? createRoomOnDemand(roomId, "Unexpected roomId = {} on ASR starting, autocreated") : nullptr;
    if (!room) {
        const auto it = m_rooms.find(roomId);
        if (it == m_rooms.end())
            return nullptr;
        room = &it->second;
    }
    return &room->asrInfo;
}

RoomContext* ConversationState::createRoomOnDemand(RoomId roomId, const char* what)
{
    auto [it, created] = m_rooms.try_emplace(roomId);
    if (created) {
        spdlog::error(fmt::runtime(what), roomId);
        RoomIdSet activated;
        activateRoomEntry(roomId, it->second, activated);
        publishRoomsUpdated(RoomIdSet{roomId});
        publishRoomIds<events::RoomsActivated>(activated);
    }
    return &it->second;
}

void ConversationState::publishRecordStarted(const signaling::ConversationRecordInfo& record, std::int64_t elapsedMs,
                                             std::optional<RoomId> roomId)
{
    auto event = std::make_shared<events::RecordStarted>();
    event->externalOwnerId = record.recordExternalOwnerId;
    event->externalMovieId = record.recordExternalMovieId;
    event->elapsedMs = elapsedMs;
    event->isRecord = record.recordType == signaling::RecordType::STREAM ? 0 : 1;
    event->roomId = roomId;
    event->recordName = record.recordName;
    publish(std::move(event));
}

void ConversationState::applyRecordStarted(const signaling::RecordStarted& message)
{
    const RoomId room = message.roomId.value_or(0);
    auto [recordSlot, startSlot] = getRecordSlots(room, true);
    std::int64_t elapsed = 0;
    if (message.stamp) {
        elapsed = (*message.stamp - message.recordInfo.recordStartTime * 1000000) / 1000000;
        *startSlot = steadyNowNs() - *message.stamp;
    } else {
        startSlot->reset();
    }
    *recordSlot = message.recordInfo;
    publishRecordStarted(message.recordInfo, elapsed, message.roomId);
}

void ConversationState::setPendingRecordStart(RoomId roomId, const signaling::RecordStarted& message)
{
    m_records.insert_or_assign(roomId, message);
}

void ConversationState::confirmRecordStart(RoomId roomId, const signaling::RecordStarted& message)
{
    const auto it = m_records.find(roomId);
    if (it == m_records.end() || it->second.recordInfo.recordMovieId != message.recordInfo.recordMovieId ||
        it->second.recordInfo.initiator != message.recordInfo.initiator)
        return;
    applyRecordStarted(message);
    m_records.erase(roomId);
}

void ConversationState::update(const signaling::RecordStopped& message)
{
    const RoomId room = message.roomId.value_or(0);
    m_records.erase(room);
    auto [recordSlot, startSlot] = getRecordSlots(room, false);
    std::int64_t movieId = message.recordMovieId;
    if (recordSlot && *recordSlot) {
        movieId = stoppedMovieId(**recordSlot);
        recordSlot->reset();
    }
    if (startSlot)
        startSlot->reset();
    auto event = std::make_shared<events::RecordStopped>();
    event->movieId = movieId;
    if (auto* participant = findParticipantByWireId(message.participant, "calls::signaling::RecordStopped"))
        event->stopInitiator = toCommonKey(participant->key());
    event->roomId = message.roomId;
    publish(std::move(event));
}

void ConversationState::applyRecordState(RoomId roomId, const std::optional<signaling::ConversationRecordInfo>& record,
                                         std::optional<std::int64_t> referenceTime,
                                         std::optional<signaling::ConversationRecordInfo>& recordSlot,
                                         std::optional<std::int64_t>& startSlot)
{
    if (recordSlot) {
        if (record && record->recordMovieId == recordSlot->recordMovieId)
            return;
        const auto movieId = stoppedMovieId(*recordSlot);
        auto event = std::make_shared<events::RecordStopped>();
        event->movieId = movieId;
        event->roomId = roomOrNone(roomId);
        publish(std::move(event));
        recordSlot.reset();
        startSlot.reset();
    }
    if (!record)
        return;
    std::int64_t elapsed = 0;
    if (referenceTime) {
        startSlot = steadyNowNs() - *referenceTime;
        elapsed = (*referenceTime - record->recordStartTime * 1000000) / 1000000;
    } else {
        startSlot.reset();
    }
    recordSlot = record;
    publishRecordStarted(*record, elapsed, roomOrNone(roomId));
}

// Speech recognition.

void ConversationState::publishOfflineAsrStarted(std::optional<RoomId> roomId, const signaling::AsrInfo& info,
                                                 std::string_view title)
{
    auto* initiator = findParticipantByWireId(info.initiatorId, title);
    if (!initiator)
        return;
    auto event = std::make_shared<events::OfflineASRStarted>();
    event->initiatorKey = toCommonKey(initiator->key());
    event->stenogramId = info.movieId;
    event->roomId = roomId;
    publish(std::move(event));
}

void ConversationState::update(const signaling::ASRStarted& message)
{
    const RoomId room = message.roomId.value_or(0);
    auto* slot = getAsrSlot(room, true);
    *slot = message.asrInfo;
    publishOfflineAsrStarted(message.roomId, message.asrInfo, notificationTitle(signaling::ASRStarted::kWireName));
}

void ConversationState::update(const signaling::ASRStopped& message)
{
    if (auto* slot = getAsrSlot(message.roomId.value_or(0), false))
        slot->reset();
    auto event = std::make_shared<events::OfflineASRStopped>();
    event->roomId = message.roomId;
    publish(std::move(event));
}

void ConversationState::applyAsrInfo(RoomId roomId, const std::optional<signaling::AsrInfo>& info,
                                     std::optional<signaling::AsrInfo>& slot, std::string_view title)
{
    if (slot) {
        if (info && info->movieId == slot->movieId)
            return;
        auto event = std::make_shared<events::OfflineASRStopped>();
        event->roomId = roomOrNone(roomId);
        publish(std::move(event));
        slot.reset();
    }
    if (!info)
        return;
    slot = info;
    publishOfflineAsrStarted(roomOrNone(roomId), *info, title);
}

void ConversationState::setRealtimeAsrActive(bool active)
{
    if (active == m_realtimeAsrActive)
        return;
    m_realtimeAsrActive = active;
    if (active)
        publish(std::make_shared<events::RealtimeASRStarted>());
    else
        publish(std::make_shared<events::RealtimeASRStopped>());
}

} // namespace calls
