#pragma once

#include "platform/foundation/Value.h"

namespace modulehost {

// What the host does when the executable is loaded: it finds a provider with infoDictionary
// (see findModuleProvider), registers its own AppDelegateWrapper first, then one instance of
// each of the provider's subscriber classes in list order, and adds one handler of each of the
// provider's runtime-delegate handler classes to reactDelegateHandlers(). A listed class that
// is not a subscriber ends the process. The load hook runs it once, before the application
// main; tests run it against a fresh subscriber list. Main thread.
void registerSubscribersAndHandlers(const NSDictionary* infoDictionary);

} // namespace modulehost
