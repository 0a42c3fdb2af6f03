#include "sdk/models/root_participant_list.h"

#include <QDebug>

#include "foundation/assert.h"
#include "sdk/models/self_participant_model.h"

namespace Models {

RootParticipantList::RootParticipantList(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter,
                                         SelfParticipantModel* selfParticipantModel)
    : m_selfParticipantModel(selfParticipantModel)
{
    setObjectName(QStringLiteral("RootParticipantList"));
    setEventsAdapter(std::move(eventsAdapter));
    // Connected after the room's own re-emission, so a departure is told before the new count.
    connect(getWaitingHallList(), &ParticipantList::gotParticipantLeft, this, [this] {
        if (m_totalWaitingCount > 0) {
            --m_totalWaitingCount;
        }
        Q_EMIT gotTotalWaitingCountUpdated(m_totalWaitingCount);
    });
    if (m_selfParticipantModel) {
        connect(m_selfParticipantModel, &SelfParticipantModel::gotDemotedFromAdmins, this, [this] { setTotalWaitingCount(0); });
    }
}

RootParticipantList::~RootParticipantList()
{
    m_participantRooms.clear();
    m_rooms.clear();
}

void RootParticipantList::setEventsAdapter(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter)
{
    m_eventsAdapter = std::move(eventsAdapter);
    ParticipantListEventsAdapter* adapter = m_eventsAdapter.data();
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantUpdated, this, &RootParticipantList::onParticipantUpdated);
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantUpdateBatch, this,
            &RootParticipantList::onParticipantUpdateBatch);
    connect(adapter, &ParticipantListEventsAdapter::gotParticipantLeft, this, &RootParticipantList::onParticipantLeft);
    connect(adapter, &ParticipantListEventsAdapter::gotChatRoomUpdated, this, &RootParticipantList::onChatRoomUpdated);
}

ParticipantList* RootParticipantList::getOrCreateRoomList(RoomId roomId)
{
    auto found = m_rooms.find(roomId);
    if (found == m_rooms.end()) {
        found = createRoom(roomId);
    }
    return found->second.data();
}

RootParticipantList::Rooms::iterator RootParticipantList::createRoom(RoomId roomId)
{
    Ui::Builders::ParticipantListBuilder builder;
    auto adapter = QSharedPointer<PassiveEventsAdapterImpl>::create(m_eventsAdapter);
    QSharedPointer<ParticipantList> list = builder.build(std::move(adapter), m_selfParticipantModel);
    ParticipantList* room = list.data();
    connect(room, &ParticipantList::gotParticipantUpdated, this,
            [this, roomId](const qcalls::ParticipantUpdated& event) { Q_EMIT gotParticipantUpdated(roomId, event); });
    connect(room, &ParticipantList::gotParticipantBatchUpdated, this,
            [this, roomId](const qcalls::ParticipantUpdateBatch& batch) { Q_EMIT gotParticipantBatchUpdated(roomId, batch); });
    connect(room, &ParticipantList::gotParticipantStateCreated, this,
            [this, roomId](const calls::ParticipantKeyCommon& key, const SDK::ParticipantStatePtr& state) {
                Q_EMIT gotParticipantStateCreated(roomId, key, state);
            });
    connect(room, &ParticipantList::gotInCallCountUpdated, this,
            [this, roomId](size_t count) { Q_EMIT gotInRoomCountUpdated(roomId, count); });
    connect(room, &ParticipantList::gotOthersHandsUpCountUpdated, this,
            [this, roomId](size_t count) { Q_EMIT gotOthersHandsUpCountUpdated(roomId, count); });
    connect(room, &ParticipantList::gotParticipantBatchStarted, this,
            [this, roomId] { Q_EMIT gotParticipantBatchStarted(roomId); });
    connect(room, &ParticipantList::gotParticipantBatchEnded, this, [this, roomId] { Q_EMIT gotParticipantBatchEnded(roomId); });
    connect(room, &ParticipantList::gotParticipantLeft, this,
            [this, roomId](const qcalls::ParticipantLeft& event) { Q_EMIT gotParticipantLeft(roomId, event); });
    connect(room, &ParticipantList::gotParticipantAudioLevel, this,
            [this, roomId](const calls::ParticipantKeyCommon& key, uint8_t level) {
                Q_EMIT gotParticipantAudioLevel(roomId, key, level);
            });
    connect(room, &ParticipantList::gotTalkingParticipantsUpdated, this,
            [this, roomId] { Q_EMIT gotTalkingParticipantsUpdated(roomId); });
    auto [entry, inserted] = m_rooms.emplace(roomId, std::move(list));
    CALLS_ASSERT(inserted);
    return entry;
}

