/*
 * Defines a subscriber for the three remote-notification callbacks that only records each call.
 * The fetch-style callback also completes at once with no data.
 */
#include "platform/packages/NotificationsSubscriber.h"

#include "platform/foundation/CallRecorder.h"

namespace packages {

const runtime::Class& NotificationsSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<NotificationsSubscriber>(
        "NotificationsSubscriber", BaseAppDelegateSubscriber::classObject());
    return cls;
}

// Background fetch is not listed, so the manager's perform-fetch fan-out skips this subscriber.
// The remote-notification fetch does include it.
bool NotificationsSubscriber::respondsTo(AppDelegateCallback callback) const {
    return callback == AppDelegateCallback::DidRegisterForRemoteNotifications ||
           callback == AppDelegateCallback::DidFailToRegisterForRemoteNotifications ||
           callback == AppDelegateCallback::DidReceiveRemoteNotification;
}

void NotificationsSubscriber::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication&, const NSData&) {
    recordCallForTesting("NotificationsSubscriber.didRegisterForRemoteNotifications");
}

void NotificationsSubscriber::applicationDidFailToRegisterForRemoteNotificationsWithError(
    UIApplication&, const NSError&) {
    recordCallForTesting("NotificationsSubscriber.didFailToRegisterForRemoteNotifications");
}

void NotificationsSubscriber::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    UIApplication&, const NSDictionary&, std::function<void(UIBackgroundFetchResult)> completion) {
    recordCallForTesting("NotificationsSubscriber.didReceiveRemoteNotification");
    // Answering no data leaves the combined result unchanged, since the manager's merge never lets
    // no data overwrite anything. The call still counts this subscriber as answered.
    completion(UIBackgroundFetchResult::NoData);
}

} // namespace packages
