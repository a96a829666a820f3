// The module host's reload, offered to the bundle as NativeModules.ModuleHost.reload.
#include "platform/modulehost/ReloadApp.h"
#include "platform/react/JSReloadHandler.h"
#include "platform/runtime/NSObject.h"

namespace modulehost {
namespace {

[[gnu::constructor(runtime::kClassRegistrationPriority)]] void installReloadModule() {
    setJSReloadHandler(requestReload);
}

} // namespace
} // namespace modulehost
