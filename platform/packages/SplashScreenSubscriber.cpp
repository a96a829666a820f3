/*
 * Registers the splash-screen subscriber's class under the base subscriber class and gives its
 * root-view hook a body that only records the call for tests.
 */
#include "platform/packages/SplashScreenSubscriber.h"

#include "platform/foundation/CallRecorder.h"

namespace packages {

const runtime::Class& SplashScreenSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<SplashScreenSubscriber>(
        "SplashScreenSubscriber", BaseAppDelegateSubscriber::classObject());
    return cls;
}

void SplashScreenSubscriber::customizeRootView(UIView&) {
    recordCallForTesting("SplashScreenSubscriber.customizeRootView");
}

} // namespace packages
