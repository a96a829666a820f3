#pragma once

#include "platform/react/RCTDefaultReactNativeFactoryDelegate.h"
#include "platform/react/RCTReactNativeFactory.h"

#include <memory>

namespace modulehost {

// The module host's factory delegate base: root view controllers from the runtime-delegate
// handlers, root views handed to the subscribers. Main thread only.
class ReactNativeFactoryDelegate : public RCTDefaultReactNativeFactoryDelegate {
public:
    static const runtime::Class& classObject();

    // The first controller that a handler gives, else a plain one.
    std::shared_ptr<UIViewController> createRootViewController() override;
    // Every subscriber that takes the root-view hook gets the view, in registration order.
    void customizeRootView(UIView& rootView) override;
};

// The module host's React Native factory. It accepts only a ReactNativeFactoryDelegate (the
// process ends otherwise, before anything asks for a bundle), asks the runtime-delegate
// handlers for the bundle location before its delegate, and makes root views through the
// application delegate. Main thread only.
class ReactNativeFactory : public RCTReactNativeFactory {
public:
    explicit ReactNativeFactory(const std::shared_ptr<RCTReactNativeFactoryDelegate>& delegate);

protected:
    std::shared_ptr<UIView>
    createRootView(const std::string& moduleName,
                   const std::optional<NSDictionary>& initialProperties,
                   const std::optional<NSDictionary>& launchOptions) override;
};

} // namespace modulehost
