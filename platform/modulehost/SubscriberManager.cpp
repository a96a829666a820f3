#include "platform/modulehost/SubscriberManager.h"

#include "platform/foundation/CallRecorder.h"

#include <utility>

namespace modulehost {

namespace {

std::vector<std::shared_ptr<AppDelegateSubscriber>>& registered() {
    static auto* subscribers = new std::vector<std::shared_ptr<AppDelegateSubscriber>>;
    return *subscribers;
}

} // namespace

const runtime::Class& BaseAppDelegateSubscriber::classObject() {
    static const runtime::Class cls =
        runtime::Class::of<BaseAppDelegateSubscriber>("BaseAppDelegateSubscriber",
                                                      UIResponder::classObject());
    return cls;
}

void SubscriberManager::registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber) {
    registered().push_back(subscriber);
    if (subscriber->respondsToHook(SubscriberHook::SubscriberDidRegister)) {
        subscriber->subscriberDidRegister();
    }
}

const std::vector<std::shared_ptr<AppDelegateSubscriber>>& SubscriberManager::subscribers() {
    return registered();
}

std::vector<std::shared_ptr<AppDelegateSubscriber>> SubscriberManager::replaceSubscribersForTesting(
    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers) {
    return std::exchange(registered(), std::move(subscribers));
}

bool SubscriberManager::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const std::optional<NSDictionary>& options) {
    recordCallForTesting("SubscriberManager.didFinishLaunching");
    for (const auto& subscriber : registered()) {
        if (subscriber->respondsTo(AppDelegateCallback::DidFinishLaunchingWithOptions)) {
            subscriber->applicationDidFinishLaunchingWithOptions(application, options);
        }
    }
    return true;
}

void SubscriberManager::customizeRootView(UIView& rootView) {
    for (const auto& subscriber : registered()) {
        if (subscriber->respondsToHook(SubscriberHook::CustomizeRootView)) {
            subscriber->customizeRootView(rootView);
        }
    }
}

} // namespace modulehost
