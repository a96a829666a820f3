#include "platform/modulehost/ReloadApp.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/react/RCTReloadCommand.h"
#include "platform/react/ReactInstance.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/CommandLine.h"

#include <stdexcept>

namespace modulehost {

void requestReload(const std::string& reason) {
    // A bundle still busy after a reload replaced its run must not restart the new one; the
    // error ends the stale run there, unless the bundle catches it.
    if (ReactInstance::isCurrentThreadInvalidated()) {
        throw std::runtime_error("requestReload: this run of the bundle was replaced by a reload");
    }
    dispatch::MainQueue::shared().async([reason] { RCTTriggerReloadCommandListeners(reason); });
}

namespace {

// A developer aid: --reload-after SECONDS asks for a reload that long after the launch, as the
// bundle would.
void scheduleReload(std::string_view value) {
    dispatch::MainQueue::shared().asyncAfter(dispatch::deadlineAfter(*parseSeconds(value)),
                                             [] { requestReload("command line"); });
}

[[gnu::constructor(runtime::kClassRegistrationPriority)]] void registerReloadOption() {
    registerCommandLineOption({"--reload-after", "SECONDS",
                               "ask the runtime for a reload that long after the launch "
                               "(repeatable)",
                               checkSeconds, scheduleReload});
}

} // namespace

} // namespace modulehost
