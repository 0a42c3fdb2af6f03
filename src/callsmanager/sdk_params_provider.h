#pragma once

#include <map>
#include <memory>

#include "calls_thread_producer.h"
#include "callsmanager/sdk_params.h"
#include "foundation/guarded_shared_from_this.h"
#include "foundation/observer_storage.h"

namespace Calls {

class ISdkParamsProvider {
public:
    virtual ~ISdkParamsProvider() = default;
    // The observer is told every stored value at once, then every value received.
    virtual void attachObserver(std::weak_ptr<ISdkParamsObserver> observer) = 0;
    virtual void detachObserver(std::weak_ptr<ISdkParamsObserver> observer) = 0;
};

class ISdkParamsStorage {
public:
    virtual ~ISdkParamsStorage() = default;
    virtual void setValue(SdkParamId id, SdkParamValue value) = 0;
};

} // namespace Calls

namespace Calls::Native {

// Keeps the latest value of each service parameter and tells the observers of every value it
// receives. All work runs on the calls thread.
class SdkParamsProvider final : public ISdkParamsProvider,
                                public ISdkParamsStorage,
                                public Utilities::GuardedSharedFromThis<SdkParamsProvider>,
                                public CallsThreadProducerMixin<SdkParamsProvider> {
public:
    static std::shared_ptr<SdkParamsProvider> create(std::shared_ptr<ICallsThreadScheduler> scheduler);

    SdkParamsProvider(std::shared_ptr<ICallsThreadScheduler> scheduler, CreateGuard);

    void attachObserver(std::weak_ptr<ISdkParamsObserver> observer) override;
    void detachObserver(std::weak_ptr<ISdkParamsObserver> observer) override;
    void setValue(SdkParamId id, SdkParamValue value) override;

private:
    std::map<SdkParamId, SdkParamValue> m_params;
    Utilities::BaseObserverStorage<ISdkParamsObserver> m_observers;
};

} // namespace Calls::Native
