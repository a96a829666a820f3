#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/react/RCTBridge.h"
#include "platform/react/RCTHost.h"
#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The requests through which the root-view factory reaches the application.
struct RCTRootViewFactoryConfiguration {
    // Where the bundle is.
    std::function<std::optional<NSURL>()> bundleURLBlock;
    // Bridge mode: where the bridge's bundle is; when unset, bundleURLBlock answers.
    std::function<std::optional<NSURL>(RCTBridge&)> sourceURLForBridge;
    // Bridge mode: loads the bridge's source; when unset, the bridge runs its own location.
    std::function<void(RCTBridge&)> loadSourceForBridge;
    // Lets the application adjust each new root view.
    std::function<void(UIView&)> customizeRootView;
    // The bridgeless runtime (true) or the older bridge mode (false), fixed at creation.
    bool bridgelessEnabled = true;
};

// The view that shows a root component.
class RCTRootView : public UIView {
public:
    RCTRootView(std::string moduleName, std::optional<NSDictionary> initialProperties)
        : moduleName_(std::move(moduleName)), initialProperties_(std::move(initialProperties)) {}
    const std::string& moduleName() const { return moduleName_; }
    const std::optional<NSDictionary>& initialProperties() const { return initialProperties_; }

private:
    std::string moduleName_;
    std::optional<NSDictionary> initialProperties_;
};

// Makes root views: the first one starts the runtime (host or bridge), which every later one
// shares. Main thread only.
class RCTRootViewFactory : public RCTBridgeDelegate,
                           public std::enable_shared_from_this<RCTRootViewFactory> {
public:
    explicit RCTRootViewFactory(RCTRootViewFactoryConfiguration configuration);

    std::shared_ptr<UIView> viewWithModuleName(const std::string& moduleName,
                                               const std::optional<NSDictionary>& initialProperties,
                                               const std::optional<NSDictionary>& launchOptions);

    std::shared_ptr<RCTHost> host() const { return host_; }
    std::shared_ptr<RCTBridge> bridge() const { return bridge_; }
    const RCTRootViewFactoryConfiguration& configuration() const { return configuration_; }

    std::optional<NSURL> sourceURLForBridge(RCTBridge& bridge) override;
    void loadSourceForBridge(RCTBridge& bridge) override;

private:
    const RCTRootViewFactoryConfiguration configuration_;
    std::shared_ptr<RCTHost> host_;
    std::shared_ptr<RCTBridge> bridge_;
};
