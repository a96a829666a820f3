#pragma once

#include "platform/react/RCTReactNativeFactoryDelegate.h"
#include "platform/uikit/UIResponder.h"

// The runtime's default factory delegate. Applications derive from it and give the bundle
// location; everything else has a default. Main thread only.
class RCTDefaultReactNativeFactoryDelegate : public UIResponder,
                                             public RCTReactNativeFactoryDelegate {
public:
    static const runtime::Class& classObject();

    RCTDefaultReactNativeFactoryDelegate();

    // Raise: subclasses must implement them.
    std::optional<NSURL> bundleURL() override;
    std::optional<NSURL> sourceURLForBridge(RCTBridge& bridge) override;

    // A plain view controller.
    std::shared_ptr<UIViewController> createRootViewController() override;
    // Makes the root view the controller's view.
    void setRootViewInController(std::shared_ptr<UIView> rootView,
                                 UIViewController& controller) override;
    void customizeRootView(UIView&) override {}
    // Reads "RCTNewArchEnabled" from the main bundle's Info.plist on every call; absent is on.
    bool newArchEnabled() const override;
    // Asks sourceURLForBridge and has the bridge run the bundle there.
    void loadSourceForBridge(RCTBridge& bridge) override;

    std::shared_ptr<RCTDependencyProvider> dependencyProvider() const override {
        return dependencyProvider_;
    }
    void setDependencyProvider(std::shared_ptr<RCTDependencyProvider> provider) override {
        dependencyProvider_ = std::move(provider);
    }
    std::map<std::string, std::string> thirdPartyFabricComponents() const override;
    std::map<std::string, std::string> moduleProviders() const override;
    std::vector<std::string> unstableModulesRequiringMainQueueSetup() const override;

private:
    std::shared_ptr<RCTDependencyProvider> dependencyProvider_;
};
