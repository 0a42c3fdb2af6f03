#include "sdk/models/participants_model.h"

#include <QDebug>

#include "foundation/assert.h"

namespace Models {

ParticipantsModel::ParticipantsModel(account::AccountKey accountKey)
    : m_accountKey(std::move(accountKey))
{
    setObjectName(QStringLiteral("ParticipantsModel"));
}

ParticipantsModel::~ParticipantsModel()
{
    if (m_participantsDataModel) {
        m_participantsDataModel->deinit();
    }
    m_participantsDataModel.reset();
}

void ParticipantsModel::setCallsAdaptor(qcalls::CallsAdaptor* adaptor)
{
    m_callsAdaptor = adaptor;
    if (!adaptor) {
        return;
    }
    connect(adaptor, &qcalls::CallsAdaptor::gotParticipantUpdateBatch, this, &ParticipantsModel::onParticipantUpdateBatch);
    connect(adaptor, &qcalls::CallsAdaptor::gotParticipantUpdated, this,
            [this](const qcalls::ParticipantUpdated& event) { onParticipantUpdateBatch(qcalls::ParticipantUpdateBatch{event}); });
    connect(adaptor, &qcalls::CallsAdaptor::gotParticipantLeft, this,
            [this](const qcalls::ParticipantLeft& event) { onParticipantLeft(event.key); });
}

void ParticipantsModel::init(account::InCallDataModelsFactory& factory, bool isAnonymous)
{
    if (m_participantsDataModel || !m_callsAdaptor) {
        return;
    }
    m_participantsDataModel = factory.createParticipantsDataModel();
    if (!m_participantsDataModel) {
        CALLS_ASSERT(m_participantsDataModel);
        return;
    }
    connect(m_participantsDataModel.get(), &account::ParticipantsDataModel::gotUpdated, this,
            [this](const std::vector<account::ParticipantEntity>& participants) { onParticipantsDataUpdated(participants); });
    connect(m_participantsDataModel.get(), &account::ParticipantsDataModel::gotUpdateError, this,
            [this](const std::vector<account::EntityId>& ids) { onParticipantsDataUpdateError(ids); });
    // The local user's entry needs the account's self data model, which no account offers yet.
    Q_UNUSED(isAnonymous)
    m_callsAdaptor->requestParticipantsUpdates();
}

std::optional<account::EntityId> ParticipantsModel::getEntityId(const calls::ParticipantKeyCommon& key) const
{
    const auto& byKey = m_participants.get<ByKey>();
    if (const auto found = byKey.find(key); found != byKey.end()) {
        return found->entityId;
    }
    if (!m_participantsDataModel) {
        return std::nullopt;
    }
    account::EntityId id = m_participantsDataModel->resolveKey(key);
    return id.isValid() ? std::optional<account::EntityId>(std::move(id)) : std::nullopt;
}

bool ParticipantsModel::contains(const account::EntityId& id) const { return m_participants.get<ByEntityId>().count(id) != 0; }

bool ParticipantsModel::contains(const calls::ParticipantKeyCommon& key) const
{
    return m_participants.get<ByKey>().count(key) != 0;
}

SDK::ParticipantInfoPtr ParticipantsModel::peekParticipantInfo(const account::EntityId& id) const
{
    const auto& byId = m_participants.get<ByEntityId>();
    const auto found = byId.find(id);
    return found != byId.end() ? found->info : nullptr;
}

SDK::ParticipantInfoPtr ParticipantsModel::peekParticipantInfo(const calls::ParticipantKeyCommon& key) const
{
    const auto& byKey = m_participants.get<ByKey>();
    const auto found = byKey.find(key);
    return found != byKey.end() ? found->info : nullptr;
}

SDK::ParticipantInfoPtr ParticipantsModel::getParticipantInfo(const calls::ParticipantKeyCommon& key)
{
    const auto& byKey = m_participants.get<ByKey>();
    auto found = byKey.find(key);
    if (found == byKey.end()) {
        return nullptr;
    }
    if (found->info || !m_participantsDataModel) {
        return found->info;
    }
    m_participantsDataModel->update({found->entityId}, true);
    // A data model that answers at once has changed the entry meanwhile.
    found = byKey.find(key);
    return found != byKey.end() ? found->info : nullptr;
}

void ParticipantsModel::queryParticipantsInfo(const KeyGenerator& next, std::size_t count, bool force)
{
    if (count == 0 || !next || !m_participantsDataModel) {
        return;
    }
    const auto& byKey = m_participants.get<ByKey>();
    std::vector<account::EntityId> ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const calls::ParticipantKeyCommon& key = next();
        if (!calls::isValid(key)) {
            continue;
        }
        account::EntityId id;
        if (const auto found = byKey.find(key); found != byKey.end()) {
            if (!force && found->info) {
                continue;
            }
            id = found->entityId;
        } else {
            id = m_participantsDataModel->resolveKey(key);
        }
        if (id.isValid()) {
            ids.push_back(std::move(id));
        }
    }
    if (!ids.empty()) {
        m_participantsDataModel->update(ids, true);
    }
}

