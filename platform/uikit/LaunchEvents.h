#pragma once

#include "platform/uikit/CommandLine.h"
#include "platform/uikit/UIApplication.h"

#include <memory>
#include <vector>

// The framework that runs the application's content posts these on the main thread: the first
// each time a run of the content starts (at launch and at every reload), the second once that
// run may listen for events.
inline constexpr const char* UIApplicationContentWillLoadNotification =
    "UIApplicationContentWillLoadNotification";
inline constexpr const char* UIApplicationContentMayListenNotification =
    "UIApplicationContentMayListenNotification";

// Hands the command line's events to the application delegate from the main queue. An event
// from the launch comes after its delay. An event that comes once the bundle may listen counts
// its delay from the first time the content may listen, and one that comes due while a
// reload's run may not listen yet waits for that run: a busy machine cannot make a link miss
// the bundle. Main thread only; it observes the content while it lives.
class LaunchEvents {
public:
    LaunchEvents(std::shared_ptr<UIApplication> application,
                 std::shared_ptr<UIApplicationDelegate> delegate);
    ~LaunchEvents();
    LaunchEvents(const LaunchEvents&) = delete;
    LaunchEvents& operator=(const LaunchEvents&) = delete;

    // The events, in command-line order.
    void schedule(std::vector<LaunchArguments::Event> events);

private:
    struct State;
    const std::shared_ptr<State> state_;
    std::vector<std::shared_ptr<void>> observations_;
};
