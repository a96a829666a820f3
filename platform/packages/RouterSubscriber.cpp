/*
 * Turns a continued user activity into a link for the JavaScript side: linkOf picks a route from
 * the activity's user info, and the callback posts it as the linking module's open-URL
 * notification.
 */
#include "platform/packages/RouterSubscriber.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/react/RCTLinkingManager.h"

#include <optional>
#include <string>

namespace packages {

namespace {

std::optional<std::string> linkOf(const NSUserActivity& activity) {
    // A key yields text only when it holds a non-empty string; a missing key, a non-string value
    // or "" all give nullopt.
    const auto text = [&activity](const char* key) -> std::optional<std::string> {
        const Value* value = valueForKey(activity.userInfo(), key);
        if (!value || !value->asString() || value->asString()->empty()) {
            return std::nullopt;
        }
        return *value->asString();
    };
    // The route key wins even on a search-result activity; only without one is the searchable
    // item's identifier used.
    if (auto route = text(kRouteUserInfoKey)) {
        return route;
    }
    if (activity.activityType() == kSearchableItemActionType) {
        return text(kSearchableItemActivityIdentifier);
    }
    // Any other activity type without a route gives no link, and nothing is posted.
    return std::nullopt;
}

} // namespace

const runtime::Class& RouterSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<RouterSubscriber>(
        "RouterSubscriber", BaseAppDelegateSubscriber::classObject());
    return cls;
}

bool RouterSubscriber::applicationContinueUserActivityRestorationHandler(
    UIApplication&, const NSUserActivity& activity, RestorationHandler) {
    recordCallForTesting("RouterSubscriber.continueUserActivity");
    if (const auto link = linkOf(activity)) {
        NSNotificationCenter::defaultCenter().postNotificationName(RCTOpenURLNotification, this,
                                                                   NSDictionary{{"url", *link}});
    }
    // False whether or not a link was posted.
    return false;
}

} // namespace packages
