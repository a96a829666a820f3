#include "platform/modulehost/ReloadApp.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/react/RCTReloadCommand.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIApplicationMain.h"

#include <chrono>

namespace modulehost {

void reloadAppAsync(const std::string& reason) {
    dispatch::MainQueue::shared().async([reason] { RCTTriggerReloadCommandListeners(reason); });
}

namespace {

// A developer aid: --reload-after SECONDS asks for a reload that long after the launch, as the
// bundle would.
bool scheduleReload(std::string_view value) {
    const auto seconds = parseSeconds(value);
    if (!seconds) {
        return false;
    }
    const auto delay =
        std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(*seconds));
    dispatch::MainQueue::shared().asyncAfter(dispatch::deadlineAfter(delay),
                                             [] { reloadAppAsync("command line"); });
    return true;
}

[[gnu::constructor(runtime::kClassRegistrationPriority)]] void registerReloadOption() {
    registerCommandLineOption({"--reload-after", "SECONDS",
                               "ask the runtime for a reload that long after the launch "
                               "(repeatable)",
                               scheduleReload});
}

} // namespace

} // namespace modulehost
