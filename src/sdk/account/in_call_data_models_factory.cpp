#include "sdk/account/in_call_data_models_factory.h"

namespace account {

void InCallDataModelsFactory::registerModel(UnmanagedModelBase* model)
{
    const ModelId id = model->getId();
    m_models.try_emplace(id, model);
    connect(model, &UnmanagedModelBase::gotDeleted, this, &InCallDataModelsFactory::onModelDeleted);
}

void InCallDataModelsFactory::deinitModels()
{
    for (auto& [id, model] : m_models) {
        if (model) {
            model->deactivate();
        }
    }
}

void InCallDataModelsFactory::onModelDeleted(ModelId id) { m_models.erase(id); }

} // namespace account
