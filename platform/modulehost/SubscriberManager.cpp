/*
 * Fans the application's delegate callbacks out to the registered subscribers. Each fan-out first
 * copies the subscribers that implement the callback, then calls them in registration order and
 * merges their answers. Boolean answers are OR-ed and orientation masks AND-ed. Asynchronous
 * completions are counted through a shared CompletionGathering sized to the number of subscribers
 * asked. Registration only appends to one process-wide vector.
 */
#include "platform/modulehost/SubscriberManager.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/modulehost/CompletionGathering.h"

#include <utility>
#include <variant>

namespace modulehost {

namespace {

using Subscribers = std::vector<std::shared_ptr<AppDelegateSubscriber>>;

// Allocated once and never deleted, so the list outlives static destruction at exit.
Subscribers& registered() {
    static auto* subscribers = new Subscribers;
    return *subscribers;
}

// A copy, so that a subscriber may register another while a fan-out runs.
Subscribers subscribersTaking(AppDelegateCallback callback) {
    // Order follows registration. A subscriber whose respondsTo answers no is left out entirely,
    // so it is neither called nor counted by a gathering.
    Subscribers taking;
    for (const auto& subscriber : registered()) {
        if (subscriber->respondsTo(callback)) {
            taking.push_back(subscriber);
        }
    }
    return taking;
}

// One completion handler for all n subscribers of a fetch-like fan-out.
std::function<void(UIBackgroundFetchResult)>
combinedFetchCompletion(std::string label, std::size_t n,
                        std::function<void(UIBackgroundFetchResult)> completion) {
    // With no subscribers nothing would ever report. So the caller's completion runs right away
    // with no data, and an empty function is returned that no loop will hand out.
    if (n == 0) {
        completion(UIBackgroundFetchResult::NoData);
        return {};
    }
    // Starts from no data and expects n reports. Every subscriber gets a copy of the returned
    // function, and all copies share this one gathering.
    auto gathering = std::make_shared<CompletionGathering<UIBackgroundFetchResult>>(
        std::move(label), n, UIBackgroundFetchResult::NoData, std::move(completion));
    return [gathering](UIBackgroundFetchResult result) {
        // Example: the answers Failed, NoData, NewData move the result
        // NoData→Failed→Failed→NewData. Failed followed by NoData stays Failed.
        gathering->report([result](UIBackgroundFetchResult& combined) {
            // New data outranks failed, which outranks no data.
            if (result == UIBackgroundFetchResult::NewData ||
                (result == UIBackgroundFetchResult::Failed &&
                 combined == UIBackgroundFetchResult::NoData)) {
                combined = result;
            }
        });
    };
}

} // namespace

const runtime::Class& BaseAppDelegateSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<BaseAppDelegateSubscriber>(
        "BaseAppDelegateSubscriber", UIResponder::classObject());
    return cls;
}

// The subscriber is appended before its registration hook runs, so it already appears in
// subscribers() there. Duplicates are not checked, so a subscriber registered twice gets every
// callback twice.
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
    // std::exchange installs the new list and returns the old one, so a test can put it back
    // afterwards.
    return std::exchange(registered(), std::move(subscribers));
}

bool SubscriberManager::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const std::optional<NSDictionary>& options) {
    recordCallForTesting("SubscriberManager.didFinishLaunching");
    for (const auto& subscriber :
         subscribersTaking(AppDelegateCallback::DidFinishLaunchingWithOptions)) {
        subscriber->applicationDidFinishLaunchingWithOptions(application, options);
    }
    return true;
}

bool SubscriberManager::applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                                  const NSDictionary& options) {
    bool handled = false;
    for (const auto& subscriber : subscribersTaking(AppDelegateCallback::OpenURLOptions)) {
        // The call sits left of `|| handled`, so short-circuiting never skips a subscriber after
        // an earlier yes.
        handled = subscriber->applicationOpenURLOptions(application, url, options) || handled;
    }
    return handled;
}

