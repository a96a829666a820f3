#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/modulehost/Entitlements.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace modulehost {

// What the host's modules share for one runtime: the application's code-signing entitlements
// and the shared container of each of its application groups. Immutable once made; any thread.
class AppContext {
public:
    // The shared container of an application group; none when the group has none.
    using AppGroupContainerLookup =
        std::function<std::optional<NSURL>(const std::string& groupIdentifier)>;

    // Reads the entitlements through a fresh provider and looks up the container of each of
    // their groups, keeping those it finds. The default lookup finds none: this platform has
    // no application-group containers.
    explicit AppContext(const AppGroupContainerLookup& containerLookup = noAppGroupContainers);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    static std::optional<NSURL> noAppGroupContainers(const std::string& groupIdentifier);

    const CodeSignEntitlements& entitlements() const { return entitlements_; }
    const std::vector<NSURL>& appGroupContainers() const { return appGroupContainers_; }

private:
    CodeSignEntitlements entitlements_;
    std::vector<NSURL> appGroupContainers_;
};

} // namespace modulehost
