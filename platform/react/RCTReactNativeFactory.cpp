/*
 * Starts a root component in a window on behalf of an application delegate. The constructor turns
 * the delegate's answers into a root-view configuration. The first call to rootViewFactory copies
 * that configuration into a single RCTRootViewFactory, which every later call reuses.
 * startReactNativeWithModuleName then asks the delegate for a controller, puts the new view in it
 * and installs it in the window. A subclass must finish changing configuration_ before that first
 * call.
 */
#include "platform/react/RCTReactNativeFactory.h"

#include "platform/foundation/CallRecorder.h"

RCTReactNativeFactory::RCTReactNativeFactory(
    const std::shared_ptr<RCTReactNativeFactoryDelegate>& delegate)
    : delegate_(delegate) {
    recordCallForTesting("RCTReactNativeFactory.init");
    // Read once: switching the delegate's answer later does not change the runtime mode.
    configuration_.bridgelessEnabled = delegate->newArchEnabled();
    // Captures the delegate weakly, so once the delegate is gone the bundle location is nullopt.
    configuration_.bundleURLBlock = [weak = delegate_]() -> std::optional<NSURL> {
        const auto strong = weak.lock();
        return strong ? strong->bundleURL() : std::nullopt;
    };
    // Captures the shared pointer, so the configuration and every copy of it keep the delegate
    // alive.
    configuration_.customizeRootView = [delegate](UIView& view) {
        delegate->customizeRootView(view);
    };
    configuration_.loadSourceForBridge = [delegate](RCTBridge& bridge) {
        delegate->loadSourceForBridge(bridge);
    };
}

RCTRootViewFactory& RCTReactNativeFactory::rootViewFactory() {
    if (!rootViewFactory_) {
        // The configuration is copied here, so later edits to configuration_ never reach an
        // existing factory.
        rootViewFactory_ = std::make_shared<RCTRootViewFactory>(configuration_);
    }
    return *rootViewFactory_;
}

std::shared_ptr<UIView>
RCTReactNativeFactory::createRootView(const std::string& moduleName,
                                      const std::optional<NSDictionary>& initialProperties,
                                      const std::optional<NSDictionary>& launchOptions) {
    return rootViewFactory().viewWithModuleName(moduleName, initialProperties, launchOptions);
}

void RCTReactNativeFactory::startReactNativeWithModuleName(
    const std::string& moduleName, const std::shared_ptr<UIWindow>& window,
    const std::optional<NSDictionary>& initialProperties,
    const std::optional<NSDictionary>& launchOptions) {
    recordCallForTesting("RCTReactNativeFactory.startReactNative " + moduleName);
    auto rootView = createRootView(moduleName, initialProperties, launchOptions);
    const auto delegate = delegate_.lock();
    const auto controller = delegate->createRootViewController();
    delegate->setRootViewInController(std::move(rootView), *controller);
    // The root view is placed in the controller before the window takes the controller.
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
}
