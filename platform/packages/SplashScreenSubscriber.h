#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace packages {

// The splash screen's subscriber: it takes no application callback, only each new root view,
// over which the launch screen stays until the content appears. Main thread.
class SplashScreenSubscriber final : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject();

    bool respondsToHook(modulehost::SubscriberHook hook) const override {
        return hook == modulehost::SubscriberHook::CustomizeRootView;
    }
    // The stand-in has no launch screen to keep over the view.
    void customizeRootView(UIView& rootView) override;
};

} // namespace packages
