#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sdk/account/entity_id.h"
#include "sdk/account/participant_info.h"
#include "sdk/adaptor/calls_adaptor.h"

namespace Models {

class ParticipantsModel;

// What a call knows of the local participant: roles, state as the core reports it, info from the
// account layer, and whether a key, entity or record owner is the local participant.
class SelfParticipantModel : public QObject {
    Q_OBJECT

public:
    explicit SelfParticipantModel(QObject* parent);

    virtual void setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor) = 0;
    virtual void resetState() = 0;
    virtual void forceRoleUpdate() = 0;
    virtual bool isMyselfAdmin() const = 0;
    virtual std::optional<bool> isMyselfCreator() const = 0;
    virtual bool isMyselfAdminOrCreator() const = 0;
    virtual bool isMyEntity(const account::EntityId& id) const = 0;
    virtual bool isMyRecord(std::int64_t recordOwnerId) const = 0;
    // The same key, device included.
    virtual bool isMyself(const calls::ParticipantKeyCommon& key) const = 0;
    // The same participant on any device.
    virtual bool isMyselfById(const calls::ParticipantKeyCommon& key) const = 0;
    virtual bool isMeFromAnotherDevice(const calls::ParticipantKeyCommon& key) const = 0;
    virtual calls::ParticipantKeyCommon getSelfParticipantKey() const = 0;
    virtual const calls::ParticipantState& getSelfParticipantStateRef() const = 0;
    virtual const account::ParticipantInfo& getSelfParticipantInfo() const = 0;
    virtual calls::ParticipantTypeRurud getSelfEntityType() const = 0;

Q_SIGNALS:
    void gotAdminRights();
    void gotDemotedFromAdmins();
    void gotRoleChanged(calls::ParticipantRoles roles);
    void gotEntityTypeChanged(calls::ParticipantTypeRurud);
    void gotSelfStateUpdated();
    void gotStateReset();
    void gotRestrictedChanged();
};

class SelfParticipantModelImpl : public SelfParticipantModel {
    Q_OBJECT

public:
    SelfParticipantModelImpl(ParticipantsModel* participantsModel, QObject* parent = nullptr);

    void setCallsAdaptor(std::shared_ptr<qcalls::CallsAdaptor> adaptor) override;
    void resetState() override;
    void forceRoleUpdate() override;
    bool isMyselfAdmin() const override;
    std::optional<bool> isMyselfCreator() const override;
    bool isMyselfAdminOrCreator() const override;
    bool isMyEntity(const account::EntityId& id) const override;
    bool isMyRecord(std::int64_t recordOwnerId) const override;
    bool isMyself(const calls::ParticipantKeyCommon& key) const override;
    bool isMyselfById(const calls::ParticipantKeyCommon& key) const override;
    bool isMeFromAnotherDevice(const calls::ParticipantKeyCommon& key) const override;
    calls::ParticipantKeyCommon getSelfParticipantKey() const override;
    const calls::ParticipantState& getSelfParticipantStateRef() const override;
    const account::ParticipantInfo& getSelfParticipantInfo() const override;
    calls::ParticipantTypeRurud getSelfEntityType() const override;

private:
    void onParticipantsUpdated(const std::vector<calls::ParticipantKeyCommon>& keys);
    void onParticipantUpdated(const qcalls::ParticipantUpdated& update);
    void onParticipantUpdateBatch(const qcalls::ParticipantUpdateBatch& batch);
    void setRoles(const calls::ParticipantRoles& roles);
    void setSelfState(const calls::ParticipantState& state);
    void setSelfInfo(std::shared_ptr<const account::ParticipantInfo> info);

    ParticipantsModel* m_participantsModel;
    std::shared_ptr<qcalls::CallsAdaptor> m_callsAdaptor;
    std::optional<calls::ParticipantRoles> m_roles;
    std::optional<calls::ParticipantState> m_selfState;
    std::shared_ptr<const account::ParticipantInfo> m_selfInfo;
    calls::ParticipantTypeRurud m_entityType = calls::ParticipantTypeRurud::None;
};

} // namespace Models

Q_DECLARE_METATYPE(calls::ParticipantRoles)
Q_DECLARE_METATYPE(calls::ParticipantTypeRurud)
