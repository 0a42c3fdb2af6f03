#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <memory>

#include "sdk/adaptor/calls_adaptor.h"

// The participant events of one call, as the participant lists receive them: from the call's core
// adaptor for the whole call, or from the root list for one room.
namespace Models {

class ParticipantListEventsAdapter : public QObject {
    Q_OBJECT

public:
    ParticipantListEventsAdapter();

    virtual const QString& getCallId() const = 0;

Q_SIGNALS:
    void gotParticipantUpdated(qcalls::ParticipantUpdated event);
    void gotParticipantLeft(qcalls::ParticipantLeft event);
    void gotParticipantUpdateBatch(qcalls::ParticipantUpdateBatch batch);
    void gotParticipantAudioLevel(calls::ParticipantKeyCommon key, uint8_t audioLevel);
    void gotChatRoomUpdated(qcalls::ChatRoomUpdated event);
};

// Relays the participant events of the call's core adaptor.
class CallsEventsAdapterImpl : public ParticipantListEventsAdapter {
    Q_OBJECT

public:
    CallsEventsAdapterImpl();

    // Connections to an earlier adaptor stay; the per-call model hands over one adaptor.
    void setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor);
    const QString& getCallId() const override;

private:
    std::shared_ptr<qcalls::CallsAdaptor> m_callsAdaptor;
    // The adaptor answers its call id by value; the reference handed out stays valid until the next call.
    mutable QString m_callId;
};

// A room's adapter: connects to nothing, the root list emits its signals for the room's events.
class PassiveEventsAdapterImpl : public ParticipantListEventsAdapter {
    Q_OBJECT

public:
    explicit PassiveEventsAdapterImpl(QSharedPointer<ParticipantListEventsAdapter> source);

    const QString& getCallId() const override;

private:
    QSharedPointer<ParticipantListEventsAdapter> m_source;
};

} // namespace Models
