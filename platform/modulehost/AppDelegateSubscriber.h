#pragma once

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIView.h"

namespace modulehost {

// The module host's own optional hooks, beside the application-delegate callbacks.
enum class SubscriberHook {
    CustomizeRootView,
    SubscriberDidRegister,
};

// A receiver of the application's callbacks, which the module host passes on to every
// registered subscriber that implements them. Every callback and hook is optional. Main thread.
class AppDelegateSubscriber : public UIApplicationDelegate {
public:
    virtual bool respondsToHook(SubscriberHook) const { return false; }
    // Adjusts each new root view.
    virtual void customizeRootView(UIView&) {}
    // Called right after the module host registered this subscriber.
    virtual void subscriberDidRegister() {}
};

// The base class of subscriber classes: a responder with a plain constructor.
class BaseAppDelegateSubscriber : public UIResponder, public AppDelegateSubscriber {
public:
    static const runtime::Class& classObject();
};

} // namespace modulehost
