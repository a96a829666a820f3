#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/react/RCTReloadCommand.h"
#include "platform/react/RuntimeRunner.h"

#include <functional>
#include <memory>
#include <optional>

// The bridgeless runtime host: each start (the first and every reload) asks for the bundle
// location exactly once, synchronously, and runs the bundle in a fresh instance. Main thread
// only.
class RCTHost : public RCTReloadListener, public std::enable_shared_from_this<RCTHost> {
public:
    using BundleURLProvider = std::function<std::optional<NSURL>()>;

    RCTHost(BundleURLProvider bundleURLProvider, std::optional<NSDictionary> launchOptions);

    void start();
    void startSurface(SurfaceRequest surface) { runner_.startSurface(std::move(surface)); }
    void didReceiveReloadCommand() override { start(); }

    const std::optional<NSURL>& bundleURL() const { return runner_.bundleURL(); }
    const std::optional<NSDictionary>& launchOptions() const { return launchOptions_; }
    ReactInstance* instanceForTesting() const { return runner_.instance(); }

private:
    BundleURLProvider bundleURLProvider_;
    const std::optional<NSDictionary> launchOptions_;
    RuntimeRunner runner_;
    bool registeredForReload_ = false;
};
