#pragma once

#include <QObject>
#include <QSharedPointer>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "sdk/models/participant_list.h"

namespace SDK {
using RoomId = std::int64_t;
using ParticipantKey = calls::ParticipantKeyCommon;
using ParticipantUpdatedEvent = qcalls::ParticipantUpdated;
using ParticipantUpdateBatch = qcalls::ParticipantUpdateBatch;
} // namespace SDK

namespace Models {

class SelfParticipantModel;

// The participants of one call sorted into rooms: the main room (0), the waiting hall and the
// session rooms, one participant list each. Every room list's signals come out here with the room
// id in front.
class RootParticipantList : public QObject {
    Q_OBJECT

public:
    using RoomId = std::int64_t;
    static constexpr RoomId MAIN_ROOM = 0;
    static constexpr RoomId WAITING_HALL = -2;

    RootParticipantList(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter, SelfParticipantModel* selfParticipantModel);
    ~RootParticipantList() override;

    ParticipantList* getOrCreateRoomList(RoomId roomId);
    // No list is created for a room without one.
    SDK::ParticipantKeySet getRoomParticipants(RoomId roomId) const;
    SDK::ParticipantStatePtr getParticipantState(const calls::ParticipantKeyCommon& key);
    std::size_t getTotalWaitingCount() const { return m_totalWaitingCount; }
    std::optional<RoomId> findParticipantRoom(const calls::ParticipantKeyCommon& key) const;
    void setTotalWaitingCount(std::size_t count);
    ParticipantList* getWaitingHallList() { return getOrCreateRoomList(WAITING_HALL); }
    std::size_t getTotalInCallCount() const;
    bool hasRoomList(RoomId roomId) const { return m_rooms.count(roomId) != 0; }

Q_SIGNALS:
    void gotParticipantBatchStarted(SDK::RoomId roomId);
    void gotParticipantBatchEnded(SDK::RoomId roomId);
    void gotParticipantStateCreated(SDK::RoomId roomId, SDK::ParticipantKey key, SDK::ParticipantStatePtr state);
    void gotInRoomCountUpdated(SDK::RoomId roomId, size_t count);
    void gotOthersHandsUpCountUpdated(SDK::RoomId roomId, size_t count);
    void gotParticipantLeft(SDK::RoomId roomId, qcalls::ParticipantLeft event);
    void gotParticipantLeftCall(qcalls::ParticipantLeft event);
    void gotParticipantAudioLevel(SDK::RoomId roomId, SDK::ParticipantKey key, uint8_t audioLevel);
    void gotParticipantUpdated(SDK::RoomId roomId, SDK::ParticipantUpdatedEvent event);
    void gotParticipantBatchUpdated(SDK::RoomId roomId, SDK::ParticipantUpdateBatch batch);
    void gotTalkingParticipantsUpdated(SDK::RoomId roomId);
    void gotTotalWaitingCountUpdated(size_t count);
    void gotInRoomRaisedHandsCountUpdated(calls::RoomId roomId, size_t count);

private:
    using Rooms = std::unordered_map<RoomId, QSharedPointer<ParticipantList>>;

    void setEventsAdapter(QSharedPointer<ParticipantListEventsAdapter> eventsAdapter);
    Rooms::iterator createRoom(RoomId roomId);
    void onParticipantUpdated(const qcalls::ParticipantUpdated& event);
    void onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch);
    void onParticipantLeft(const qcalls::ParticipantLeft& event);
    void onChatRoomUpdated(const qcalls::ChatRoomUpdated& event);

    SelfParticipantModel* m_selfParticipantModel;
    QSharedPointer<ParticipantListEventsAdapter> m_eventsAdapter;
    Rooms m_rooms;
    std::unordered_map<calls::ParticipantKeyCommon, RoomId> m_participantRooms;
    std::size_t m_totalWaitingCount = 0;
};

} // namespace Models

namespace Ui::Builders {

class RootParticipantListBuilder : public rurud_calls_sdk::impl::core::SDKBuilderBase {
public:
    QSharedPointer<Models::RootParticipantList> build(QSharedPointer<Models::ParticipantListEventsAdapter> eventsAdapter,
                                                      Models::SelfParticipantModel* selfParticipantModel);
};

} // namespace Ui::Builders
