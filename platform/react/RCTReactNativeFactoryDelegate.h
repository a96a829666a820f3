#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/react/RCTBridge.h"
#include "platform/react/RCTDependencyProvider.h"
#include "platform/uikit/UIView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the application factory asks of the application: where the bundle is, the root view
// controller, and the runtime's configuration. Main thread only.
class RCTReactNativeFactoryDelegate {
public:
    virtual ~RCTReactNativeFactoryDelegate() = default;

    virtual std::optional<NSURL> bundleURL() = 0;
    virtual std::optional<NSURL> sourceURLForBridge(RCTBridge& bridge) = 0;
    virtual std::shared_ptr<UIViewController> createRootViewController() = 0;
    virtual void setRootViewInController(std::shared_ptr<UIView> rootView,
                                         UIViewController& controller) = 0;
    virtual void customizeRootView(UIView& rootView) = 0;
    // True for the bridgeless runtime, false for the older bridge mode.
    virtual bool newArchEnabled() const = 0;
    // Bridge mode: loads the bridge's source.
    virtual void loadSourceForBridge(RCTBridge& bridge) = 0;

    virtual std::shared_ptr<RCTDependencyProvider> dependencyProvider() const = 0;
    virtual void setDependencyProvider(std::shared_ptr<RCTDependencyProvider> provider) = 0;
    virtual std::map<std::string, std::string> thirdPartyFabricComponents() const = 0;
    virtual std::map<std::string, std::string> moduleProviders() const = 0;
    virtual std::vector<std::string> unstableModulesRequiringMainQueueSetup() const = 0;
};
