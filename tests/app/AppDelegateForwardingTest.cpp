/*
 * Checks how the app delegate passes URL-open and user-activity callbacks to the registered
 * subscribers and the linking module. EventLog merges recorded calls and URL notifications into
 * one ordered list. Tests compare that list, or what an added KeepingSubscriber captured, with an
 * exact sequence. The fixture snapshots the global subscriber list when it is built and puts it
 * back when it is destroyed, so adding or replacing subscribers does not reach later tests.
 */
#include "app/AppDelegate.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/modulehost/SubscriberManager.h"
#include "platform/packages/LinkingSubscriber.h"
#include "platform/react/RCTLinkingManager.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Its dot-separated parts in reverse order, com.googleusercontent.apps.123-abc, form the scheme of
// the redirect that a subscriber is expected to take below.
const std::string kClientID = "123-abc.apps.googleusercontent.com";

// The parties' steps in the order they happen: the subscribers' calls (through the call
// recorder) and the links posted by the linking module, by the router subscriber and by the
// linking subscriber.
class EventLog {
public:
    // The recorder lambda captures this, so the log must stay where it was built. The destructor
    // clears the recorder so no later call reaches a destroyed log.
    EventLog() {
        setCallRecorderForTesting([this](const RecordedCall& call) { add(call.name); });
    }
    ~EventLog() { setCallRecorderForTesting(nullptr); }

    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

private:
    // A missing url entry, or one that is not a string, shows as (no url), so a malformed post
    // still leaves a visible line.
    static std::string url(const NSNotification& notification) {
        const Value* url = valueForKey(notification.userInfo, "url");
        return url && url->asString() ? *url->asString() : "(no url)";
    }

    std::mutex mutex_;
    std::vector<std::string> events_;
    // Posts whose object is the linking manager's notification sender are labelled as the linking
    // module's; any other object is labelled as the router. The token is held for the log's
    // lifetime.
    const std::shared_ptr<void> openURL_ = NSNotificationCenter::defaultCenter().addObserverForName(
        RCTOpenURLNotification, nullptr, [this](const NSNotification& notification) {
            add((notification.object == RCTLinkingManager::notificationSender()
                     ? "linking module posts "
                     : "router posts ") +
                url(notification));
        });
    const std::shared_ptr<void> received_ =
        NSNotificationCenter::defaultCenter().addObserverForName(
            packages::kLinkingURLReceivedNotification, nullptr,
            [this](const NSNotification& notification) {
                add("linking subscriber posts " + url(notification));
            });
};

// A subscriber that takes both callbacks, answers no, records the options it gets and keeps
// its completion handler.
class KeepingSubscriber final : public modulehost::AppDelegateSubscriber {
public:
    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::OpenURLOptions ||
               callback == AppDelegateCallback::ContinueUserActivity;
    }
    bool applicationOpenURLOptions(UIApplication&, const NSURL&,
                                   const NSDictionary& options) override {
        // Keeps each options dictionary in call order so a test can compare entries, nested ones
        // included, with what it passed.
        receivedOptions.push_back(options);
        return false;
    }
    bool applicationContinueUserActivityRestorationHandler(UIApplication&, const NSUserActivity&,
                                                           RestorationHandler handler) override {
        // Holding the handler keeps everything it captured alive until a test assigns nullptr to
        // completion.
        completion = std::move(handler);
        return false;
    }

    std::vector<NSDictionary> receivedOptions;
    RestorationHandler completion;
};

// Sets a flag when the last copy of the restoration handler that captured it goes.
struct ReleaseFlag {
    // Stores a reference, so the bool must outlive every copy of the lambda that owns the flag.
    explicit ReleaseFlag(bool& released) : released(released) {}
    ~ReleaseFlag() { released = true; }
    bool& released;
};

class AppDelegateForwardingTest : public ::testing::Test {
protected:
    static NSDictionary infoWithClientID() {
        NSDictionary info = TestContainer::defaultInfo();
        info.emplace("GIDClientID", kClientID);
        return info;
    }

    // Adds a subscriber after the six that the load hook registered.
    std::shared_ptr<KeepingSubscriber> addKeepingSubscriber() {
        // Appended to the global list, so it is asked after every subscriber already registered;
        // the fixture destructor removes it again.
        auto subscriber = std::make_shared<KeepingSubscriber>();
        modulehost::SubscriberManager::registerSubscriber(subscriber);
        return subscriber;
    }

    // The wrapper and the six of the app's list, as the load hook registered them.
    const std::vector<std::shared_ptr<modulehost::AppDelegateSubscriber>> registered =
        modulehost::SubscriberManager::subscribers();
    TestContainer container{infoWithClientID()};
    UIApplication application;
    AppDelegate appDelegate;
    // Declared last, so it is constructed after the app delegate and destroyed first, which clears
    // the call recorder before the other members go.
    EventLog log;

    // The body runs before the members are destroyed, so the saved list is back in place while the
    // app delegate still exists.
    ~AppDelegateForwardingTest() override {
        modulehost::SubscriberManager::replaceSubscribersForTesting(registered);
    }
};

