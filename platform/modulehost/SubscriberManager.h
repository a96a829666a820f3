#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

#include <memory>
#include <optional>
#include <vector>

namespace modulehost {

// The registered subscribers, in registration order, and the fan-outs of the application's
// callbacks to them: each fan-out asks, in order, every subscriber that implements the
// callback. Registration happens at load time; everything else on the main thread.
class SubscriberManager {
public:
    static void registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber);
    static const std::vector<std::shared_ptr<AppDelegateSubscriber>>& subscribers();
    // Replaces the whole list (test isolation); answers the previous one.
    static std::vector<std::shared_ptr<AppDelegateSubscriber>>
    replaceSubscribersForTesting(std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers);

    // Launch: every answer is ignored; answers yes.
    static bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                         const std::optional<NSDictionary>& options);
    // Hands a new root view to every subscriber that takes the root-view hook.
    static void customizeRootView(UIView& rootView);
};

} // namespace modulehost
