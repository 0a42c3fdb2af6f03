#pragma once

#include <QString>

#include <memory>

#include "calls/call_state.h"

namespace Zired {

// Where the view models find the model of a call and the post-call model of a session.
class ModelProvider {
public:
    virtual ~ModelProvider() = default;

    virtual bool hasCallModel(const SDK::CallId& callId) const = 0;
    virtual std::shared_ptr<Model::CallModel> getCallModel(const SDK::CallId& callId) const = 0;
    virtual std::shared_ptr<Model::CallPostmortemModel> getCallPostmortemModel(const SessionId& id) const = 0;
};

// The process-wide way to the model provider. Holds it weakly: once the provider is gone every
// question is answered with nothing. Main thread only.
class ModelProviderHolder {
public:
    static ModelProviderHolder& instance();

    void setProvider(std::weak_ptr<ModelProvider> provider);

    bool hasCallModel(const SDK::CallId& callId) const;
    std::shared_ptr<Model::CallModel> getCallModel(const SDK::CallId& callId) const;
    std::shared_ptr<Model::CallPostmortemModel> getCallPostmortemModel(const SessionId& id) const;

private:
    std::weak_ptr<ModelProvider> m_provider;
};

} // namespace Zired