TEST_F(AppDelegateForwardingTest, TakesBothCallbacks) {
    EXPECT_TRUE(appDelegate.respondsTo(AppDelegateCallback::OpenURLOptions));
    EXPECT_TRUE(appDelegate.respondsTo(AppDelegateCallback::ContinueUserActivity));
}

// The wrapper comes first, then each subscriber in registration order. The linking subscriber
// posts inside its own call, and the linking module posts only after all of them. The delegate
// answers yes.
TEST_F(AppDelegateForwardingTest, URLThatNoSubscriberTakesGoesToTheLinkingModuleLast) {
    EXPECT_TRUE(appDelegate.applicationOpenURLOptions(
        application, NSURL::URLWithString("app://orders/7"), NSDictionary{}));

    EXPECT_THAT(log.events(),
                ElementsAre("AppDelegateWrapper.openURL", "GoogleSignInURLSubscriber.openURL",
                            "LinkingSubscriber.openURL", "linking subscriber posts app://orders/7",
                            "linking module posts app://orders/7"));
}

// The linking subscriber is still asked and still posts, but the linking module never posts, so
// the list is one entry shorter than for a URL no subscriber takes.
TEST_F(AppDelegateForwardingTest, URLThatASubscriberTakesNeverReachesTheLinkingModule) {
    const std::string redirect = "com.googleusercontent.apps.123-abc:/oauth2redirect?code=4";

    EXPECT_TRUE(appDelegate.applicationOpenURLOptions(application, NSURL::URLWithString(redirect),
                                                      NSDictionary{}));

    EXPECT_THAT(log.events(),
                ElementsAre("AppDelegateWrapper.openURL", "GoogleSignInURLSubscriber.openURL",
                            "LinkingSubscriber.openURL", "linking subscriber posts " + redirect));
}

TEST_F(AppDelegateForwardingTest, OptionsReachTheSubscribersWithTheSameEntries) {
    const auto subscriber = addKeepingSubscriber();
    const NSDictionary options{
        {"UIApplicationOpenURLOptionsSourceApplicationKey", "com.apple.mobilesafari"},
        {"UIApplicationOpenURLOptionsOpenInPlaceKey", false},
        {"UIApplicationOpenURLOptionsAnnotationKey", NSDictionary{{"campaign", "spring"}}},
    };

    appDelegate.applicationOpenURLOptions(application, NSURL::URLWithString("app://a"), options);
    appDelegate.applicationOpenURLOptions(application, NSURL::URLWithString("app://b"), {});

    EXPECT_THAT(subscriber->receivedOptions, ElementsAre(options, NSDictionary{}));
}

// For a browsing-web activity with a page, the linking module posts before the wrapper is called.
// The router subscriber is then called but posts nothing.
TEST_F(AppDelegateForwardingTest, WebLinkIsPostedByTheLinkingModuleBeforeAnySubscriberIsAsked) {
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb,
                                  NSURL::URLWithString("https://example.com/orders/7"));

    EXPECT_TRUE(appDelegate.applicationContinueUserActivityRestorationHandler(
        application, activity, [](const std::optional<RestorableObjects>&) {}));

    EXPECT_THAT(log.events(), ElementsAre("linking module posts https://example.com/orders/7",
                                          "AppDelegateWrapper.continueUserActivity",
                                          "LinkingSubscriber.continueUserActivity",
                                          "linking subscriber posts https://example.com/orders/7",
                                          "RouterSubscriber.continueUserActivity"));
}

// None of these cases makes the linking module post: a web activity without a page, and other
// types even with a page, give only the three subscriber calls. The router posts only for a route
// entry or a search item identifier. For example, HandoffWithRoute adds router posts /compose as a
// fourth event.
TEST_F(AppDelegateForwardingTest, OtherActivitiesStillReachEverySubscriber) {
    const struct {
        const char* name;
        std::string type;
        std::optional<std::string> page;
        NSDictionary userInfo;
        std::optional<std::string> routed; // what the router subscriber posts
    } cases[] = {
        {"WebActivityWithoutPage", NSUserActivityTypeBrowsingWeb, std::nullopt, {}, std::nullopt},
        {"Handoff", "dev.example.compose", "https://example.com/compose", {}, std::nullopt},
        {"HandoffWithRoute",
         "dev.example.compose",
         std::nullopt,
         {{"route", "/compose"}},
         "/compose"},
        {"SearchResult",
         "com.apple.corespotlightitem",
         std::nullopt,
         {{"kCSSearchableItemActivityIdentifier", "/orders/7"}},
         "/orders/7"},
    };
    for (const auto& c : cases) {
        // A fresh log per case installs itself as the recorder, so each comparison sees only that
        // case's events.
        EventLog caseLog;
        std::optional<NSURL> page;
        if (c.page) {
            page = NSURL::URLWithString(*c.page);
        }
        const NSUserActivity activity(c.type, page, c.userInfo);

        EXPECT_TRUE(appDelegate.applicationContinueUserActivityRestorationHandler(
            application, activity, [](const std::optional<RestorableObjects>&) {}))
            << c.name;

        std::vector<std::string> expected = {"AppDelegateWrapper.continueUserActivity",
                                             "LinkingSubscriber.continueUserActivity",
                                             "RouterSubscriber.continueUserActivity"};
        if (c.routed) {
            expected.push_back("router posts " + *c.routed);
        }
        EXPECT_EQ(caseLog.events(), expected) << c.name;
    }
}

