#pragma once

#include "platform/modulehost/AppDelegateBase.h"
#include "platform/modulehost/ReactNativeFactory.h"
#include "platform/uikit/UIWindow.h"

#include <memory>

// The application delegate. The launch builds the React Native runtime through the module
// host's factory, opens the one window and starts the root component "main"; the window, the
// factory delegate and the factory then live as long as the process. Opened URLs and continued
// user activities go on to the runtime's linking module and to the module host's subscribers.
// Main thread only.
class AppDelegate : public modulehost::AppDelegateBase {
public:
    static const runtime::Class& classObject();

    AppDelegate() = default;
    ~AppDelegate() override;

    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) override { window_ = std::move(window); }

    bool applicationDidFinishLaunchingWithOptions(
        UIApplication& application, const std::optional<NSDictionary>& launchOptions) override;
    // The linking module first, then the subscribers whatever it answered; yes when either
    // took the activity. Each gets its own forwardingRestorationHandler to the one copy of
    // restorationHandler.
    bool applicationContinueUserActivityRestorationHandler(
        UIApplication& application, const NSUserActivity& activity,
        RestorationHandler restorationHandler) override;
    // The subscribers first; the linking module only when none of them took the URL. Yes when
    // either took it.
    bool applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                   const NSDictionary& options) override;

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<modulehost::ReactNativeFactoryDelegate> reactNativeDelegate_;
    std::shared_ptr<RCTReactNativeFactory> reactNativeFactory_;
};

// What a party of a continued user activity gets in place of the restoration handler: it holds
// the shared copy of the handler (released when the last such handler goes) and passes every
// call straight on, on the calling thread, with the same argument. Any thread.
RestorationHandler
forwardingRestorationHandler(const std::shared_ptr<const RestorationHandler>& restorationHandler);
