#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace packages {

// The Google sign-in library's URL callback: it takes the URLs that come back to the
// application in the library's redirect scheme, formed from the client identifier in the main
// bundle's Info.plist ("GIDClientID"). Without a client identifier it takes nothing. Main
// thread.
class GoogleSignInURLSubscriber final : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject();

    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::OpenURLOptions;
    }
    bool applicationOpenURLOptions(UIApplication&, const NSURL& url,
                                   const NSDictionary& options) override;
};

} // namespace packages
