#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

#include <optional>

namespace packages {

// Posted by LinkingSubscriber with {"url": absolute URL text}; the sender is the subscriber.
inline constexpr const char* kLinkingURLReceivedNotification = "LinkingURLReceived";

// The module host's deep-link handling: it records each link that reaches the application
// (an opened URL, or the page URL of a web-browsing activity) and posts it. It answers no for
// an opened URL, so that the runtime's linking module still gets it, and yes for a web link.
// It never calls a restoration handler. Main thread.
class LinkingSubscriber final : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject();

    // The most recent link that any instance recorded. Any thread.
    static std::optional<NSURL> lastURL();

    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::OpenURLOptions ||
               callback == AppDelegateCallback::ContinueUserActivity;
    }
    bool applicationOpenURLOptions(UIApplication&, const NSURL& url,
                                   const NSDictionary& options) override;
    bool applicationContinueUserActivityRestorationHandler(UIApplication&,
                                                           const NSUserActivity& activity,
                                                           RestorationHandler) override;

private:
    void receive(const NSURL& url);
};

} // namespace packages
