#include "account/orvane_participants_data_model.h"

#include <QDebug>

#include <algorithm>

#include "foundation/assert.h"
#include "ipc/ipc_requests.h"

namespace account {

namespace {

// One sequence for every participants model of the process.
IpcRequestIds g_requestIds(QStringLiteral("rvpi"));

const std::string& idText(const EntityId& id) { return id.toString(); }

} // namespace

OrvaneParticipantsDataModelImpl::OrvaneParticipantsDataModelImpl(UnmanagedContainer* container, QString ownerId,
                                                                 QString factoryText, IpcServerAdapter& adapter,
                                                                 std::chrono::milliseconds requestTimeout)
    : ParticipantsDataModel(container)
    , m_ownerId(std::move(ownerId))
    , m_factoryText(std::move(factoryText))
    , m_adapter(adapter)
    , m_requestTimeout(requestTimeout)
{
    // Answers come from the RPC threads; they are handled on this model's thread in arrival order.
    connect(&m_adapter, &IpcServerAdapter::gotPartiesInfo, this, &OrvaneParticipantsDataModelImpl::onPartiesInfo,
            Qt::QueuedConnection);
}

void OrvaneParticipantsDataModelImpl::deinit()
{
    if (!isActive()) {
        qWarning() << "OrvaneParticipantsDataModelImpl:deinit(): already inactive, ignore";
        return;
    }
    deactivate();
}

EntityId OrvaneParticipantsDataModelImpl::resolveKey(const calls::ParticipantKeyCommon& key)
{
    if (key.isExternal()) {
        // The core reads an empty id text as the number 0; an empty id names nobody.
        const bool hasIdText = !std::get<calls::ParticipantKeyExternal>(key).id.empty();
        if (const std::optional<std::int64_t> number = hasIdText ? calls::toNumericId(key) : std::nullopt) {
            return EntityId(*number, EntityKind::User);
        }
        std::string text = calls::toString(key);
        if (!text.empty()) {
            return EntityId(std::move(text), EntityKind::User);
        }
        CALLS_ASSERT_MSG(false, "failed to build a party key from integer or string");
        return EntityId();
    }
    if (calls::isValid(key)) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "!key", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler,
                                "unexpected party key type, a valid key shall be of the external type");
    }
    return EntityId();
}

void OrvaneParticipantsDataModelImpl::update(const std::vector<EntityId>& ids, bool prioritised)
{
    if (!isActive()) {
        qWarning() << "OrvaneParticipantsDataModelImpl:update(): already inactive, ignore";
        return;
    }
    if (ids.empty()) {
        qWarning() << "OrvaneParticipantsDataModelImpl:update(): empty party ID set is requested";
        return;
    }
    for (const EntityId& id : ids) {
        const std::string& text = idText(id);
        if (m_inFlightIds.count(text) != 0) {
            continue;
        }
        if (m_queuedIds.count(text) != 0) {
            if (prioritised && m_pendingIds.front() != text) {
                m_pendingIds.erase(std::find(m_pendingIds.begin(), m_pendingIds.end(), text));
                m_pendingIds.push_front(text);
            }
            continue;
        }
        if (prioritised) {
            m_pendingIds.push_front(text);
        } else {
            m_pendingIds.push_back(text);
        }
        m_queuedIds.insert(text);
    }
    requestNextPartyBatch();
}

void OrvaneParticipantsDataModelImpl::cancel(const std::vector<EntityId>& ids)
{
    if (!isActive()) {
        qWarning() << "OrvaneParticipantsDataModelImpl:cancel(): already inactive, ignore";
        return;
    }
    std::size_t alreadyRequested = 0;
    for (const EntityId& id : ids) {
        const std::string& text = idText(id);
        if (m_queuedIds.erase(text) != 0) {
            m_pendingIds.erase(std::find(m_pendingIds.begin(), m_pendingIds.end(), text));
        } else if (m_inFlightIds.count(text) != 0) {
            ++alreadyRequested;
        }
    }
    if (alreadyRequested != 0) {
        qInfo() << "OrvaneParticipantsDataModelImpl:cancel(): parties info is already requested for" << alreadyRequested
                << "ones, can't just clean up them from the queue, should use the cancellation API";
    }
}

QString OrvaneParticipantsDataModelImpl::createNextRequestId() { return g_requestIds.next(); }

void OrvaneParticipantsDataModelImpl::prepareNextPartyBatch()
{
    while (!m_pendingIds.empty() && m_nextBatch.size() < kMaxBatchSize) {
        std::string text = std::move(m_pendingIds.front());
        m_pendingIds.pop_front();
        m_queuedIds.erase(text);
        m_inFlightIds.insert(text);
        m_nextBatch.push_back(std::move(text));
    }
}

void OrvaneParticipantsDataModelImpl::requestNextPartyBatch()
{
    qDebug() << "OrvaneParticipantsDataModelImpl:requestNextPartyBatch()";
    if (m_currentRequestId) {
        return;
    }
    prepareNextPartyBatch();
    if (m_nextBatch.empty()) {
        return;
    }
    qInfo() << "OrvaneParticipantsDataModelImpl:requestNextPartyBatch(): size =" << m_nextBatch.size();
    m_currentRequestId = createNextRequestId();
    const QString requestId = *m_currentRequestId;
    Q_EMIT m_adapter.notifyNeedPartiesInfo(requestId, m_ownerId, std::exchange(m_nextBatch, {}));
    armIpcAnswerDeadline(*this, m_requestTimeout, [this, requestId] { onRequestTimeout(requestId); });
}

void OrvaneParticipantsDataModelImpl::onPartiesInfo(std::optional<SDK::ApiReqId> requestId, SDK::ApiUserId,
                                                    SDK::ParticipantEntityVec parties)
{
    qInfo().noquote().nospace() << "OrvaneParticipantsDataModelImpl:onPartiesInfo(): parties.size() = " << parties.size()
                                << " (expected " << m_inFlightIds.size()
                                << "), reqId = " << (requestId ? *requestId : QStringLiteral("N/A"));
    // Every participants model hears every answer; each publishes it, only the asking one moves on.
    Q_EMIT gotUpdated(std::move(parties));
    if (requestId.has_value() != m_currentRequestId.has_value()) {
        return;
    }
    if (requestId && *requestId != *m_currentRequestId) {
        return;
    }
    m_currentRequestId.reset();
    m_inFlightIds.clear();
    requestNextPartyBatch();
}

void OrvaneParticipantsDataModelImpl::onRequestTimeout(const QString& requestId)
{
    if (!m_currentRequestId || *m_currentRequestId != requestId) {
        return;
    }
    qWarning().noquote() << "OrvaneParticipantsDataModelImpl:onRequestTimeout():" << requestId;
    // The lost batch is dropped, not queued again.
    m_currentRequestId.reset();
    m_inFlightIds.clear();
    requestNextPartyBatch();
}

} // namespace account
