#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace packages {

// The activity type of a continued search result, and the user-info key of its item's
// identifier.
inline constexpr const char* kSearchableItemActionType = "com.apple.corespotlightitem";
inline constexpr const char* kSearchableItemActivityIdentifier =
    "kCSSearchableItemActivityIdentifier";
// The user-info key under which the router's Handoff activities carry their route.
inline constexpr const char* kRouteUserInfoKey = "route";

// The router's user activities: a Handoff activity that carries a route, or a continued
// search result (whose identifier is the route), reaches the JavaScript side as a link through
// the runtime's linking module. It posts the linking module's open-URL notification itself,
// with the subscriber as sender, answers no and never calls the restoration handler. Main
// thread.
class RouterSubscriber final : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject();

    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::ContinueUserActivity;
    }
    bool applicationContinueUserActivityRestorationHandler(UIApplication&,
                                                           const NSUserActivity& activity,
                                                           RestorationHandler) override;
};

} // namespace packages