bool SubscriberManager::applicationContinueUserActivityRestorationHandler(
    UIApplication& application, const NSUserActivity& activity,
    RestorationHandler restorationHandler) {
    const auto taking = subscribersTaking(AppDelegateCallback::ContinueUserActivity);
    // Expects one report per subscriber asked, starting from an empty list. The caller's handler
    // is moved into the final callback.
    auto gathering = std::make_shared<CompletionGathering<RestorableObjects>>(
        "modulehost.continueUserActivity", taking.size(), RestorableObjects{},
        [restorationHandler = std::move(restorationHandler)](const RestorableObjects& objects) {
            restorationHandler(objects);
        });
    bool handled = false;
    for (const auto& subscriber : taking) {
        handled = subscriber->applicationContinueUserActivityRestorationHandler(
                      application, activity,
                      [gathering](const std::optional<RestorableObjects>& objects) {
                          // A report of nullopt still counts as one report but adds nothing. Lists
                          // are appended in arrival order, so [a] then [b, c] give [a, b, c].
                          gathering->report([&objects](RestorableObjects& gathered) {
                              if (objects) {
                                  gathered.insert(gathered.end(), objects->begin(), objects->end());
                              }
                          });
                      }) ||
                  handled;
    }
    return handled;
}

void SubscriberManager::applicationHandleEventsForBackgroundURLSessionCompletionHandler(
    UIApplication& application, const std::string& identifier, std::function<void()> completion) {
    const auto taking = subscribersTaking(AppDelegateCallback::HandleEventsForBackgroundURLSession);
    // Handled here because a gathering sized for zero subscribers would never receive a report.
    if (taking.empty()) {
        completion();
        return;
    }
    auto gathering = std::make_shared<CompletionGathering<std::monostate>>(
        "modulehost.backgroundURLSession", taking.size(), std::monostate{},
        [completion = std::move(completion)](const std::monostate&) { completion(); });
    for (const auto& subscriber : taking) {
        subscriber->applicationHandleEventsForBackgroundURLSessionCompletionHandler(
            application, identifier, [gathering] { gathering->report([](std::monostate&) {}); });
    }
}

void SubscriberManager::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication& application, const NSData& deviceToken) {
    for (const auto& subscriber :
         subscribersTaking(AppDelegateCallback::DidRegisterForRemoteNotifications)) {
        subscriber->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application,
                                                                                deviceToken);
    }
}

void SubscriberManager::applicationDidFailToRegisterForRemoteNotificationsWithError(
    UIApplication& application, const NSError& error) {
    for (const auto& subscriber :
         subscribersTaking(AppDelegateCallback::DidFailToRegisterForRemoteNotifications)) {
        subscriber->applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
    }
}

void SubscriberManager::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    UIApplication& application, const NSDictionary& userInfo,
    std::function<void(UIBackgroundFetchResult)> completion) {
    const auto taking = subscribersTaking(AppDelegateCallback::DidReceiveRemoteNotification);
    // Every subscriber gets the same combined function. With none, completion already ran inside
    // combinedFetchCompletion and the loop does nothing.
    const auto combined = combinedFetchCompletion("modulehost.remoteNotification", taking.size(),
                                                  std::move(completion));
    for (const auto& subscriber : taking) {
        subscriber->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            application, userInfo, combined);
    }
}

void SubscriberManager::applicationPerformFetchWithCompletionHandler(
    UIApplication& application, std::function<void(UIBackgroundFetchResult)> completion) {
    const auto taking = subscribersTaking(AppDelegateCallback::PerformFetch);
    const auto combined =
        combinedFetchCompletion("modulehost.performFetch", taking.size(), std::move(completion));
    for (const auto& subscriber : taking) {
        subscriber->applicationPerformFetchWithCompletionHandler(application, combined);
    }
}

UIInterfaceOrientationMask
SubscriberManager::applicationSupportedInterfaceOrientationsForWindow(UIApplication& application,
                                                                      UIWindow* window) {
    // Starts from all orientations and intersects. For example, one subscriber allowing portrait
    // and landscape and another allowing only portrait leave portrait. An empty intersection is
    // returned as is.
    UIInterfaceOrientationMask allowed = UIInterfaceOrientationMaskAll;
    for (const auto& subscriber :
         subscribersTaking(AppDelegateCallback::SupportedInterfaceOrientations)) {
        allowed &=
            subscriber->applicationSupportedInterfaceOrientationsForWindow(application, window);
    }
    return allowed;
}

void SubscriberManager::customizeRootView(UIView& rootView) {
    // Iterates over a copy of the whole list, so a hook may register subscribers without
    // invalidating the loop. The filter here is respondsToHook, not respondsTo.
    for (const auto& subscriber : Subscribers(registered())) {
        if (subscriber->respondsToHook(SubscriberHook::CustomizeRootView)) {
            subscriber->customizeRootView(rootView);
        }
    }
}

} // namespace modulehost
