/*
 * Builds one runtime's shared context: entitlements from a fresh provider, then the containers the
 * lookup finds for their groups, in group order.
 */
#include "platform/modulehost/AppContext.h"

#include "platform/modulehost/ModuleProvider.h"

namespace modulehost {

AppContext::AppContext(const AppGroupContainerLookup& containerLookup)
    : entitlements_(findModuleProvider()->codeSignEntitlements()) {
    // An absent group list counts as empty.
    for (const auto& group : entitlements_.appGroups.value_or(std::vector<std::string>{})) {
        if (auto container = containerLookup(group)) {
            appGroupContainers_.push_back(std::move(*container));
        }
    }
}

std::optional<NSURL> AppContext::noAppGroupContainers(const std::string&) {
    return std::nullopt;
}

} // namespace modulehost
