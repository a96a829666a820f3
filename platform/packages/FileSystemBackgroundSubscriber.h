#pragma once

#include "platform/modulehost/AppDelegateSubscriber.h"

namespace packages {

// The file-system modules' background transfers: the system hands over the events of their
// background URL session. Main thread.
class FileSystemBackgroundSubscriber final : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject();

    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::HandleEventsForBackgroundURLSession;
    }
    // The stand-in runs no transfers, so a session has no events left and completes at once.
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication&, const std::string& identifier, std::function<void()> completion) override;
};

} // namespace packages
