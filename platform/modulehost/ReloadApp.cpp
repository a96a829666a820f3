#include "platform/modulehost/ReloadApp.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/react/RCTReloadCommand.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/CommandLine.h"

namespace modulehost {

void reloadAppAsync(const std::string& reason) {
    dispatch::MainQueue::shared().async([reason] { RCTTriggerReloadCommandListeners(reason); });
}

namespace {

// A developer aid: --reload-after SECONDS asks for a reload that long after the launch, as the
// bundle would.
void scheduleReload(std::string_view value) {
    dispatch::MainQueue::shared().asyncAfter(dispatch::deadlineAfter(*parseSeconds(value)),
                                             [] { reloadAppAsync("command line"); });
}

[[gnu::constructor(runtime::kClassRegistrationPriority)]] void registerReloadOption() {
    registerCommandLineOption({"--reload-after", "SECONDS",
                               "ask the runtime for a reload that long after the launch "
                               "(repeatable)",
                               checkSeconds, scheduleReload});
}

} // namespace

} // namespace modulehost
