#include "platform/modulehost/ModuleRegistry.h"

#include "platform/foundation/NSLog.h"
#include "platform/modulehost/ModuleProvider.h"

namespace modulehost {

ModuleRegistry::ModuleRegistry(std::weak_ptr<AppContext> appContext)
    : appContext_(std::move(appContext)) {}

void ModuleRegistry::registerModulesFromProvider() {
    const auto moduleClasses = findModuleProvider()->moduleClasses();
    for (std::size_t index = 0; index < moduleClasses.size(); ++index) {
        // Asked for each entry: the runtime may be torn down while its modules are made.
        const auto appContext = appContext_.lock();
        if (!appContext) {
            NSLog("Unable to register module %d of the provider's list: the app context is gone",
                  index + 1);
            continue;
        }
        modules_.push_back(moduleClasses[index].create(appContext));
    }
}

} // namespace modulehost
