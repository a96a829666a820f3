// The host's load hook. It lives in a library of its own that executables link whole, because
// nothing names it.

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/modulehost/LoadTimeRegistration.h"
#include "platform/modulehost/RuntimeModules.h"
#include "platform/react/RuntimeRunner.h"
#include "platform/runtime/NSObject.h"

#include <memory>

namespace {

struct LoadHook {
    LoadHook() {
        modulehost::registerSubscribersAndHandlers(NSBundle::mainBundle()->infoDictionary());
        runtimeStarts = NSNotificationCenter::defaultCenter().addObserverForName(
            RCTJavaScriptWillStartLoadingNotification, nullptr,
            [](const NSNotification&) { modulehost::setUpModulesForStartingRuntime(); });
    }
    // Every start of the runtime gets the host's modules, for the life of the process.
    std::shared_ptr<void> runtimeStarts;
};

// Runs before the application main and after every class registration, whatever the order in
// which the translation units are initialised.
[[gnu::init_priority(runtime::kLoadHookPriority)]] const LoadHook loadHook;

} // namespace
