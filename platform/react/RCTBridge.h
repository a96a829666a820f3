#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/react/RCTReloadCommand.h"
#include "platform/react/RuntimeRunner.h"

#include <memory>
#include <optional>

class RCTBridge;

// What the older bridge mode asks of its owner.
class RCTBridgeDelegate {
public:
    virtual ~RCTBridgeDelegate() = default;
    // Where the bridge's bundle is.
    virtual std::optional<NSURL> sourceURLForBridge(RCTBridge& bridge) = 0;
    // Has the bridge load its source.
    virtual void loadSourceForBridge(RCTBridge& bridge) = 0;
};

// The runtime's older bridge mode. At set-up (the first and every reload) it asks its delegate
// for its source, keeps a location answer as its own bundleURL, then has the delegate load the
// source. Main thread only.
class RCTBridge : public RCTReloadListener, public std::enable_shared_from_this<RCTBridge> {
public:
    RCTBridge(std::weak_ptr<RCTBridgeDelegate> delegate, std::optional<NSDictionary> launchOptions);

    void setUp();
    void didReceiveReloadCommand() override { setUp(); }

    // The location the bridge holds; none until set-up finds one.
    const std::optional<NSURL>& bundleURL() const { return bundleURL_; }
    void setBundleURL(std::optional<NSURL> url) { bundleURL_ = std::move(url); }
    const std::optional<NSDictionary>& launchOptions() const { return launchOptions_; }

    // Runs the bundle at location (none: the one that ran before).
    void runSource(const std::optional<NSURL>& location) { runner_.run(location); }
    void startSurface(SurfaceRequest surface) { runner_.startSurface(std::move(surface)); }
    ReactInstance* instanceForTesting() const { return runner_.instance(); }

private:
    std::weak_ptr<RCTBridgeDelegate> delegate_;
    const std::optional<NSDictionary> launchOptions_;
    std::optional<NSURL> bundleURL_;
    RuntimeRunner runner_;
    bool registeredForReload_ = false;
};
