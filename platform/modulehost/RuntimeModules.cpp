/*
 * Keeps one process-wide pair of application context and module registry, replaced wholesale each
 * time a runtime starts.
 */
#include "platform/modulehost/RuntimeModules.h"

#include <memory>

namespace modulehost {

namespace {

struct RuntimeModules {
    std::shared_ptr<AppContext> appContext;
    std::unique_ptr<ModuleRegistry> registry;
};

RuntimeModules& current() {
    static auto* modules = new RuntimeModules;
    return *modules;
}

} // namespace

void setUpModulesForStartingRuntime() {
    auto appContext = std::make_shared<AppContext>();
    auto registry = std::make_unique<ModuleRegistry>(appContext);
    registry->registerModulesFromProvider();
    // The registry is filled before it is stored. Assigning drops the previous runtime's context
    // and registry.
    current() = RuntimeModules{std::move(appContext), std::move(registry)};
}

const ModuleRegistry* currentModuleRegistry() {
    return current().registry.get();
}

} // namespace modulehost
