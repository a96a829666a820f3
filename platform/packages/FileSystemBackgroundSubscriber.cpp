/*
 * Defines a subscriber that takes only background URL session events and finishes each one at
 * once.
 */
#include "platform/packages/FileSystemBackgroundSubscriber.h"

#include "platform/foundation/CallRecorder.h"

namespace packages {

const runtime::Class& FileSystemBackgroundSubscriber::classObject() {
    static const runtime::Class cls = runtime::Class::of<FileSystemBackgroundSubscriber>(
        "FileSystemBackgroundSubscriber", BaseAppDelegateSubscriber::classObject());
    return cls;
}

void FileSystemBackgroundSubscriber::
    applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication&, const std::string&, std::function<void()> completion) {
    recordCallForTesting("FileSystemBackgroundSubscriber.handleEventsForBackgroundURLSession");
    // Calling completion right away lets the manager's gathering count this subscriber as done.
    // Without it, the system's completion would be held back.
    completion();
}

} // namespace packages
