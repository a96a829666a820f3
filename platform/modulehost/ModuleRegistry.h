#pragma once

#include "platform/modulehost/AppContext.h"
#include "platform/modulehost/Module.h"

#include <memory>
#include <vector>

namespace modulehost {

// The native modules of one runtime, in registration order, each known by the name its
// definition gives (the names in a provider's list are distinct). It refers to its application
// context weakly. Not synchronised: one thread at a time (the one that sets up the runtime).
class ModuleRegistry {
public:
    explicit ModuleRegistry(std::weak_ptr<AppContext> appContext);
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;

    // Makes one instance of each module class of a fresh provider, in list order, with the
    // application context, and registers it. While the context is gone, each entry is logged
    // and skipped.
    void registerModulesFromProvider();

    const std::vector<std::shared_ptr<Module>>& modules() const { return modules_; }

private:
    std::weak_ptr<AppContext> appContext_;
    std::vector<std::shared_ptr<Module>> modules_;
};

} // namespace modulehost
