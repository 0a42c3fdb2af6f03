#include "sdk_params_provider.h"

#include <utility>

namespace Calls::Native {

std::shared_ptr<SdkParamsProvider> SdkParamsProvider::create(std::shared_ptr<ICallsThreadScheduler> scheduler)
{
    return createShared(std::move(scheduler));
}

SdkParamsProvider::SdkParamsProvider(std::shared_ptr<ICallsThreadScheduler> scheduler, CreateGuard)
    : CallsThreadProducerMixin(std::move(scheduler))
{
}

void SdkParamsProvider::setValue(SdkParamId id, SdkParamValue value)
{
    inCallsThread(
        [id](const std::shared_ptr<SdkParamsProvider>& self, const SdkParamValue& value) {
            self->m_params.insert_or_assign(id, value);
            self->m_observers.visitObservers(
                [&](const std::shared_ptr<ISdkParamsObserver>& observer) { observer->onSdkParamChanged(id, value); });
        },
        std::move(value));
}

void SdkParamsProvider::attachObserver(std::weak_ptr<ISdkParamsObserver> observer)
{
    inCallsThread(
        [](const std::shared_ptr<SdkParamsProvider>& self, const std::weak_ptr<ISdkParamsObserver>& weakObserver) {
            const auto observer = weakObserver.lock();
            if (!observer) {
                return;
            }
            self->m_observers.attach(weakObserver);
            // A newcomer hears every stored value, in id order.
            for (const auto& [id, value] : self->m_params) {
                observer->onSdkParamChanged(id, value);
            }
        },
        std::move(observer));
}

void SdkParamsProvider::detachObserver(std::weak_ptr<ISdkParamsObserver> observer)
{
    inCallsThread([](const std::shared_ptr<SdkParamsProvider>& self,
                     const std::weak_ptr<ISdkParamsObserver>& observer) { self->m_observers.detach(observer); },
                  std::move(observer));
}

} // namespace Calls::Native
