#include "sdk/models/participant_list_events_adapter.h"

namespace Models {

namespace {

const QString& emptyCallId()
{
    static const QString empty;
    return empty;
}

} // namespace

ParticipantListEventsAdapter::ParticipantListEventsAdapter() { setObjectName(QStringLiteral("ParticipantListEventsAdapter")); }

CallsEventsAdapterImpl::CallsEventsAdapterImpl() { setObjectName(QStringLiteral("CallsEventsAdapterImpl")); }

void CallsEventsAdapterImpl::setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor)
{
    m_callsAdaptor = std::move(adaptor);
    if (!m_callsAdaptor) {
        return;
    }
    qcalls::CallsAdaptor* source = m_callsAdaptor.get();
    connect(source, &qcalls::CallsAdaptor::gotParticipantUpdated, this, &ParticipantListEventsAdapter::gotParticipantUpdated);
    connect(source, &qcalls::CallsAdaptor::gotParticipantUpdateBatch, this,
            &ParticipantListEventsAdapter::gotParticipantUpdateBatch);
    connect(source, &qcalls::CallsAdaptor::gotParticipantLeft, this, &ParticipantListEventsAdapter::gotParticipantLeft);
    qcalls::CallsAdaptor::registerParticipantKeyMetaType();
    // Levels come often; relaying them later keeps the core adaptor's emission short.
    connect(source, &qcalls::CallsAdaptor::gotParticipantAudioLevel, this,
            &ParticipantListEventsAdapter::gotParticipantAudioLevel, Qt::QueuedConnection);
    connect(source, &qcalls::CallsAdaptor::gotChatRoomUpdated, this, &ParticipantListEventsAdapter::gotChatRoomUpdated);
}

const QString& CallsEventsAdapterImpl::getCallId() const
{
    if (!m_callsAdaptor) {
        return emptyCallId();
    }
    m_callId = m_callsAdaptor->getCallId();
    return m_callId;
}

PassiveEventsAdapterImpl::PassiveEventsAdapterImpl(QSharedPointer<ParticipantListEventsAdapter> source)
    : m_source(std::move(source))
{
    setObjectName(QStringLiteral("PassiveEventsAdapterImpl"));
}

const QString& PassiveEventsAdapterImpl::getCallId() const { return m_source ? m_source->getCallId() : emptyCallId(); }

} // namespace Models
