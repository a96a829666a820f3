// A developer aid beside --reload-after: --open-url-after SECONDS=URL opens a URL that long
// after the launch, through the application delegate as the operating system would. Unlike
// --open-url, which comes right after the launch, it can reach a bundle that already listens.
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSURL.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationMain.h"

#include <chrono>
#include <string>

namespace modulehost {
namespace {

bool scheduleOpenURL(std::string_view value) {
    const auto equals = value.find('=');
    if (equals == std::string_view::npos || equals + 1 == value.size()) {
        return false;
    }
    const auto seconds = parseSeconds(value.substr(0, equals));
    if (!seconds) {
        return false;
    }
    const auto delay =
        std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(*seconds));
    dispatch::MainQueue::shared().asyncAfter(
        dispatch::deadlineAfter(delay),
        [url = NSURL::URLWithString(std::string(value.substr(equals + 1)))] {
            const auto application = UIApplication::sharedApplication();
            const auto delegate = application->delegate();
            if (delegate && delegate->respondsTo(AppDelegateCallback::OpenURLOptions)) {
                delegate->applicationOpenURLOptions(*application, url, NSDictionary{});
            }
        });
    return true;
}

[[gnu::constructor(runtime::kClassRegistrationPriority)]] void registerOpenURLOption() {
    registerCommandLineOption({"--open-url-after", "SECONDS=URL",
                               "open a URL that long after the launch (repeatable)",
                               scheduleOpenURL});
}

} // namespace
} // namespace modulehost
