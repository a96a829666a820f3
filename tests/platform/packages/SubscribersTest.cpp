/*
 * Checks the app-delegate subscribers of the packages: which delegate callbacks and extra hooks
 * each one claims, that the completion handlers they take are called during the call itself, and
 * how the sign-in, linking and router subscribers answer and what they post. The table-driven
 * cases probe every callback in kAllCallbacks and both hooks, so each subscriber is held to its
 * whole set, not only to the entries it should take. NotificationLog registers a block observer
 * with the default notification center for one name and keeps the sender and url of each post for
 * as long as its token lives. The linking and router tests call a subscriber directly, then read
 * that log, the static lastURL, or the events a listening RCTLinkingManager reports.
 */
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/packages/FileSystemBackgroundSubscriber.h"
#include "platform/packages/GoogleSignInURLSubscriber.h"
#include "platform/packages/LinkingSubscriber.h"
#include "platform/packages/NotificationsSubscriber.h"
#include "platform/packages/RouterSubscriber.h"
#include "platform/packages/SplashScreenSubscriber.h"
#include "platform/react/RCTLinkingManager.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Callback = AppDelegateCallback;
using modulehost::SubscriberHook;

// Every callback the respondsTo check probes. A callback in the enum but missing here is never
// checked for any subscriber.
constexpr Callback kAllCallbacks[] = {
    Callback::DidFinishLaunchingWithOptions,
    Callback::OpenURLOptions,
    Callback::ContinueUserActivity,
    Callback::HandleEventsForBackgroundURLSession,
    Callback::DidRegisterForRemoteNotifications,
    Callback::DidFailToRegisterForRemoteNotifications,
    Callback::DidReceiveRemoteNotification,
    Callback::PerformFetch,
    Callback::SupportedInterfaceOrientations,
};

// Both directions are checked: a callback absent from a case's set must answer false, so an extra
// answer fails as surely as a missing one. For example, LinkingSubscriber must take OpenURLOptions
// and ContinueUserActivity and refuse the other seven callbacks; SplashScreenSubscriber takes no
// callback and only the CustomizeRootView hook.
TEST(PackageSubscribers, TakeExactlyTheirCallbacks) {
    // One row per subscriber: the exact callbacks and hooks it must answer true for, everything
    // else false.
    const struct {
        std::shared_ptr<modulehost::AppDelegateSubscriber> subscriber;
        std::set<Callback> callbacks;
        std::set<SubscriberHook> hooks;
    } cases[] = {
        {std::make_shared<packages::GoogleSignInURLSubscriber>(), {Callback::OpenURLOptions}, {}},
        {std::make_shared<packages::FileSystemBackgroundSubscriber>(),
         {Callback::HandleEventsForBackgroundURLSession},
         {}},
        {std::make_shared<packages::LinkingSubscriber>(),
         {Callback::OpenURLOptions, Callback::ContinueUserActivity},
         {}},
        {std::make_shared<packages::NotificationsSubscriber>(),
         {Callback::DidRegisterForRemoteNotifications,
          Callback::DidFailToRegisterForRemoteNotifications,
          Callback::DidReceiveRemoteNotification},
         {}},
        {std::make_shared<packages::RouterSubscriber>(), {Callback::ContinueUserActivity}, {}},
        {std::make_shared<packages::SplashScreenSubscriber>(),
         {},
         {SubscriberHook::CustomizeRootView}},
    };
    for (const auto& c : cases) {
        const auto& subscriber = *c.subscriber;
        for (const auto callback : kAllCallbacks) {
            // The failure message names the dynamic type, through typeid on the reference, and the
            // callback's enum number, so a failing row can be told apart.
            EXPECT_EQ(subscriber.respondsTo(callback), c.callbacks.contains(callback))
                << typeid(subscriber).name() << " callback " << static_cast<int>(callback);
        }
        // Both hooks are probed for each subscriber, including SubscriberDidRegister, which no row
        // claims.
        for (const auto hook :
             {SubscriberHook::CustomizeRootView, SubscriberHook::SubscriberDidRegister}) {
            EXPECT_EQ(subscriber.respondsToHook(hook), c.hooks.contains(hook))
                << typeid(subscriber).name() << " hook " << static_cast<int>(hook);
        }
    }
}

// Each completion runs before its method returns: completed is checked right after both calls with
// no waiting, and the order in it is the order of the calls. A remote notification with an empty
// userInfo is answered with NoData.
TEST(PackageSubscribers, CompletionsTheyTakeAreCalledAtOnce) {
    UIApplication application;
    std::vector<std::string> completed;
    packages::FileSystemBackgroundSubscriber()
        .applicationHandleEventsForBackgroundURLSessionCompletionHandler(
            application, "downloads", [&] { completed.push_back("session"); });
    packages::NotificationsSubscriber()
        .applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            application, {}, [&](UIBackgroundFetchResult result) {
                completed.push_back(result == UIBackgroundFetchResult::NoData ? "no data"
                                                                              : "other");
            });
    EXPECT_THAT(completed, ElementsAre("session", "no data"));
}

