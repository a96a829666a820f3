// The command line's events on a manual clock: those from the launch come after their delay
// whatever the content does; those that wait for the bundle count from the first time it may
// listen, and wait again while a reload's run may not listen yet.
#include "platform/uikit/LaunchEvents.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/TaskEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using From = LaunchArguments::Event::From;

class LaunchEventsTest : public ::testing::Test {
protected:
    TaskEnvironment tasks;
    std::vector<std::string> delivered;
    LaunchEvents events{UIApplication::sharedApplication(),
                        std::make_shared<UIApplicationDelegate>()};

    LaunchArguments::Event event(std::string name, dispatch::Duration delay, From from) {
        return {delay,
                [this, name](UIApplication&, UIApplicationDelegate&) { delivered.push_back(name); },
                from};
    }

    static void post(const char* notification) {
        NSNotificationCenter::defaultCenter().postNotificationName(notification, nullptr);
    }
};

TEST_F(LaunchEventsTest, EventsFromTheLaunchComeAfterTheirDelayWhateverTheContentDoes) {
    post(UIApplicationContentWillLoadNotification);
    events.schedule({event("late", 2s, From::Launch), event("at once", 0s, From::Launch)});

    tasks.runUntilIdle();
    EXPECT_THAT(delivered, ElementsAre("at once"));
    tasks.fastForwardBy(2s);
    EXPECT_THAT(delivered, ElementsAre("at once", "late"));
}

TEST_F(LaunchEventsTest, EventsForTheBundleCountFromTheFirstTimeItMayListen) {
    events.schedule({event("second", 1s, From::ContentMayListen),
                     event("first", 500ms, From::ContentMayListen),
                     event("third", 1s, From::ContentMayListen)});
    post(UIApplicationContentWillLoadNotification);
    tasks.fastForwardBy(10s); // a slow start
    EXPECT_THAT(delivered, IsEmpty());

    post(UIApplicationContentMayListenNotification);
    tasks.fastForwardBy(499ms);
    EXPECT_THAT(delivered, IsEmpty());
    tasks.fastForwardBy(1ms);
    EXPECT_THAT(delivered, ElementsAre("first"));
    // A second run that may listen starts no count of its own.
    post(UIApplicationContentWillLoadNotification);
    post(UIApplicationContentMayListenNotification);
    tasks.fastForwardBy(500ms);
    EXPECT_THAT(delivered, ElementsAre("first", "second", "third"));
}

TEST_F(LaunchEventsTest, AnEventDueDuringAReloadWaitsUntilTheNewRunMayListen) {
    events.schedule({event("link", 1s, From::ContentMayListen),
                     event("activity", 1s, From::ContentMayListen),
                     event("later", 3s, From::ContentMayListen)});
    post(UIApplicationContentMayListenNotification);
    tasks.fastForwardBy(500ms);
    post(UIApplicationContentWillLoadNotification); // a reload
    tasks.fastForwardBy(2s);
    EXPECT_THAT(delivered, IsEmpty());

    post(UIApplicationContentMayListenNotification);
    EXPECT_THAT(delivered, ElementsAre("link", "activity"));
    tasks.fastForwardBy(500ms);
    EXPECT_THAT(delivered, ElementsAre("link", "activity", "later"));
}

} // namespace