// With an empty subscriber list, the delegate still answers yes.
TEST_F(AppDelegateForwardingTest, ActivityAnswerIsYesWhenNoSubscriberTakesIt) {
    modulehost::SubscriberManager::replaceSubscribersForTesting({});
    const NSUserActivity activity("dev.example.compose");

    EXPECT_TRUE(appDelegate.applicationContinueUserActivityRestorationHandler(
        application, activity, [](const std::optional<RestorableObjects>&) {}));
}

// A restorable object with no behaviour, used only so lists of distinct pointers can be compared.
struct Restorer final : UIUserActivityRestoring {};

// The cases cover no list, an empty list, a two-item list whose order must be kept, two calls in a
// row, and no call at all, which must leave received empty.
TEST(ForwardingRestorationHandler, PassesEveryCallStraightOn) {
    const auto a = std::make_shared<Restorer>();
    const auto b = std::make_shared<Restorer>();
    const struct {
        const char* name;
        std::vector<std::optional<RestorableObjects>> calls;
    } cases[] = {
        {"NoList", {std::nullopt}},
        {"EmptyList", {RestorableObjects{}}},
        {"ListInOrder", {RestorableObjects{b, a}}},
        {"TwoCallsMakeTwoCalls", {RestorableObjects{a}, std::nullopt}},
        {"NoCallMakesNoCall", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::optional<RestorableObjects>> received;
        const auto forward =
            forwardingRestorationHandler(std::make_shared<const RestorationHandler>(
                [&received](const std::optional<RestorableObjects>& objects) {
                    received.push_back(objects);
                }));

        for (const auto& call : c.calls) {
            forward(call);
        }

        EXPECT_EQ(received, c.calls) << c.name;
    }
}

// The wrapped handler must run synchronously on whichever thread calls forward.
TEST(ForwardingRestorationHandler, CallsOnTheCallingThread) {
    std::thread::id calledOn;
    const auto forward = forwardingRestorationHandler(std::make_shared<const RestorationHandler>(
        [&calledOn](const std::optional<RestorableObjects>&) {
            calledOn = std::this_thread::get_id();
        }));
    std::thread::id caller;

    std::thread([&] {
        caller = std::this_thread::get_id();
        forward(std::nullopt);
    }).join();

    EXPECT_EQ(calledOn, caller);
}

// With no subscriber keeping handlers, the handler and its flag are gone once the call returns,
// and it is never called. Once a KeepingSubscriber holds a copy, the flag stays unset until that
// copy is cleared.
TEST_F(AppDelegateForwardingTest, RestorationHandlerGoesWhenTheLastPartyDropsItsHandler) {
    bool released = false;
    bool called = false;
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb,
                                  NSURL::URLWithString("https://example.com/orders/7"));

    appDelegate.applicationContinueUserActivityRestorationHandler(
        application, activity,
        [flag = std::make_shared<ReleaseFlag>(released),
         &called](const std::optional<RestorableObjects>&) { called = true; });

    EXPECT_TRUE(released) << "no party of this app keeps its handler";
    EXPECT_FALSE(called);

    // Reset, since the first handler's flag has already set it.
    released = false;
    const auto keeping = addKeepingSubscriber();
    appDelegate.applicationContinueUserActivityRestorationHandler(
        application, activity,
        [flag = std::make_shared<ReleaseFlag>(released)](const std::optional<RestorableObjects>&) {
        });
    EXPECT_FALSE(released) << "a subscriber still holds its completion handler";
    keeping->completion = nullptr;
    EXPECT_TRUE(released);
}

// The first subscriber answers none on the main thread, and the second a one-item list from
// another thread. The handler is called once, with the second list; the first none is not passed
// on by itself.
TEST_F(AppDelegateForwardingTest, GatheredObjectsReachTheRestorationHandlerFromAnyThread) {
    modulehost::SubscriberManager::replaceSubscribersForTesting({});
    const auto first = addKeepingSubscriber();
    const auto second = addKeepingSubscriber();
    const auto restorer = std::make_shared<Restorer>();
    std::vector<std::optional<RestorableObjects>> received;
    const NSUserActivity activity("dev.example.compose");

    appDelegate.applicationContinueUserActivityRestorationHandler(
        application, activity, [&received](const std::optional<RestorableObjects>& objects) {
            received.push_back(objects);
        });
    first->completion(std::nullopt);
    std::thread([&] { second->completion(RestorableObjects{restorer}); }).join();

    EXPECT_THAT(received, ElementsAre(RestorableObjects{restorer}));
}

} // namespace
