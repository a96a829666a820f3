/*
 * Builds the host's React Native factory around checks and extension points. The constructor
 * rejects any delegate not derived from ReactNativeFactoryDelegate, then wraps the bundle-location
 * block so the runtime-delegate handlers answer first. Root views are made by the application
 * delegate.
 */
#include "platform/modulehost/ReactNativeFactory.h"

#include "platform/modulehost/AppDelegateBase.h"
#include "platform/modulehost/ReactDelegateHandler.h"
#include "platform/modulehost/SubscriberManager.h"
#include "platform/uikit/UIApplication.h"

#include <glog/logging.h>

namespace modulehost {

namespace {

// This runs as the base-class constructor's argument, so a missing or wrong delegate ends the
// process before the base constructor ever stores it.
const std::shared_ptr<RCTReactNativeFactoryDelegate>&
checkedDelegate(const std::shared_ptr<RCTReactNativeFactoryDelegate>& delegate) {
    if (!delegate) {
        LOG(FATAL) << "ReactNativeFactory needs a delegate";
    }
    if (!std::dynamic_pointer_cast<ReactNativeFactoryDelegate>(delegate)) {
        LOG(FATAL) << "ReactNativeFactory's delegate must derive from ReactNativeFactoryDelegate";
    }
    return delegate;
}

} // namespace

const runtime::Class& ReactNativeFactoryDelegate::classObject() {
    static const runtime::Class cls = runtime::Class::of<ReactNativeFactoryDelegate>(
        "ModuleHostReactNativeFactoryDelegate",
        RCTDefaultReactNativeFactoryDelegate::classObject());
    return cls;
}

// Handlers are asked in list order, and the first non-null controller wins. With no handlers, or
// all returning nullptr, the default base implementation decides.
std::shared_ptr<UIViewController> ReactNativeFactoryDelegate::createRootViewController() {
    for (const auto& handler : reactDelegateHandlers()) {
        if (auto controller = handler->createRootViewController()) {
            return controller;
        }
    }
    return RCTDefaultReactNativeFactoryDelegate::createRootViewController();
}

void ReactNativeFactoryDelegate::customizeRootView(UIView& rootView) {
    SubscriberManager::customizeRootView(rootView);
}

ReactNativeFactory::ReactNativeFactory(
    const std::shared_ptr<RCTReactNativeFactoryDelegate>& delegate)
    : RCTReactNativeFactory(checkedDelegate(delegate)) {
    // The block set during base construction is moved into the wrapper. For handlers [A without
    // URL, B with URL], B's URL is returned and the original block never runs.
    configuration_.bundleURLBlock = [delegateRequest = std::move(configuration_.bundleURLBlock)] {
        for (const auto& handler : reactDelegateHandlers()) {
            if (auto url = handler->bundleURL()) {
                return url;
            }
        }
        return delegateRequest();
    };
}

std::shared_ptr<UIView>
ReactNativeFactory::createRootView(const std::string& moduleName,
                                   const std::optional<NSDictionary>& initialProperties,
                                   const std::optional<NSDictionary>& launchOptions) {
    // dynamic_pointer_cast yields null both when there is no delegate and when it has another
    // type; either case ends the process.
    const auto appDelegate =
        std::dynamic_pointer_cast<AppDelegateBase>(UIApplication::sharedApplication()->delegate());
    if (!appDelegate) {
        LOG(FATAL) << "The application delegate must derive from the module host's "
                      "AppDelegateBase";
    }
    return appDelegate->recreateRootView(moduleName, initialProperties, launchOptions);
}

} // namespace modulehost
