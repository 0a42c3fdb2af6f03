#pragma once

namespace Models {
class ModelsRegistry;
} // namespace Models

namespace Controllers {
class ControllersRegistry;
} // namespace Controllers

// How every part of the calls SDK reaches the two registries of the process: the first registry of
// each kind publishes itself when it is built, and withdraws when it is destroyed.
namespace rurud_calls_sdk::impl::core {

class SDKRegistry {
public:
    virtual ~SDKRegistry() = default;

    // A registry publishes itself only while none of its kind is published.
    static void setModelsRegistry(Models::ModelsRegistry* registry);
    static void setControllersRegistry(Controllers::ControllersRegistry* registry);
    // Called by a registry's destructor; a registry that was never published changes nothing.
    static void withdrawModelsRegistry(const Models::ModelsRegistry* registry);
    static void withdrawControllersRegistry(const Controllers::ControllersRegistry* registry);

    static bool hasModelsRegistry();
    static bool hasControllersRegistry();

    // Unchecked: for controllers and models, which exist only while the registries do.
    Models::ModelsRegistry& getModelsRegistry();
    const Models::ModelsRegistry& getModelsRegistry() const;
    Controllers::ControllersRegistry& getControllersRegistry();
    const Controllers::ControllersRegistry& getControllersRegistry() const;
};

// Base of the classes that assemble call connections; its accessors check that the registry exists
// and stop the process when it does not, since no reference can be formed then.
class SDKBuilderBase {
public:
    virtual ~SDKBuilderBase() = default;

    Models::ModelsRegistry& getModelsRegistryRef();
    const Models::ModelsRegistry& getModelsRegistryRef() const;
    Controllers::ControllersRegistry& getControllersRegistryRef();
    const Controllers::ControllersRegistry& getControllersRegistryRef() const;
};

} // namespace rurud_calls_sdk::impl::core

namespace Controllers {

class ControllerBase {
public:
    virtual ~ControllerBase() = default;

protected:
    rurud_calls_sdk::impl::core::SDKRegistry m_registry;
};

} // namespace Controllers

namespace Models {

class ModelBase {
public:
    virtual ~ModelBase() = default;

protected:
    rurud_calls_sdk::impl::core::SDKRegistry m_registry;
};

// The process-wide models registry, unchecked.
ModelsRegistry& getModelsRegistryRef();

} // namespace Models
