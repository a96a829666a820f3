#pragma once

#include "platform/react/RCTReactNativeFactory.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIResponder.h"

#include <memory>
#include <optional>
#include <string>

namespace modulehost {

// The module host's application-delegate base class. It keeps the application's React Native
// factory and passes every application callback on to the registered subscribers, combining
// their answers as SubscriberManager describes. Main thread only.
class AppDelegateBase : public UIResponder, public UIApplicationDelegate {
public:
    static const runtime::Class& classObject();

    // Every application callback.
    bool respondsTo(AppDelegateCallback callback) const override;

    // Keeps the factory through which root views are made.
    void attachFactory(std::shared_ptr<RCTReactNativeFactory> factory);
    std::shared_ptr<RCTReactNativeFactory> factory() const { return factory_; }

    // Makes a root view through the attached factory; without one the process ends.
    std::shared_ptr<UIView> recreateRootView(const std::string& moduleName,
                                             const std::optional<NSDictionary>& initialProperties,
                                             const std::optional<NSDictionary>& launchOptions);

    // Each passes the callback on to the subscribers.
    bool applicationDidFinishLaunchingWithOptions(
        UIApplication& application, const std::optional<NSDictionary>& launchOptions) override;
    bool applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                   const NSDictionary& options) override;
    bool applicationContinueUserActivityRestorationHandler(
        UIApplication& application, const NSUserActivity& activity,
        RestorationHandler restorationHandler) override;
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication& application, const std::string& identifier,
        std::function<void()> completion) override;
    void
    applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application,
                                                                const NSData& deviceToken) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication& application,
                                                                     const NSError& error) override;
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication& application, const NSDictionary& userInfo,
        std::function<void(UIBackgroundFetchResult)> completion) override;
    void applicationPerformFetchWithCompletionHandler(
        UIApplication& application,
        std::function<void(UIBackgroundFetchResult)> completion) override;
    UIInterfaceOrientationMask
    applicationSupportedInterfaceOrientationsForWindow(UIApplication& application,
                                                       UIWindow* window) override;

private:
    std::shared_ptr<RCTReactNativeFactory> factory_;
};

} // namespace modulehost
