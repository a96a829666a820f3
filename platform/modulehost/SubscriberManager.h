#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace modulehost {

// The registered subscribers, in registration order, and the fan-outs of the application's
// callbacks to them: each fan-out asks, in order, every subscriber that implements the
// callback, and skips the others. Registration happens at load time; the fan-outs run on the
// main thread, and the completion handlers that they give out may be called from any thread.
class SubscriberManager {
public:
    static void registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber);
    static const std::vector<std::shared_ptr<AppDelegateSubscriber>>& subscribers();
    // Replaces the whole list (test isolation); answers the previous one.
    static std::vector<std::shared_ptr<AppDelegateSubscriber>>
    replaceSubscribersForTesting(std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers);

    // Launch: every answer is ignored; answers yes.
    static bool
    applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                             const std::optional<NSDictionary>& options);
    // Every subscriber is asked, also after a yes; answers yes when any answered yes.
    static bool applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                          const NSDictionary& options);
    // Every subscriber is asked, also after a yes; answers yes when any answered yes. Once each
    // asked subscriber has called its completion handler, restorationHandler gets the objects
    // they reported, in the order they arrived (a list, never none); a handler called twice
    // ends the wait early. Without subscribers, or when one never calls back, it is not called.
    static bool
    applicationContinueUserActivityRestorationHandler(UIApplication& application,
                                                      const NSUserActivity& activity,
                                                      RestorationHandler restorationHandler);
    // completion runs once, after the last subscriber has called its own (at once without
    // subscribers).
    static void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication& application, const std::string& identifier,
        std::function<void()> completion);
    static void
    applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application,
                                                                const NSData& deviceToken);
    static void
    applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication& application,
                                                                const NSError& error);
    // Background fetch and remote notifications: completion runs once, after every subscriber
    // has answered (at once without subscribers), with new data when any had new data, else
    // failed when any failed, else no data.
    static void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication& application, const NSDictionary& userInfo,
        std::function<void(UIBackgroundFetchResult)> completion);
    static void applicationPerformFetchWithCompletionHandler(
        UIApplication& application, std::function<void(UIBackgroundFetchResult)> completion);
    // The orientations that every subscriber allows; all without subscribers.
    static UIInterfaceOrientationMask
    applicationSupportedInterfaceOrientationsForWindow(UIApplication& application,
                                                       UIWindow* window);

    // Hands a new root view to every subscriber that takes the root-view hook.
    static void customizeRootView(UIView& rootView);
};

} // namespace modulehost
