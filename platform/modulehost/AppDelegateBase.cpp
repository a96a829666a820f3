/*
 * Holds the application's React Native factory and passes each application callback to the
 * SubscriberManager function of the same name, returning its answer unchanged. Completion and
 * restoration handlers are moved along without being called here. attachFactory must run before
 * recreateRootView, which builds root views through the factory and ends the process when none is
 * attached. Both record their calls for tests.
 */
#include "platform/modulehost/AppDelegateBase.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/modulehost/SubscriberManager.h"

#include <glog/logging.h>

namespace modulehost {

// Made once, on the first call, as a subclass of UIResponder's class under the runtime name
// ModuleHostAppDelegate; later calls return the same object.
const runtime::Class& AppDelegateBase::classObject() {
    static const runtime::Class cls =
        runtime::Class::of<AppDelegateBase>("ModuleHostAppDelegate", UIResponder::classObject());
    return cls;
}

// Answers yes for every callback, so the delegate takes them all and leaves it to the subscribers
// to decide what each does.
bool AppDelegateBase::respondsTo(AppDelegateCallback) const {
    return true;
}

void AppDelegateBase::attachFactory(std::shared_ptr<RCTReactNativeFactory> factory) {
    recordCallForTesting("AppDelegateBase.attachFactory");
    // Replaces any factory attached before; the delegate shares ownership with the caller.
    factory_ = std::move(factory);
}

std::shared_ptr<UIView>
AppDelegateBase::recreateRootView(const std::string& moduleName,
                                  const std::optional<NSDictionary>& initialProperties,
                                  const std::optional<NSDictionary>& launchOptions) {
    recordCallForTesting("AppDelegateBase.recreateRootView");
    // LOG(FATAL) ends the process, so the call below never runs on an empty factory.
    if (!factory_) {
        LOG(FATAL) << "recreateRootView: Missing factory in the application delegate; call "
                      "attachFactory before starting React Native";
    }
    // The factory's root-view factory builds the view; the module name, initial properties and
    // launch options are passed as given, absent ones included.
    return factory_->rootViewFactory().viewWithModuleName(moduleName, initialProperties,
                                                          launchOptions);
}

bool AppDelegateBase::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const std::optional<NSDictionary>& launchOptions) {
    // The answer is whatever SubscriberManager combines from the subscribers' answers.
    return SubscriberManager::applicationDidFinishLaunchingWithOptions(application, launchOptions);
}

bool AppDelegateBase::applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                                const NSDictionary& options) {
    return SubscriberManager::applicationOpenURLOptions(application, url, options);
}

bool AppDelegateBase::applicationContinueUserActivityRestorationHandler(
    UIApplication& application, const NSUserActivity& activity,
    RestorationHandler restorationHandler) {
    // The restoration handler is moved on, so this delegate keeps no copy of it.
    return SubscriberManager::applicationContinueUserActivityRestorationHandler(
        application, activity, std::move(restorationHandler));
}

void AppDelegateBase::applicationHandleEventsForBackgroundURLSessionCompletionHandler(
    UIApplication& application, const std::string& identifier, std::function<void()> completion) {
    SubscriberManager::applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        application, identifier, std::move(completion));
}

void AppDelegateBase::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication& application, const NSData& deviceToken) {
    SubscriberManager::applicationDidRegisterForRemoteNotificationsWithDeviceToken(application,
                                                                                   deviceToken);
}

void AppDelegateBase::applicationDidFailToRegisterForRemoteNotificationsWithError(
    UIApplication& application, const NSError& error) {
    SubscriberManager::applicationDidFailToRegisterForRemoteNotificationsWithError(application,
                                                                                   error);
}

void AppDelegateBase::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    UIApplication& application, const NSDictionary& userInfo,
    std::function<void(UIBackgroundFetchResult)> completion) {
    SubscriberManager::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        application, userInfo, std::move(completion));
}

void AppDelegateBase::applicationPerformFetchWithCompletionHandler(
    UIApplication& application, std::function<void(UIBackgroundFetchResult)> completion) {
    SubscriberManager::applicationPerformFetchWithCompletionHandler(application,
                                                                    std::move(completion));
}

UIInterfaceOrientationMask
AppDelegateBase::applicationSupportedInterfaceOrientationsForWindow(UIApplication& application,
                                                                    UIWindow* window) {
    // The window pointer is passed on as it is, null included.
    return SubscriberManager::applicationSupportedInterfaceOrientationsForWindow(application,
                                                                                 window);
}

} // namespace modulehost
