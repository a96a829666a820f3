/*
 * Gives the host's own subscriber its answers: each callback records its name for tests and then
 * answers as when no module takes it.
 */
#include "platform/modulehost/AppDelegateWrapper.h"

#include "platform/foundation/CallRecorder.h"

namespace modulehost {

bool AppDelegateWrapper::applicationDidFinishLaunchingWithOptions(
    UIApplication&, const std::optional<NSDictionary>&) {
    recordCallForTesting("AppDelegateWrapper.didFinishLaunching");
    // Answers yes for launch, unlike the URL and activity callbacks below, which answer no.
    return true;
}

bool AppDelegateWrapper::applicationOpenURLOptions(UIApplication&, const NSURL&,
                                                   const NSDictionary&) {
    recordCallForTesting("AppDelegateWrapper.openURL");
    return false;
}

bool AppDelegateWrapper::applicationContinueUserActivityRestorationHandler(UIApplication&,
                                                                           const NSUserActivity&,
                                                                           RestorationHandler) {
    // The restoration handler is dropped without being called.
    recordCallForTesting("AppDelegateWrapper.continueUserActivity");
    return false;
}

void AppDelegateWrapper::applicationHandleEventsForBackgroundURLSessionCompletionHandler(
    UIApplication&, const std::string&, std::function<void()> completion) {
    recordCallForTesting("AppDelegateWrapper.handleEventsForBackgroundURLSession");
    // The completion runs at once, on the calling thread, before this returns.
    completion();
}

void AppDelegateWrapper::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication&, const NSData&) {
    // Nothing to do beyond the record: no module receives the token.
    recordCallForTesting("AppDelegateWrapper.didRegisterForRemoteNotifications");
}

void AppDelegateWrapper::applicationDidFailToRegisterForRemoteNotificationsWithError(
    UIApplication&, const NSError&) {
    // The error is ignored after the record.
    recordCallForTesting("AppDelegateWrapper.didFailToRegisterForRemoteNotifications");
}

void AppDelegateWrapper::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    UIApplication&, const NSDictionary&, std::function<void(UIBackgroundFetchResult)> completion) {
    recordCallForTesting("AppDelegateWrapper.didReceiveRemoteNotification");
    // Reports no data at once, on the calling thread.
    completion(UIBackgroundFetchResult::NoData);
}

void AppDelegateWrapper::applicationPerformFetchWithCompletionHandler(
    UIApplication&, std::function<void(UIBackgroundFetchResult)> completion) {
    recordCallForTesting("AppDelegateWrapper.performFetch");
    // Same answer as for a remote notification: no data, at once.
    completion(UIBackgroundFetchResult::NoData);
}

UIInterfaceOrientationMask
AppDelegateWrapper::applicationSupportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) {
    recordCallForTesting("AppDelegateWrapper.supportedInterfaceOrientations");
    // Allows every orientation, so this subscriber narrows nothing.
    return UIInterfaceOrientationMaskAll;
}

} // namespace modulehost
