#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/react/ReactInstance.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Posted on the main thread each time a runtime instance starts (launch and every reload),
// before its bundle is read; frameworks set up their modules for it. Each run also posts
// UIKit's content notifications (see platform/uikit/LaunchEvents.h).
inline constexpr const char* RCTJavaScriptWillStartLoadingNotification =
    "RCTJavaScriptWillStartLoadingNotification";

// How many runs that reloads replaced may still be busy in their bundle, which the engine
// cannot interrupt: each holds a core, its threads and its heap until it returns. A reload that
// finds this many is a fatal error, so that a bundle that never returns ends the process instead
// of piling up runs.
inline constexpr int kMaxBusyReplacedRuns = 3;

// A root component to run once the bundle is evaluated.
struct SurfaceRequest {
    std::string moduleName;
    std::optional<NSDictionary> initialProperties;
};

// What the runtime host and the bridge share: the bundle location that runs, the surfaces,
// and the instance that runs them. A run with no location keeps the previous one; with none
// at all the process ends. Main thread only.
class RuntimeRunner {
public:
    // Starts a fresh instance for location, or for the previous location when it is none. The
    // previous instance is destroyed without waiting for its bundle (see ReactInstance), unless
    // kMaxBusyReplacedRuns are still busy: then the process ends with a fatal error.
    void run(const std::optional<NSURL>& location);
    // A root component to run in this instance and every later one.
    void startSurface(SurfaceRequest surface);

    const std::optional<NSURL>& bundleURL() const { return bundleURL_; }
    ReactInstance* instance() const { return instance_.get(); }

private:
    static void runSurface(const std::shared_ptr<ReactInstance>& instance, SurfaceRequest surface);

    std::optional<NSURL> bundleURL_;
    std::vector<SurfaceRequest> surfaces_;
    std::shared_ptr<ReactInstance> instance_;
};
