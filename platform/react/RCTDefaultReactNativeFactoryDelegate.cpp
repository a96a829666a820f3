/*
 * Default behaviour for the factory delegate. The two location methods raise NSException, so a
 * subclass has to override them. Bridge loading runs whatever the virtual sourceURLForBridge
 * returns. A root view becomes a plain controller's view. The three dependency tables forward to
 * the installed provider.
 */
#include "platform/react/RCTDefaultReactNativeFactoryDelegate.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSException.h"

RCTAppDependencyProvider::RCTAppDependencyProvider() {
    recordCallForTesting("RCTAppDependencyProvider.init");
}

const runtime::Class& RCTDefaultReactNativeFactoryDelegate::classObject() {
    // Made once on first use, so every call returns the same class object.
    static const runtime::Class cls("RCTDefaultReactNativeFactoryDelegate",
                                    &UIResponder::classObject(), nullptr);
    return cls;
}

RCTDefaultReactNativeFactoryDelegate::RCTDefaultReactNativeFactoryDelegate() {
    recordCallForTesting("RCTDefaultReactNativeFactoryDelegate.init");
}

std::optional<NSURL> RCTDefaultReactNativeFactoryDelegate::bundleURL() {
    throw NSException("NSInternalInconsistencyException",
                      "Subclasses must implement a valid bundleURL method");
}

std::optional<NSURL> RCTDefaultReactNativeFactoryDelegate::sourceURLForBridge(RCTBridge&) {
    throw NSException("NSInternalInconsistencyException",
                      "Subclasses must implement a valid sourceURLForBridge method");
}

std::shared_ptr<UIViewController> RCTDefaultReactNativeFactoryDelegate::createRootViewController() {
    return std::make_shared<UIViewController>();
}

void RCTDefaultReactNativeFactoryDelegate::setRootViewInController(std::shared_ptr<UIView> rootView,
                                                                   UIViewController& controller) {
    controller.setView(std::move(rootView));
}

bool RCTDefaultReactNativeFactoryDelegate::newArchEnabled() const {
    // A present value decides through boolValue. Only an absent key gives true.
    const Value* flag = NSBundle::mainBundle()->objectForInfoDictionaryKey("RCTNewArchEnabled");
    return flag ? flag->boolValue() : true;
}

void RCTDefaultReactNativeFactoryDelegate::loadSourceForBridge(RCTBridge& bridge) {
    // Goes through the virtual sourceURLForBridge, so without a subclass override this raises
    // before anything runs. A none answer makes the bridge run the bundle that ran before.
    bridge.runSource(sourceURLForBridge(bridge));
}

std::map<std::string, std::string>
RCTDefaultReactNativeFactoryDelegate::thirdPartyFabricComponents() const {
    // With no provider installed, each table is empty rather than an error.
    return dependencyProvider_ ? dependencyProvider_->thirdPartyFabricComponents()
                               : std::map<std::string, std::string>{};
}

std::map<std::string, std::string> RCTDefaultReactNativeFactoryDelegate::moduleProviders() const {
    return dependencyProvider_ ? dependencyProvider_->moduleProviders()
                               : std::map<std::string, std::string>{};
}

std::vector<std::string>
RCTDefaultReactNativeFactoryDelegate::unstableModulesRequiringMainQueueSetup() const {
    return dependencyProvider_ ? dependencyProvider_->unstableModulesRequiringMainQueueSetup()
                               : std::vector<std::string>{};
}
