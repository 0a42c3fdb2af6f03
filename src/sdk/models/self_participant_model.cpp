#include "sdk/models/self_participant_model.h"

#include "sdk/models/participants_model.h"

namespace Models {

SelfParticipantModel::SelfParticipantModel(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("SelfParticipantModel"));
}

SelfParticipantModelImpl::SelfParticipantModelImpl(ParticipantsModel* participantsModel, QObject* parent)
    : SelfParticipantModel(parent)
    , m_participantsModel(participantsModel)
{
    setObjectName(QStringLiteral("SelfParticipantModelImpl"));
    if (m_participantsModel) {
        connect(m_participantsModel, &ParticipantsModel::gotUpdated, this, &SelfParticipantModelImpl::onParticipantsUpdated);
    }
}

void SelfParticipantModelImpl::setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor)
{
    m_callsAdaptor = std::move(adaptor);
    if (!m_callsAdaptor) {
        return;
    }
    connect(m_callsAdaptor.get(), &qcalls::CallsAdaptor::gotParticipantUpdated, this,
            &SelfParticipantModelImpl::onParticipantUpdated);
    connect(m_callsAdaptor.get(), &qcalls::CallsAdaptor::gotParticipantUpdateBatch, this,
            &SelfParticipantModelImpl::onParticipantUpdateBatch);
}

void SelfParticipantModelImpl::resetState()
{
    m_selfState.reset();
    m_roles.reset();
    Q_EMIT gotStateReset();
}

void SelfParticipantModelImpl::forceRoleUpdate()
{
    if (m_roles) {
        Q_EMIT gotRoleChanged(*m_roles);
    }
}

bool SelfParticipantModelImpl::isMyselfAdmin() const { return m_roles && m_roles->admin; }

std::optional<bool> SelfParticipantModelImpl::isMyselfCreator() const
{
    return m_roles ? std::optional<bool>(m_roles->creator) : std::nullopt;
}

bool SelfParticipantModelImpl::isMyselfAdminOrCreator() const { return isMyselfAdmin() || isMyselfCreator().value_or(false); }

bool SelfParticipantModelImpl::isMyEntity(const account::EntityId& id) const
{
    return m_selfInfo && m_selfInfo->getEntityId() == id;
}

bool SelfParticipantModelImpl::isMyRecord(std::int64_t recordOwnerId) const
{
    if (!m_callsAdaptor) {
        return false;
    }
    const std::optional<std::int64_t> id = calls::toNumericId(m_callsAdaptor->getSelfParticipantKey());
    return id && *id == recordOwnerId;
}

bool SelfParticipantModelImpl::isMyself(const calls::ParticipantKeyCommon& key) const
{
    return calls::isValid(key) && m_callsAdaptor && key == m_callsAdaptor->getSelfParticipantKey();
}

bool SelfParticipantModelImpl::isMyselfById(const calls::ParticipantKeyCommon& key) const
{
    return m_callsAdaptor && calls::isValid(key) && calls::isSameParticipant(key, m_callsAdaptor->getSelfParticipantKey());
}

bool SelfParticipantModelImpl::isMeFromAnotherDevice(const calls::ParticipantKeyCommon& key) const
{
    if (!isMyselfById(key)) {
        return false;
    }
    return calls::getDeviceIndex(key) != calls::getDeviceIndex(m_callsAdaptor->getSelfParticipantKey());
}

calls::ParticipantKeyCommon SelfParticipantModelImpl::getSelfParticipantKey() const
{
    return m_callsAdaptor ? m_callsAdaptor->getSelfParticipantKey() : calls::ParticipantKeyCommon();
}

const calls::ParticipantState& SelfParticipantModelImpl::getSelfParticipantStateRef() const
{
    static const calls::ParticipantState none;
    return m_selfState ? *m_selfState : none;
}

const account::ParticipantInfo& SelfParticipantModelImpl::getSelfParticipantInfo() const
{
    static const account::ParticipantInfo none;
    return m_selfInfo ? *m_selfInfo : none;
}

calls::ParticipantTypeRurud SelfParticipantModelImpl::getSelfEntityType() const
{
    return m_selfInfo ? m_selfInfo->getParticipantType() : m_entityType;
}

void SelfParticipantModelImpl::onParticipantsUpdated(const std::vector<calls::ParticipantKeyCommon>& keys)
{
    if (!m_callsAdaptor) {
        return;
    }
    const calls::ParticipantKeyCommon self = m_callsAdaptor->getSelfParticipantKey();
    for (const calls::ParticipantKeyCommon& key : keys) {
        if (!(key == self)) {
            continue;
        }
        if (SDK::ParticipantInfoPtr info = m_participantsModel->getParticipantInfo(key)) {
            setSelfInfo(std::move(info));
        }
    }
}

void SelfParticipantModelImpl::onParticipantUpdated(const qcalls::ParticipantUpdated& update)
{
    if (isMyself(update.key)) {
        setSelfState(update.state);
    }
}

void SelfParticipantModelImpl::onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch)
{
    for (const qcalls::ParticipantUpdated& update : batch) {
        onParticipantUpdated(update);
    }
}

void SelfParticipantModelImpl::setRoles(const calls::ParticipantRoles& roles)
{
    if (!m_roles) {
        m_roles = roles;
        Q_EMIT gotRoleChanged(roles);
        return;
    }
    if (*m_roles == roles) {
        return;
    }
    const bool wasPrivileged = isMyselfAdminOrCreator();
    const bool isPrivileged = roles.admin || roles.creator;
    m_roles = roles;
    Q_EMIT gotRoleChanged(roles);
    if (!wasPrivileged && isPrivileged) {
        Q_EMIT gotAdminRights();
    } else if (wasPrivileged && !isPrivileged) {
        Q_EMIT gotDemotedFromAdmins();
    }
}

void SelfParticipantModelImpl::setSelfState(const calls::ParticipantState& state)
{
    bool restrictedChanged = true;
    if (m_selfState) {
        restrictedChanged = m_selfState->restricted != state.restricted;
        if (*m_selfState == state) {
            return;
        }
        *m_selfState = state;
    } else {
        m_selfState = state;
    }
    Q_EMIT gotSelfStateUpdated();
    if (state.roles) {
        setRoles(*state.roles);
    }
    if (restrictedChanged) {
        Q_EMIT gotRestrictedChanged();
    }
}

void SelfParticipantModelImpl::setSelfInfo(std::shared_ptr<const account::ParticipantInfo> info)
{
    const calls::ParticipantTypeRurud type = info->getParticipantType();
    const bool first = !m_selfInfo;
    m_selfInfo = std::move(info);
    if (first || type != m_entityType) {
        m_entityType = type;
        Q_EMIT gotSelfStateUpdated();
        Q_EMIT gotEntityTypeChanged(type);
        return;
    }
    Q_EMIT gotSelfStateUpdated();
}

} // namespace Models