// The taken scheme is the client identifier's dot-separated parts in reverse, e.g.
// 123-abc.apps.googleusercontent.com gives com.googleusercontent.apps.123-abc, compared without
// regard to case on either side; 'single' has one part and is its own scheme. The identifier
// itself used as a scheme, another identifier or another app URL is not taken, nor is anything
// when GIDClientID is missing, empty or not a string.
TEST(GoogleSignInURLSubscriber, TakesURLsInTheRedirectSchemeOfTheClientIdentifier) {
    const struct {
        std::optional<Value> clientID; // none: no "GIDClientID"
        std::string url;
        bool taken;
    } cases[] = {
        {"123-abc.apps.googleusercontent.com",
         "com.googleusercontent.apps.123-abc:/oauth2redirect?code=x", true},
        {"123-ABC.apps.googleusercontent.com", "com.googleusercontent.apps.123-abc:/cb", true},
        {"123-abc.apps.googleusercontent.com", "COM.GoogleUserContent.Apps.123-abc:/cb", true},
        {"123-abc.apps.googleusercontent.com", "com.googleusercontent.apps.123-abd:/cb", false},
        {"123-abc.apps.googleusercontent.com", "123-abc.apps.googleusercontent.com:/cb", false},
        {"123-abc.apps.googleusercontent.com", "app://settings", false},
        {"single", "single:/cb", true},
        {std::nullopt, "com.googleusercontent.apps.123-abc:/cb", false},
        {"", "app://x", false},
        {Value(42), "42:/cb", false},
    };
    for (const auto& c : cases) {
        // Each case builds its own info and TestContainer, so one case's GIDClientID cannot carry
        // over to the next.
        NSDictionary info = TestContainer::defaultInfo();
        if (c.clientID) {
            info.emplace("GIDClientID", *c.clientID);
        }
        TestContainer container(info);
        UIApplication application;
        packages::GoogleSignInURLSubscriber subscriber;

        EXPECT_EQ(
            subscriber.applicationOpenURLOptions(application, NSURL::URLWithString(c.url), {}),
            c.taken)
            << c.url;
    }
}

// Collects the notifications of one name, with their senders.
class NotificationLog {
public:
    // The lambda captures this, so the log must stay alive and in place for every post made to the
    // name while the observer is held by token_.
    explicit NotificationLog(const std::string& name)
        : token_(NSNotificationCenter::defaultCenter().addObserverForName(
              name, nullptr, [this](const NSNotification& notification) {
                  senders.push_back(notification.object);
                  const Value* url = valueForKey(notification.userInfo, "url");
                  // A missing or non-string url is recorded as '(no url)', so a post with a wrong
                  // payload shows up in the ElementsAre comparisons instead of being skipped.
                  urls.push_back(url && url->asString() ? *url->asString() : "(no url)");
                  // Each post must carry exactly one userInfo entry, the url; an extra key fails
                  // the test from inside the observer.
                  EXPECT_EQ(notification.userInfo.size(), 1u);
              })) {}

    std::vector<const void*> senders;
    std::vector<std::string> urls;

private:
    std::shared_ptr<void> token_;
};

class LinkingSubscriberTest : public ::testing::Test {
protected:
    UIApplication application;
    packages::LinkingSubscriber subscriber;
    // Registered when the fixture is built, before the test body, so every post the subscriber
    // makes during the test is caught.
    NotificationLog posted{packages::kLinkingURLReceivedNotification};
    int restorations = 0;
    // Counts calls of the restoration handler; every linking test expects zero.
    RestorationHandler restore = [this](const std::optional<RestorableObjects>&) {
        ++restorations;
    };
};

// The opened URL is not taken, false, yet the subscriber still records it as lastURL and posts it
// with itself as the sender.
TEST_F(LinkingSubscriberTest, OpenedURLIsRecordedAndPostedButNotTaken) {
    const auto url = NSURL::URLWithString("app://orders/7?ref=mail");

    EXPECT_FALSE(subscriber.applicationOpenURLOptions(application, url, {}));

    EXPECT_EQ(packages::LinkingSubscriber::lastURL(), url);
    EXPECT_THAT(posted.urls, ElementsAre("app://orders/7?ref=mail"));
    EXPECT_THAT(posted.senders, ElementsAre(&subscriber));
}

// A browsing-web activity that carries a page URL is taken, recorded and posted, while the
// restoration handler stays uncalled.
TEST_F(LinkingSubscriberTest, WebLinkIsRecordedPostedAndTaken) {
    const auto page = NSURL::URLWithString("https://example.com/orders/7");
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb, page);

    EXPECT_TRUE(subscriber.applicationContinueUserActivityRestorationHandler(application, activity,
                                                                             restore));

    EXPECT_EQ(packages::LinkingSubscriber::lastURL(), page);
    EXPECT_THAT(posted.urls, ElementsAre("https://example.com/orders/7"));
    EXPECT_EQ(restorations, 0);
}

