/*
 * Registers the host's subscribers and runtime-delegate handlers from the provider found for the
 * given information dictionary.
 */
#include "platform/modulehost/LoadTimeRegistration.h"

#include "platform/modulehost/AppDelegateWrapper.h"
#include "platform/modulehost/ModuleProvider.h"
#include "platform/modulehost/ReactDelegateHandler.h"
#include "platform/modulehost/SubscriberManager.h"

#include <glog/logging.h>

namespace modulehost {

void registerSubscribersAndHandlers(const NSDictionary* infoDictionary) {
    auto wrapper = std::make_shared<AppDelegateWrapper>();
    const auto provider = findModuleProvider(infoDictionary);
    // Registered before the loop, so the wrapper comes ahead of every provider subscriber.
    SubscriberManager::registerSubscriber(std::move(wrapper));
    for (const runtime::Class* cls : provider->appDelegateSubscribers()) {
        // A null class, a class not derived from BaseAppDelegateSubscriber, or an instance that is
        // not an AppDelegateSubscriber each leave subscriber null.
        auto subscriber = cls && cls->isSubclassOfClass(BaseAppDelegateSubscriber::classObject())
                              ? std::dynamic_pointer_cast<AppDelegateSubscriber>(cls->allocInit())
                              : nullptr;
        if (!subscriber) {
            LOG(FATAL) << "The module provider lists "
                       << (cls ? NSStringFromClass(*cls) : std::string("no class"))
                       << " as an app delegate subscriber, but it does not derive from "
                          "BaseAppDelegateSubscriber";
        }
        SubscriberManager::registerSubscriber(std::move(subscriber));
    }
    for (const auto& entry : provider->reactDelegateHandlers()) {
        // Appends to the handlers already there; nothing is cleared, so a second run adds a second
        // set.
        reactDelegateHandlers().push_back(entry.make());
    }
}

} // namespace modulehost
