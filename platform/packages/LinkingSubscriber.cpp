/*
 * Records each incoming link in a process-wide slot guarded by a mutex, then posts a notification
 * carrying the link's absolute text. Opened URLs are recorded but answered with no. Web-browsing
 * activities with a page URL are recorded and answered with yes.
 */
#include "platform/packages/LinkingSubscriber.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSNotificationCenter.h"

#include <mutex>

namespace packages {

namespace {

// Shared by all instances because lastURL is static. The mutex lets lastURL be read from any
// thread.
std::mutex lastURLMutex;
std::optional<NSURL> lastReceivedURL;

} // namespace

const runtime::Class& LinkingSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<LinkingSubscriber>(
        "LinkingSubscriber", BaseAppDelegateSubscriber::classObject());
    return cls;
}

std::optional<NSURL> LinkingSubscriber::lastURL() {
    std::lock_guard lock(lastURLMutex);
    return lastReceivedURL;
}

bool LinkingSubscriber::applicationOpenURLOptions(UIApplication&, const NSURL& url,
                                                  const NSDictionary&) {
    recordCallForTesting("LinkingSubscriber.openURL");
    receive(url);
    return false;
}

bool LinkingSubscriber::applicationContinueUserActivityRestorationHandler(
    UIApplication&, const NSUserActivity& activity, RestorationHandler) {
    recordCallForTesting("LinkingSubscriber.continueUserActivity");
    if (activity.activityType() != NSUserActivityTypeBrowsingWeb || !activity.webpageURL()) {
        return false;
    }
    receive(*activity.webpageURL());
    return true;
}

void LinkingSubscriber::receive(const NSURL& url) {
    {
        std::lock_guard lock(lastURLMutex);
        lastReceivedURL = url;
    }
    NSNotificationCenter::defaultCenter().postNotificationName(
        kLinkingURLReceivedNotification, this, NSDictionary{{"url", Value(url.absoluteString())}});
}

} // namespace packages
