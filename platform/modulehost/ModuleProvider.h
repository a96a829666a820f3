#pragma once

#include "platform/foundation/Value.h"
#include "platform/modulehost/Entitlements.h"
#include "platform/modulehost/Module.h"
#include "platform/modulehost/ReactDelegateHandler.h"
#include "platform/runtime/NSObject.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace modulehost {

// The runtime class name under which an application registers its provider.
inline constexpr std::string_view kModuleProviderClassName = "ModuleListProvider";

// A package's runtime-delegate handler class, under the package's name.
struct ReactDelegateHandlerEntry {
    std::string packageName;
    std::function<std::shared_ptr<ReactDelegateHandler>()> make;
};

// What an application tells the host to load. The application derives from this class and
// registers its class under kModuleProviderClassName; the host makes an instance for each read
// and drops it after. The base answers empty lists and entitlements without application
// groups, which is what the host works with when it finds no provider. Instances keep no
// state; any thread.
class ModuleProvider : public NSObject {
public:
    static const runtime::Class& classObject();

    // The native modules, in registration order.
    virtual std::vector<ModuleClass> moduleClasses() const { return {}; }
    // Classes that derive from BaseAppDelegateSubscriber, in registration order.
    virtual std::vector<const runtime::Class*> appDelegateSubscribers() const { return {}; }
    virtual std::vector<ReactDelegateHandlerEntry> reactDelegateHandlers() const { return {}; }
    virtual CodeSignEntitlements codeSignEntitlements() const { return {}; }
};

// A fresh provider: an instance of the class named infoDictionary's "CFBundleName", ".", and
// kModuleProviderClassName when there is one, else of the class named kModuleProviderClassName
// alone, each only when the class derives from ModuleProvider; else of ModuleProvider itself.
// Logs nothing. Any thread.
std::shared_ptr<ModuleProvider> findModuleProvider(const NSDictionary* infoDictionary);
// The same with the main bundle's information dictionary.
std::shared_ptr<ModuleProvider> findModuleProvider();

} // namespace modulehost
