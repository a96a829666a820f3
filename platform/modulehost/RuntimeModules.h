#pragma once

#include "platform/modulehost/ModuleRegistry.h"

namespace modulehost {

// Sets up the host's modules for a runtime that starts (at launch and at every reload): a fresh
// application context and a registry filled from a fresh provider, replacing the previous
// runtime's. Main thread only.
void setUpModulesForStartingRuntime();

// The registry of the runtime that started last; nullptr before the first start. Main thread
// only.
const ModuleRegistry* currentModuleRegistry();

} // namespace modulehost
