/*
 * Links that reach the application are posted as RCTOpenURLNotification, with this class's static
 * address as sender. An instance counts the JavaScript side's "url" listeners under its mutex.
 * While the count is above 0, it holds an observation that forwards each notification's userInfo
 * through emit.
 */
#include "platform/react/RCTLinkingManager.h"

#include "platform/foundation/NSNotificationCenter.h"

#include <algorithm>

namespace {

void postOpenURL(const NSURL& url) {
    NSNotificationCenter::defaultCenter().postNotificationName(
        RCTOpenURLNotification, RCTLinkingManager::notificationSender(),
        NSDictionary{{"url", Value(url.absoluteString())}});
}

} // namespace

const void* RCTLinkingManager::notificationSender() {
    // The address of a function-local static stays the same for the program's life, so it
    // identifies the class without any instance.
    static const char identity = 0;
    return &identity;
}

bool RCTLinkingManager::applicationOpenURLOptions(UIApplication&, const NSURL& url,
                                                  const NSDictionary&) {
    postOpenURL(url);
    return true;
}

bool RCTLinkingManager::applicationContinueUserActivityRestorationHandler(
    UIApplication&, const NSUserActivity& activity, RestorationHandler) {
    if (activity.activityType() == NSUserActivityTypeBrowsingWeb && activity.webpageURL()) {
        postOpenURL(*activity.webpageURL());
    }
    return true;
}

RCTLinkingManager::RCTLinkingManager(EventEmitter emit) : emit_(std::move(emit)) {}

void RCTLinkingManager::addListener(const std::string& eventName) {
    if (eventName != "url") {
        return;
    }
    std::lock_guard lock(mutex_);
    // Only the step from 0 to 1 starts observing, and other event names are never counted.
    if (++listenerCount_ == 1) {
        startObserving();
    }
}

void RCTLinkingManager::removeListeners(int count) {
    std::lock_guard lock(mutex_);
    // Clamped at 0, so removing more than were added leaves 0, and dropping the token ends
    // observing.
    listenerCount_ = std::max(0, listenerCount_ - count);
    if (listenerCount_ == 0) {
        observation_.reset();
    }
}

bool RCTLinkingManager::isObservingForTesting() const {
    std::lock_guard lock(mutex_);
    return observation_ != nullptr;
}

void RCTLinkingManager::startObserving() {
    // From any sender: the route subscriber posts links under its own name.
    observation_ = NSNotificationCenter::defaultCenter().addObserverForName(
        RCTOpenURLNotification, nullptr, [emit = emit_](const NSNotification& notification) {
            emit("url", Value(notification.userInfo));
        });
}
