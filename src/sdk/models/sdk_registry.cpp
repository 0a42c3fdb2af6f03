#include "sdk/models/sdk_registry.h"

#include <atomic>
#include <cstdlib>

#include "foundation/assert.h"

namespace rurud_calls_sdk::impl::core {

namespace {

std::atomic<Models::ModelsRegistry*> modelsRegistry{nullptr};
std::atomic<Controllers::ControllersRegistry*> controllersRegistry{nullptr};

template <class T>
void publish(std::atomic<T*>& slot, T* registry)
{
    T* expected = nullptr;
    slot.compare_exchange_strong(expected, registry);
}

template <class T>
void withdraw(std::atomic<T*>& slot, const T* registry)
{
    T* expected = const_cast<T*>(registry);
    slot.compare_exchange_strong(expected, nullptr);
}

} // namespace

void SDKRegistry::setModelsRegistry(Models::ModelsRegistry* registry) { publish(modelsRegistry, registry); }
void SDKRegistry::setControllersRegistry(Controllers::ControllersRegistry* registry) { publish(controllersRegistry, registry); }
void SDKRegistry::withdrawModelsRegistry(const Models::ModelsRegistry* registry) { withdraw(modelsRegistry, registry); }
void SDKRegistry::withdrawControllersRegistry(const Controllers::ControllersRegistry* registry)
{
    withdraw(controllersRegistry, registry);
}
bool SDKRegistry::hasModelsRegistry() { return modelsRegistry.load() != nullptr; }
bool SDKRegistry::hasControllersRegistry() { return controllersRegistry.load() != nullptr; }

Models::ModelsRegistry& SDKRegistry::getModelsRegistry() { return *modelsRegistry.load(); }
const Models::ModelsRegistry& SDKRegistry::getModelsRegistry() const { return *modelsRegistry.load(); }
Controllers::ControllersRegistry& SDKRegistry::getControllersRegistry() { return *controllersRegistry.load(); }
const Controllers::ControllersRegistry& SDKRegistry::getControllersRegistry() const { return *controllersRegistry.load(); }

Models::ModelsRegistry& SDKBuilderBase::getModelsRegistryRef()
{
    Models::ModelsRegistry* registry = modelsRegistry.load();
    if (!registry) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "modelsRegistry", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, nullptr);
        std::abort();
    }
    return *registry;
}

const Models::ModelsRegistry& SDKBuilderBase::getModelsRegistryRef() const
{
    return const_cast<SDKBuilderBase*>(this)->getModelsRegistryRef();
}

Controllers::ControllersRegistry& SDKBuilderBase::getControllersRegistryRef()
{
    Controllers::ControllersRegistry* registry = controllersRegistry.load();
    if (!registry) {
        std_utils::assertFailed(std_utils::assertStackTraceEnabled, "controllersRegistry", BOOST_CURRENT_LOCATION,
                                std_utils::defaultAssertHandler, nullptr);
        std::abort();
    }
    return *registry;
}

const Controllers::ControllersRegistry& SDKBuilderBase::getControllersRegistryRef() const
{
    return const_cast<SDKBuilderBase*>(this)->getControllersRegistryRef();
}

} // namespace rurud_calls_sdk::impl::core

namespace Models {

ModelsRegistry& getModelsRegistryRef() { return rurud_calls_sdk::impl::core::SDKRegistry().getModelsRegistry(); }

} // namespace Models
