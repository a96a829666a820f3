#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserActivity.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIApplication.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Posted with {"url": absolute URL text} when a link reaches the application.
inline constexpr const char* RCTOpenURLNotification = "RCTOpenURLNotification";

// The runtime's linking module. Its class-level operations take the application's links and
// post them; its instance in a running runtime hands them to the JavaScript side as "url"
// events, but only while the JavaScript side listens.
class RCTLinkingManager {
public:
    // The class's identity as a notification sender.
    static const void* notificationSender();

    // Posts the URL and answers yes. Main thread.
    static bool applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                          const NSDictionary& options);
    // Posts the page URL of a web-browsing activity that has one; answers yes and never calls
    // the handler. Main thread.
    static bool applicationContinueUserActivityRestorationHandler(UIApplication& application,
                                                                  const NSUserActivity& activity,
                                                                  RestorationHandler handler);

    // The instance: emit sends an event to the JavaScript side. Listener counts come from the
    // JavaScript side; the instance observes the open-URL notification only while the count is
    // above 0. Any thread; emit runs on the posting thread.
    using EventEmitter = std::function<void(const std::string& eventName, const Value& body)>;
    explicit RCTLinkingManager(EventEmitter emit);
    RCTLinkingManager(const RCTLinkingManager&) = delete;
    RCTLinkingManager& operator=(const RCTLinkingManager&) = delete;

    void addListener(const std::string& eventName);
    void removeListeners(int count);
    bool isObservingForTesting() const;

private:
    void startObserving();

    const EventEmitter emit_;
    mutable std::mutex mutex_;
    int listenerCount_ = 0;
    std::shared_ptr<void> observation_;
};
