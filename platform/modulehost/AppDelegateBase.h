#pragma once

#include "platform/react/RCTReactNativeFactory.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIResponder.h"

#include <memory>
#include <optional>
#include <string>

namespace modulehost {

// The module host's application-delegate base class. It keeps the application's React Native
// factory and passes the application's callbacks on to the registered subscribers. Main thread
// only.
class AppDelegateBase : public UIResponder, public UIApplicationDelegate {
public:
    static const runtime::Class& classObject();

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

private:
    std::shared_ptr<RCTReactNativeFactory> factory_;
};

} // namespace modulehost
