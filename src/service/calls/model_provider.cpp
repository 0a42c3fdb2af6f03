#include "calls/model_provider.h"

#include "calls/call_model.h"
#include "calls/call_postmortem_model.h"

namespace Zired {

ModelProviderHolder& ModelProviderHolder::instance()
{
    static ModelProviderHolder holder;
    return holder;
}

void ModelProviderHolder::setProvider(std::weak_ptr<ModelProvider> provider) { m_provider = std::move(provider); }

bool ModelProviderHolder::hasCallModel(const SDK::CallId& callId) const
{
    const auto provider = m_provider.lock();
    return provider && provider->hasCallModel(callId);
}

std::shared_ptr<Model::CallModel> ModelProviderHolder::getCallModel(const SDK::CallId& callId) const
{
    const auto provider = m_provider.lock();
    return provider ? provider->getCallModel(callId) : nullptr;
}

std::shared_ptr<Model::CallPostmortemModel> ModelProviderHolder::getCallPostmortemModel(const SessionId& id) const
{
    const auto provider = m_provider.lock();
    return provider ? provider->getCallPostmortemModel(id) : nullptr;
}

} // namespace Zired
