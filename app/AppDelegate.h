#pragma once

#include "platform/modulehost/AppDelegateBase.h"
#include "platform/modulehost/ReactNativeFactory.h"
#include "platform/uikit/UIWindow.h"

#include <memory>

// The application delegate. The launch builds the React Native runtime through the module
// host's factory, opens the one window and starts the root component "main"; the window, the
// factory delegate and the factory then live as long as the process. Main thread only.
class AppDelegate : public modulehost::AppDelegateBase {
public:
    static const runtime::Class& classObject();

    AppDelegate() = default;
    ~AppDelegate() override;

    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) override { window_ = std::move(window); }

    bool applicationDidFinishLaunchingWithOptions(
        UIApplication& application, const std::optional<NSDictionary>& launchOptions) override;

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<modulehost::ReactNativeFactoryDelegate> reactNativeDelegate_;
    std::shared_ptr<RCTReactNativeFactory> reactNativeFactory_;
};
