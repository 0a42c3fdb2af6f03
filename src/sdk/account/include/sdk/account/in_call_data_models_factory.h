#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "sdk/account/account_model_bases.h"
#include "sdk/account/join_link_data_model.h"
#include "sdk/account/participants_data_model.h"
#include "sdk/account/unmanaged_model.h"

namespace account {

// Creates the data models of one call. Every model it hands out is owned by the caller; the
// factory keeps only a guarded reference to it by model id until the model announces its
// deletion. Create operations may return null when the account offers no such model.
class InCallDataModelsFactory : public QObject, public UnmanagedContainer {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::unique_ptr<CallDataModel> createCallDataModel() = 0;
    virtual std::unique_ptr<ParticipantsDataModel> createParticipantsDataModel() = 0;
    virtual std::unique_ptr<EditedNamesDataModel> createEditedNamesDataModel() = 0;
    virtual std::unique_ptr<JoinLinkDataModel> createJoinLinkDataModel() = 0;
    virtual std::unique_ptr<LiveStreamDataModel> createLiveStreamDataModel(std::int64_t ownerId) = 0;

    void registerModel(UnmanagedModelBase* model) override;

    // Deactivates every tracked model that still exists.
    void deinitModels();

    // Whether a model of this id is tracked (its entry stays until its deletion is announced).
    bool isTracked(ModelId id) const { return m_models.count(id) != 0; }
    std::size_t trackedCount() const { return m_models.size(); }

private:
    void onModelDeleted(ModelId id);

    std::unordered_map<ModelId, QPointer<UnmanagedModelBase>> m_models;
};

} // namespace account
