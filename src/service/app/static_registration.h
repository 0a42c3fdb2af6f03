#pragma once

#include <QtPlugin>

#include <span>

// The QML modules and resource sets linked into the program, registered before main() so that the
// QML engine finds every module by its URI without an import path on disk.
namespace Zired::StaticRegistration {

// A compiled resource collection: its generated initialiser and clean-up.
struct ResourceSet {
    const char* name;
    int (*init)();
    int (*cleanup)();
    // A folder the set's files appear under, for checks.
    const char* root;
};

// A QML module: its static plugin and its type registration, either may be absent for a module that
// only ships QML files.
struct QmlModule {
    const char* uri;
    // The generated qt_static_plugin_<module>Plugin.
    const QStaticPlugin (*plugin)();
    void (*registerTypes)();
};

std::span<const ResourceSet> resourceSets();
std::span<const QmlModule> qmlModules();

// True once everything of the tables is registered; the program calls it so that the linker keeps
// the registration.
bool registered();

} // namespace Zired::StaticRegistration
