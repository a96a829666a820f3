#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace packages {

// The notification modules' share of the application callbacks: push-token registration and
// remote notifications. Main thread.
class NotificationsSubscriber final : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject();

    bool respondsTo(AppDelegateCallback callback) const override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                     const NSData&) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                     const NSError&) override;
    // The stand-in has no background notification tasks: no data, at once.
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication&, const NSDictionary& userInfo,
        std::function<void(UIBackgroundFetchResult)> completion) override;
};

} // namespace packages
