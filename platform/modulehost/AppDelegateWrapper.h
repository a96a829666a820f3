#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace modulehost {

// The host's own subscriber, registered before the application's: it takes every application
// callback and passes it on to those of the host's modules that implement it. No module of
// this host does, so it answers as for none: no for a URL or an activity (and never calls the
// restoration handler), at once for the completions (no data; all orientations). Main thread.
class AppDelegateWrapper final : public BaseAppDelegateSubscriber {
public:
    bool respondsTo(AppDelegateCallback) const override { return true; }

    bool applicationDidFinishLaunchingWithOptions(
        UIApplication&, const std::optional<NSDictionary>& launchOptions) override;
    bool applicationOpenURLOptions(UIApplication&, const NSURL&, const NSDictionary&) override;
    bool applicationContinueUserActivityRestorationHandler(UIApplication&, const NSUserActivity&,
                                                           RestorationHandler) override;
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication&, const std::string& identifier, std::function<void()> completion) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                     const NSData&) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                     const NSError&) override;
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication&, const NSDictionary& userInfo,
        std::function<void(UIBackgroundFetchResult)> completion) override;
    void applicationPerformFetchWithCompletionHandler(
        UIApplication&, std::function<void(UIBackgroundFetchResult)> completion) override;
    UIInterfaceOrientationMask
    applicationSupportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) override;
};

} // namespace modulehost
