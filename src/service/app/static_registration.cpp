#include "app/static_registration.h"

#include <QQmlModuleRegistration>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

// The initialisers that the resource compiler generates for each set.
int qInitResources_zired_service_qml();
int qCleanupResources_zired_service_qml();

namespace Zired::StaticRegistration {

namespace {

// Each module's issue adds its row to one of these tables.
const std::array kResourceSets = {
    ResourceSet{"zired_service_qml", &qInitResources_zired_service_qml, &qCleanupResources_zired_service_qml, ":/zorimcalls/qml"},
};

const std::array<QmlModule, 0> kQmlModules = {};

std::vector<std::unique_ptr<QQmlModuleRegistration>>& moduleRegistrations()
{
    static std::vector<std::unique_ptr<QQmlModuleRegistration>> kept;
    return kept;
}

void cleanUp()
{
    moduleRegistrations().clear();
    for (const ResourceSet& set : kResourceSets) {
        set.cleanup();
    }
}

bool registerAll()
{
    for (const ResourceSet& set : kResourceSets) {
        set.init();
    }
    for (const QmlModule& module : kQmlModules) {
        if (module.plugin) {
            qRegisterStaticPluginFunction(module.plugin());
        }
        if (module.registerTypes) {
            moduleRegistrations().push_back(std::make_unique<QQmlModuleRegistration>(module.uri, module.registerTypes));
        }
    }
    std::atexit(&cleanUp);
    return true;
}

const bool kRegistered = registerAll();

} // namespace

std::span<const ResourceSet> resourceSets() { return kResourceSets; }

std::span<const QmlModule> qmlModules() { return kQmlModules; }

bool registered() { return kRegistered; }

} // namespace Zired::StaticRegistration
