#pragma once

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserActivity.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIApplicationDelegate;

// The application object. Main thread only.
class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

private:
    std::shared_ptr<UIApplicationDelegate> delegate_;
};

// An object that can restore state for a continued user activity.
class UIUserActivityRestoring {
public:
    virtual ~UIUserActivityRestoring() = default;
};

using RestorableObjects = std::vector<std::shared_ptr<UIUserActivityRestoring>>;
// The system's completion for a user activity: no list, or the objects that restore it.
using RestorationHandler = std::function<void(const std::optional<RestorableObjects>&)>;

enum class UIBackgroundFetchResult { NewData, NoData, Failed };

using UIInterfaceOrientationMask = std::uint32_t;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1 << 1;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1 << 3;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1 << 4;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll = 0x1E;

// The optional callbacks of the application-delegate protocol, by name.
enum class AppDelegateCallback {
    DidFinishLaunchingWithOptions,
    OpenURLOptions,
    ContinueUserActivity,
    HandleEventsForBackgroundURLSession,
    DidRegisterForRemoteNotifications,
    DidFailToRegisterForRemoteNotifications,
    DidReceiveRemoteNotification,
    PerformFetch,
    SupportedInterfaceOrientations,
};

// The application-delegate protocol. Every callback is optional: an implementation says which
// it implements through respondsTo, and callers ask only those. UIKit calls them on the main
// thread.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    virtual bool respondsTo(AppDelegateCallback) const { return false; }

    // The delegate's window property.
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    virtual void setWindow(std::shared_ptr<UIWindow>) {}

    virtual bool
    applicationDidFinishLaunchingWithOptions(UIApplication&,
                                             const std::optional<NSDictionary>& /*launchOptions*/) {
        return false;
    }
    virtual bool applicationOpenURLOptions(UIApplication&, const NSURL&,
                                           const NSDictionary& /*options*/) {
        return false;
    }
    virtual bool applicationContinueUserActivityRestorationHandler(UIApplication&,
                                                                   const NSUserActivity&,
                                                                   RestorationHandler) {
        return false;
    }
    virtual void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication&, const std::string& /*identifier*/, std::function<void()> /*completion*/) {}
    virtual void
    applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                const NSData& /*deviceToken*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                             const NSError&) {}
    virtual void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication&, const NSDictionary& /*userInfo*/,
        std::function<void(UIBackgroundFetchResult)> /*completion*/) {}
    virtual void applicationPerformFetchWithCompletionHandler(
        UIApplication&, std::function<void(UIBackgroundFetchResult)> /*completion*/) {}
    virtual UIInterfaceOrientationMask
    applicationSupportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) {
        return UIInterfaceOrientationMaskAll;
    }
};