TEST_F(LinkingSubscriberTest, OtherActivitiesAreLeftAlone) {
    subscriber.applicationOpenURLOptions(application, NSURL::URLWithString("app://before"), {});
    const NSUserActivity withoutPage(NSUserActivityTypeBrowsingWeb);
    const NSUserActivity handoff("dev.example.compose",
                                 NSURL::URLWithString("https://example.com/x"));

    EXPECT_FALSE(subscriber.applicationContinueUserActivityRestorationHandler(
        application, withoutPage, restore));
    EXPECT_FALSE(subscriber.applicationContinueUserActivityRestorationHandler(application, handoff,
                                                                              restore));

    EXPECT_EQ(packages::LinkingSubscriber::lastURL(), NSURL::URLWithString("app://before"));
    EXPECT_THAT(posted.urls, ElementsAre("app://before"));
    EXPECT_EQ(restorations, 0);
}

// A 'route' string in userInfo is posted under any activity type; the search-result identifier key
// only counts for the search-result activity type; a route that is not text, is empty or is
// missing posts nothing. In every row the subscriber returns false and never calls the restoration
// handler.
TEST(RouterSubscriber, PostsRoutesAndSearchResultsToTheLinkingModule) {
    const struct {
        const char* name;
        std::string type;
        NSDictionary userInfo;
        std::optional<std::string> posted;
    } cases[] = {
        {"HandoffRoute", "dev.example.handoff", {{"route", "/orders/7"}}, "/orders/7"},
        {"RouteOfAnyActivityType",
         NSUserActivityTypeBrowsingWeb,
         {{"route", "app://orders/7"}},
         "app://orders/7"},
        {"SearchResult",
         "com.apple.corespotlightitem",
         {{"kCSSearchableItemActivityIdentifier", "/orders/8"}},
         "/orders/8"},
        {"SearchResultWithoutIdentifier", "com.apple.corespotlightitem", {}, std::nullopt},
        {"IdentifierOfAnotherType",
         "dev.example.handoff",
         {{"kCSSearchableItemActivityIdentifier", "/orders/8"}},
         std::nullopt},
        {"RouteThatIsNoText", "dev.example.handoff", {{"route", 7}}, std::nullopt},
        {"EmptyRoute", "dev.example.handoff", {{"route", ""}}, std::nullopt},
        {"NoRoute", "dev.example.handoff", {{"page", "/orders/7"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh log per row, made before the subscriber acts, so posts of earlier rows are not
        // counted.
        NotificationLog posted(RCTOpenURLNotification);
        UIApplication application;
        packages::RouterSubscriber subscriber;
        int restorations = 0;
        const NSUserActivity activity(c.type, std::nullopt, c.userInfo);

        EXPECT_FALSE(subscriber.applicationContinueUserActivityRestorationHandler(
            application, activity,
            [&](const std::optional<RestorableObjects>&) { ++restorations; }))
            << c.name;

        if (c.posted) {
            EXPECT_THAT(posted.urls, ElementsAre(*c.posted)) << c.name;
            EXPECT_THAT(posted.senders, ElementsAre(&subscriber)) << c.name;
        } else {
            EXPECT_THAT(posted.urls, IsEmpty()) << c.name;
        }
        EXPECT_EQ(restorations, 0) << c.name;
    }
}

// The route subscriber posts under its own name, not the linking module's: a listening linking
// module must take the link from any sender.
TEST(RouterSubscriber, RoutesReachAListeningLinkingModule) {
    std::vector<Value> events;
    // The manager reports each event through this callback; every one must be named 'url' and
    // carry {url: route}.
    RCTLinkingManager linking([&](const std::string& name, const Value& body) {
        EXPECT_EQ(name, "url");
        events.push_back(body);
    });
    // The module only forwards links while something listens for 'url', so without this call no
    // event would arrive.
    linking.addListener("url");
    UIApplication application;
    packages::RouterSubscriber subscriber;
    const NSUserActivity handoff("dev.example.handoff", std::nullopt, {{"route", "/orders/7"}});
    const NSUserActivity search("com.apple.corespotlightitem", std::nullopt,
                                {{"kCSSearchableItemActivityIdentifier", "/orders/8"}});

    for (const auto* activity : {&handoff, &search}) {
        subscriber.applicationContinueUserActivityRestorationHandler(
            application, *activity, [](const std::optional<RestorableObjects>&) {});
    }

    // Events arrive in posting order: the handoff route, then the search identifier, each as a url
    // entry.
    EXPECT_THAT(events, ElementsAre(Value(NSDictionary{{"url", "/orders/7"}}),
                                    Value(NSDictionary{{"url", "/orders/8"}})));
}

} // namespace
