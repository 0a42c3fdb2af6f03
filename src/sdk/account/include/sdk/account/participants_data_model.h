#pragma once

#include <vector>

#include "core/types/participant_key.h"
#include "sdk/account/entity_id.h"
#include "sdk/account/participant_entity.h"
#include "sdk/account/unmanaged_model.h"

namespace account {

// Participant infos of a call by entity id.
class ParticipantsDataModel : public UnmanagedModelBase {
    Q_OBJECT

public:
    using UnmanagedModelBase::UnmanagedModelBase;

    // Ends the model's work.
    virtual void deinit() = 0;
    // The entity id of a call participant; empty when the key names none.
    virtual EntityId resolveKey(const calls::ParticipantKeyCommon& key) = 0;
    // Requests (fresh) infos for these entities; `prioritised` puts them ahead of waiting ones.
    virtual void update(const std::vector<EntityId>& ids, bool prioritised) = 0;
    // Withdraws the requests for these entities.
    virtual void cancel(const std::vector<EntityId>& ids) = 0;

Q_SIGNALS:
    void gotUpdated(std::vector<account::ParticipantEntity> participants);
    void gotUpdateError(std::vector<account::EntityId> ids);
};

} // namespace account
