// The host's load hook. It lives in a library of its own that executables link whole, because
// nothing names it.

#include "platform/foundation/NSBundle.h"
#include "platform/modulehost/LoadTimeRegistration.h"
#include "platform/runtime/NSObject.h"

namespace {

struct LoadHook {
    LoadHook() {
        modulehost::registerSubscribersAndHandlers(NSBundle::mainBundle()->infoDictionary());
    }
};

// Runs before the application main and after every class registration, whatever the order in
// which the translation units are initialised.
[[gnu::init_priority(runtime::kLoadHookPriority)]] const LoadHook loadHook;

} // namespace