std::vector<calls::ParticipantKeyCommon> ParticipantsModel::getParticipantsInCall() const
{
    std::vector<calls::ParticipantKeyCommon> keys;
    keys.reserve(m_participants.size());
    for (const ParticipantEntry& entry : m_participants) {
        keys.push_back(entry.key);
    }
    return keys;
}

void ParticipantsModel::onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch)
{
    if (!m_participantsDataModel) {
        return;
    }
    std::vector<const qcalls::ParticipantUpdated*> remaining;
    remaining.reserve(batch.size());
    for (const qcalls::ParticipantUpdated& update : batch) {
        if (update.state.roomId && *update.state.roomId == -1) {
            onParticipantLeft(update.key);
        } else {
            remaining.push_back(&update);
        }
    }
    applyParticipantUpdates(remaining);
    m_participantsInCallMaxSize = std::max(m_participantsInCallMaxSize, m_participants.size());
}

void ParticipantsModel::applyParticipantUpdates(const std::vector<const qcalls::ParticipantUpdated*>& updates)
{
    if (!m_participantsDataModel || updates.empty()) {
        return;
    }
    std::vector<calls::ParticipantKeyCommon> keys;
    std::vector<account::EntityId> toRequest;
    std::vector<account::EntityId> toCancel;
    keys.reserve(updates.size());
    auto& byKey = m_participants.get<ByKey>();
    for (const qcalls::ParticipantUpdated* update : updates) {
        keys.push_back(update->key);
        const calls::ParticipantKeyCommon& lookupKey = calls::isValid(update->externalKey) ? update->externalKey : update->key;
        const auto found = byKey.find(update->key);
        if (found == byKey.end()) {
            account::EntityId id = m_participantsDataModel->resolveKey(lookupKey);
            // A second device of a known entity gets no entry of its own, but its id is asked for.
            byKey.insert(ParticipantEntry{update->key, lookupKey, id, nullptr});
            toRequest.push_back(std::move(id));
            continue;
        }
        if (found->lookupKey == lookupKey) {
            continue;
        }
        account::EntityId oldId = m_participantsDataModel->resolveKey(found->lookupKey);
        account::EntityId newId = m_participantsDataModel->resolveKey(lookupKey);
        // On a collision with another entry's id the modified entry is dropped.
        byKey.modify(found, [&](ParticipantEntry& entry) {
            entry.lookupKey = lookupKey;
            entry.entityId = newId;
        });
        toRequest.push_back(std::move(newId));
        toCancel.push_back(std::move(oldId));
    }
    if (!toCancel.empty()) {
        m_participantsDataModel->cancel(toCancel);
    }
    if (!toRequest.empty()) {
        m_participantsDataModel->update(toRequest, false);
    }
    Q_EMIT gotUpdated(std::move(keys));
}

void ParticipantsModel::onParticipantLeft(const calls::ParticipantKeyCommon& key)
{
    m_participants.get<ByKey>().erase(key);
    if (m_participantsDataModel) {
        m_participantsDataModel->cancel({m_participantsDataModel->resolveKey(key)});
    }
    Q_EMIT gotLeft(key);
}

void ParticipantsModel::onParticipantsDataUpdated(const std::vector<account::ParticipantEntity>& participants)
{
    std::vector<calls::ParticipantKeyCommon> keys;
    keys.reserve(participants.size());
    auto& byId = m_participants.get<ByEntityId>();
    for (const account::ParticipantEntity& entity : participants) {
        const auto found = byId.find(entity.getEntityId());
        if (found == byId.end()) {
            continue;
        }
        m_failedAttempts.erase(found->entityId);
        auto info = std::make_shared<account::ParticipantInfo>(found->key, entity);
        byId.modify(found, [&](ParticipantEntry& entry) { entry.info = std::move(info); });
        keys.push_back(found->key);
    }
    Q_EMIT gotUpdated(std::move(keys));
}

void ParticipantsModel::onParticipantsDataUpdateError(const std::vector<account::EntityId>& ids)
{
    if (!m_participantsDataModel || ids.empty()) {
        return;
    }
    std::vector<account::EntityId> kept;
    const auto& byId = m_participants.get<ByEntityId>();
    for (const account::EntityId& id : ids) {
        if (byId.count(id) == 0) {
            continue;
        }
        qDebug() << "ParticipantsModel: got update error";
        // A data model that keeps failing would otherwise be asked again forever, and one that
        // fails at once would recurse.
        if (++m_failedAttempts[id] > maxUpdateRetries) {
            qWarning() << "ParticipantsModel::onParticipantsDataUpdateError(): giving up on" << id.toString().c_str();
            m_failedAttempts.erase(id);
            continue;
        }
        kept.push_back(id);
    }
    if (!kept.empty()) {
        m_participantsDataModel->update(kept, false);
    }
}

} // namespace Models