SDK::ParticipantKeySet RootParticipantList::getRoomParticipants(RoomId roomId) const
{
    const auto found = m_rooms.find(roomId);
    return found != m_rooms.end() ? found->second->getParticipants() : SDK::ParticipantKeySet();
}

SDK::ParticipantStatePtr RootParticipantList::getParticipantState(const calls::ParticipantKeyCommon& key)
{
    const std::optional<RoomId> room = findParticipantRoom(key);
    return room ? getOrCreateRoomList(*room)->getParticipantState(key) : nullptr;
}

std::optional<RootParticipantList::RoomId> RootParticipantList::findParticipantRoom(const calls::ParticipantKeyCommon& key) const
{
    const auto found = m_participantRooms.find(key);
    return found != m_participantRooms.end() ? std::optional<RoomId>(found->second) : std::nullopt;
}

void RootParticipantList::setTotalWaitingCount(std::size_t count)
{
    m_totalWaitingCount = count;
    Q_EMIT gotTotalWaitingCountUpdated(count);
}

std::size_t RootParticipantList::getTotalInCallCount() const
{
    std::size_t total = 0;
    for (const auto& [roomId, list] : m_rooms) {
        total += list->getInCallCount();
    }
    return total;
}

void RootParticipantList::onParticipantUpdated(const qcalls::ParticipantUpdated& event)
{
    const std::optional<RoomId> oldRoom = findParticipantRoom(event.key);
    const RoomId newRoom = event.state.restricted ? WAITING_HALL : event.state.roomId.value_or(MAIN_ROOM);
    if (oldRoom && *oldRoom != newRoom) {
        Q_EMIT getOrCreateRoomList(*oldRoom)->getEventsAdapter()->gotParticipantLeft(qcalls::ParticipantLeft{event.key, false});
    }
    m_participantRooms.insert_or_assign(event.key, newRoom);
    Q_EMIT getOrCreateRoomList(newRoom)->getEventsAdapter()->gotParticipantUpdated(event);
}

void RootParticipantList::onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch)
{
    for (const qcalls::ParticipantUpdated& update : batch) {
        onParticipantUpdated(update);
    }
}

void RootParticipantList::onParticipantLeft(const qcalls::ParticipantLeft& event)
{
    const auto found = m_participantRooms.find(event.key);
    if (found == m_participantRooms.end()) {
        // Nothing was routed for this participant, so no room holds it.
        CALLS_ASSERT_MSG(false, "optional.has_value()");
        return;
    }
    const RoomId roomId = found->second;
    m_participantRooms.erase(found);
    const auto room = m_rooms.find(roomId);
    if (room == m_rooms.end()) {
        CALLS_ASSERT(room != m_rooms.end());
        return;
    }
    Q_EMIT room->second->getEventsAdapter()->gotParticipantLeft(event);
    Q_EMIT gotParticipantLeftCall(event);
}

void RootParticipantList::onChatRoomUpdated(const qcalls::ChatRoomUpdated& event)
{
    setTotalWaitingCount(static_cast<std::size_t>(std::max<std::int32_t>(event.totalWaitingCount, 0)));
}

} // namespace Models

namespace Ui::Builders {

QSharedPointer<Models::RootParticipantList>
RootParticipantListBuilder::build(QSharedPointer<Models::ParticipantListEventsAdapter> eventsAdapter,
                                  Models::SelfParticipantModel* selfParticipantModel)
{
    return QSharedPointer<Models::RootParticipantList>::create(std::move(eventsAdapter), selfParticipantModel);
}

} // namespace Ui::Builders
