/*
 * Checks how modulehost::AppDelegateBase forwards each application callback to the subscribers
 * registered with SubscriberManager. It calls them in registration order, skips those whose
 * respondsTo is false, and then combines their answers. Boolean answers are ORed, orientation
 * masks are intersected, fetch results take the strongest one, and completion handlers are called
 * once, only after every taker has reported. The fixture empties the global subscriber list on
 * construction and puts it back on destruction. ScriptedSubscriber logs each call and keeps its
 * completion handlers, so a test can call them later in any order or on any thread. The last test
 * checks that AppDelegateWrapper, with no modules, answers and completes straight away.
 */
#include "platform/modulehost/AppDelegateBase.h"

#include "platform/modulehost/AppDelegateWrapper.h"
#include "platform/modulehost/SubscriberManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Callback = AppDelegateCallback;
using Fetch = UIBackgroundFetchResult;

// A restorable object that a test can tell apart.
struct Restorer final : UIUserActivityRestoring {
    // The tag lets the restoration handler report which objects arrived, and in what order.
    explicit Restorer(std::string tag) : tag(std::move(tag)) {}
    const std::string tag;
};

// A subscriber that takes the callbacks it is given, logs each call under its name, answers
// as set and keeps the completion handlers it gets.
class ScriptedSubscriber final : public modulehost::AppDelegateSubscriber {
public:
    // log_ refers to the fixture's log, which every subscriber shares, so the test sees the call
    // order across all of them.
    ScriptedSubscriber(std::string name, std::set<Callback> takes, std::vector<std::string>& log)
        : name_(std::move(name)), takes_(std::move(takes)), log_(log) {}

    // Returned from the URL and user-activity callbacks, so each case can set how a taker answers.
    bool answer = false;
    // Defaults to every orientation, so a taker left unset does not narrow the combined mask.
    UIInterfaceOrientationMask orientations = UIInterfaceOrientationMaskAll;
    NSDictionary receivedOptions;
    // Completion handlers are stored, not called, so the test decides when and how each taker
    // reports.
    RestorationHandler restorationCompletion;
    std::function<void(Fetch)> fetchCompletion;
    std::function<void()> sessionCompletion;

    // Only the callbacks given at construction are taken, which is how "skipped" subscribers take
    // nothing.
    bool respondsTo(Callback callback) const override { return takes_.contains(callback); }

    bool applicationOpenURLOptions(UIApplication&, const NSURL& url,
                                   const NSDictionary& options) override {
        log_.push_back(name_ + " " + url.absoluteString());
        receivedOptions = options;
        return answer;
    }
    bool applicationContinueUserActivityRestorationHandler(UIApplication&,
                                                           const NSUserActivity& activity,
                                                           RestorationHandler handler) override {
        log_.push_back(name_ + " " + activity.activityType());
        restorationCompletion = std::move(handler);
        return answer;
    }
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication&, const std::string& identifier, std::function<void()> completion) override {
        log_.push_back(name_ + " " + identifier);
        sessionCompletion = std::move(completion);
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                     const NSData& token) override {
        log_.push_back(name_ + " token " + token.bytes);
    }
    void
    applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                const NSError& error) override {
        log_.push_back(name_ + " error " + error.localizedDescription);
    }
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        UIApplication&, const NSDictionary&, std::function<void(Fetch)> completion) override {
        log_.push_back(name_ + " notification");
        fetchCompletion = std::move(completion);
    }
    void
    applicationPerformFetchWithCompletionHandler(UIApplication&,
                                                 std::function<void(Fetch)> completion) override {
        log_.push_back(name_ + " fetch");
        fetchCompletion = std::move(completion);
    }
    UIInterfaceOrientationMask
    applicationSupportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) override {
        log_.push_back(name_ + " orientations");
        return orientations;
    }

private:
    std::string name_;
    std::set<Callback> takes_;
    std::vector<std::string>& log_;
};

class AppDelegateBaseForwardingTest : public ::testing::Test {
protected:
    // saved is declared first, so the global list is emptied before base is constructed.
    AppDelegateBaseForwardingTest()
        : saved(modulehost::SubscriberManager::replaceSubscribersForTesting({})) {}
    ~AppDelegateBaseForwardingTest() override {
        // The list is put back in the destructor body, so the manager drops its references to
        // these subscribers before log, which they write to, is destroyed.
        modulehost::SubscriberManager::replaceSubscribersForTesting(std::move(saved));
    }

    // Registers a subscriber that takes callback, after one that takes nothing (it must be
    // skipped), and answers it.
    ScriptedSubscriber& addTaker(Callback callback) {
        addSubscriber("skipped", {});
        // Names come from the count after "skipped" is added: the first taker is "1" and the
        // second is "3", because each one is preceded by its own skipped subscriber.
        return addSubscriber(std::to_string(subscribers.size()), {callback});
    }
    ScriptedSubscriber& addSubscriber(std::string name, std::set<Callback> takes) {
        auto subscriber =
            std::make_shared<ScriptedSubscriber>(std::move(name), std::move(takes), log);
        // Registration order is the order in which the base calls subscribers.
        modulehost::SubscriberManager::registerSubscriber(subscriber);
        subscribers.push_back(subscriber);
        return *subscriber;
    }

    std::vector<std::shared_ptr<modulehost::AppDelegateSubscriber>> saved;
    std::vector<std::shared_ptr<ScriptedSubscriber>> subscribers;
    std::vector<std::string> log;
    UIApplication application;
    modulehost::AppDelegateBase base;
};

TEST_F(AppDelegateBaseForwardingTest, TakesEveryApplicationCallback) {
    for (const auto callback :
         {Callback::DidFinishLaunchingWithOptions, Callback::OpenURLOptions,
          Callback::ContinueUserActivity, Callback::HandleEventsForBackgroundURLSession,
          Callback::DidRegisterForRemoteNotifications,
          Callback::DidFailToRegisterForRemoteNotifications, Callback::DidReceiveRemoteNotification,
          Callback::PerformFetch, Callback::SupportedInterfaceOrientations}) {
        // The callback is printed as an int, which shows which enumerator failed.
        EXPECT_TRUE(base.respondsTo(callback)) << static_cast<int>(callback);
    }
}

TEST_F(AppDelegateBaseForwardingTest, URLOpenAsksEveryTakerInOrderAndOrsTheAnswers) {
    // The answer is the OR of every taker's answer, and false when there are none. Every taker is
    // still asked after one says true.
    const struct {
        std::vector<bool> answers;
        bool result;
    } cases[] = {
        {{}, false},
        {{false, false, false}, false},
        {{true, false, false}, true},
        {{false, false, true}, true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty manager, with fresh subscribers and an empty log.
        modulehost::SubscriberManager::replaceSubscribersForTesting({});
        subscribers.clear();
        log.clear();
        std::vector<std::string> expectedLog;
        for (const bool answer : c.answers) {
            addTaker(Callback::OpenURLOptions).answer = answer;
            // After addTaker, size() - 1 is the new taker's name, e.g. 1 after the first and 3
            // after the second.
            expectedLog.push_back(std::to_string(subscribers.size() - 1) + " app://x");
        }
        const NSDictionary options{
            {"UIApplicationOpenURLOptionsSourceApplicationKey", "dev.other"}};

        EXPECT_EQ(
            base.applicationOpenURLOptions(application, NSURL::URLWithString("app://x"), options),
            c.result);

        EXPECT_EQ(log, expectedLog);
        for (const auto& subscriber : subscribers) {
            // Skipped subscribers are never called, so only takers are checked for the options
            // they received.
            if (subscriber->respondsTo(Callback::OpenURLOptions)) {
                EXPECT_EQ(subscriber->receivedOptions, options);
            }
        }
    }
}

// Each report: which taker calls its completion handler, and with what (none: no list).
struct Report {
    // Index into the takers list, not into subscribers, which also holds the skipped ones.
    std::size_t taker;
    std::optional<std::vector<std::string>> objects;
};

struct Gathering {
    const char* rule;
    std::vector<bool> answers; // one taker each
    std::vector<Report> reports;
    // Expected return value: the OR of answers.
    bool answer;
    // What the restoration handler got, call by call.
    std::vector<std::vector<std::string>> restored;
};

class UserActivityGathering : public AppDelegateBaseForwardingTest,
                              public ::testing::WithParamInterface<Gathering> {};

TEST_P(UserActivityGathering, HandsTheGatheredListOnAfterTheLastReport) {
    const Gathering& gathering = GetParam();
    std::vector<ScriptedSubscriber*> takers;
    for (const bool answer : gathering.answers) {
        takers.push_back(&addTaker(Callback::ContinueUserActivity));
        takers.back()->answer = answer;
    }
    std::vector<std::optional<std::vector<std::string>>> restored;
    const NSUserActivity activity("dev.example.handoff");

    // The handler records each call, with nullopt kept apart from an empty list, so a late or
    // repeated hand-on is visible.
    const bool answer = base.applicationContinueUserActivityRestorationHandler(
        application, activity, [&restored](const std::optional<RestorableObjects>& objects) {
            if (!objects) {
                restored.emplace_back(std::nullopt);
                return;
            }
            std::vector<std::string> tags;
            for (const auto& object : *objects) {
                tags.push_back(dynamic_cast<const Restorer&>(*object).tag);
            }
            restored.emplace_back(std::move(tags));
        });
    EXPECT_EQ(answer, gathering.answer);
    EXPECT_EQ(log.size(), gathering.answers.size()) << "every taker is asked";
    // The base must hold the handler until the takers report; calling it during forwarding would
    // hand on an empty list.
    EXPECT_THAT(restored, IsEmpty()) << "nothing is handed on before the reports";

    for (const auto& report : gathering.reports) {
        std::optional<RestorableObjects> objects;
        // A report without objects passes nullopt; one with an empty list passes an empty
        // RestorableObjects.
        if (report.objects) {
            objects.emplace();
            for (const auto& tag : *report.objects) {
                objects->push_back(std::make_shared<Restorer>(tag));
            }
        }
        takers[report.taker]->restorationCompletion(objects);
    }

    // Turns the expected lists into optionals so they compare with what was recorded.
    std::vector<std::optional<std::vector<std::string>>> expected(gathering.restored.begin(),
                                                                  gathering.restored.end());
    EXPECT_EQ(restored, expected);
}

using Tags = std::vector<std::string>;

// Objects are joined in the order the reports arrive, and nullopt adds nothing. Once reports equal
// the number of takers the list is handed on, even an empty one. A taker that never reports keeps
// the handler from ever running. Reports are counted, not takers, so in the last case a, b and c
// end the wait, and the later d and e are ignored.
INSTANTIATE_TEST_SUITE_P(
    Rules, UserActivityGathering,
    ::testing::Values(
        Gathering{"NoTakersNeverHandOn", {}, {}, false, {}},
        Gathering{"AllReportInArrivalOrder",
                  {false, true, false},
                  {{2, Tags{"c"}}, {0, std::nullopt}, {1, Tags{"a", "b"}}},
                  true,
                  {{"c", "a", "b"}}},
        Gathering{"NobodyReportsObjectsGivesAnEmptyList",
                  {false, false},
                  {{0, std::nullopt}, {1, Tags{}}},
                  false,
                  {{}}},
        Gathering{"OneNeverReports", {true, false}, {{0, Tags{"a"}}}, true, {}},
        Gathering{"OneReportsTwiceEndsTheWaitEarly",
                  {false, false, false},
                  {{0, Tags{"a"}}, {0, Tags{"b"}}, {1, Tags{"c"}}, {2, Tags{"d"}}, {1, Tags{"e"}}},
                  false,
                  {{"a", "b", "c"}}}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST_F(AppDelegateBaseForwardingTest, LastReportFromAnotherThreadHandsOnThere) {
    auto& first = addTaker(Callback::ContinueUserActivity);
    auto& second = addTaker(Callback::ContinueUserActivity);
    std::vector<std::thread::id> calledOn;
    std::vector<std::size_t> sizes;
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb);
    base.applicationContinueUserActivityRestorationHandler(
        application, activity, [&](const std::optional<RestorableObjects>& objects) {
            calledOn.push_back(std::this_thread::get_id());
            sizes.push_back(objects->size());
        });

    // The first report comes from the test thread and the second from a new one; the handler must
    // then run on the second thread.
    first.restorationCompletion(RestorableObjects{std::make_shared<Restorer>("a")});
    std::thread::id reporter;
    std::thread([&] {
        reporter = std::this_thread::get_id();
        second.restorationCompletion(RestorableObjects{std::make_shared<Restorer>("b")});
    }).join();

    // Only one call, on the reporting thread, with both objects gathered.
    EXPECT_THAT(calledOn, ElementsAre(reporter));
    EXPECT_THAT(sizes, ElementsAre(2u));
}

TEST_F(AppDelegateBaseForwardingTest, ConcurrentReportsAreAllGathered) {
    constexpr std::size_t kTakers = 8;
    for (std::size_t i = 0; i < kTakers; ++i) {
        addTaker(Callback::ContinueUserActivity);
    }
    std::atomic<int> calls{0};
    std::size_t gathered = 0;
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb);
    base.applicationContinueUserActivityRestorationHandler(
        application, activity, [&](const std::optional<RestorableObjects>& objects) {
            ++calls;
            gathered = objects->size();
        });

    std::vector<std::thread> threads;
    for (const auto& subscriber : subscribers) {
        // Skipped subscribers were never called and hold no handler, so only takers get a
        // reporting thread.
        if (subscriber->restorationCompletion) {
            threads.emplace_back([subscriber] {
                subscriber->restorationCompletion(
                    RestorableObjects{std::make_shared<Restorer>("x")});
            });
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }

    // Eight reports race, yet the handler runs exactly once and sees all eight objects.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gathered, kTakers);
}

TEST_F(AppDelegateBaseForwardingTest, FetchResultsCombineOnceEveryTakerHasAnswered) {
    // NewData beats Failed, which beats NoData; with no takers the result is NoData at once.
    const struct {
        std::vector<Fetch> results;
        Fetch combined;
    } cases[] = {
        {{}, Fetch::NoData},
        {{Fetch::NoData, Fetch::NoData}, Fetch::NoData},
        {{Fetch::NoData, Fetch::Failed}, Fetch::Failed},
        {{Fetch::Failed, Fetch::Failed}, Fetch::Failed},
        {{Fetch::Failed, Fetch::NewData}, Fetch::NewData},
        {{Fetch::NewData, Fetch::Failed, Fetch::NoData}, Fetch::NewData},
    };
    // Background fetch and remote notifications share the same combining rule, so each case runs
    // through both.
    const std::function<void(std::function<void(Fetch)>)> fanOuts[] = {
        [this](std::function<void(Fetch)> completion) {
            base.applicationPerformFetchWithCompletionHandler(application, std::move(completion));
        },
        [this](std::function<void(Fetch)> completion) {
            base.applicationDidReceiveRemoteNotificationFetchCompletionHandler(
                application, NSDictionary{{"aps", NSDictionary{}}}, std::move(completion));
        },
    };
    const Callback callbacks[] = {Callback::PerformFetch, Callback::DidReceiveRemoteNotification};
    for (std::size_t f = 0; f < 2; ++f) {
        for (const auto& c : cases) {
            modulehost::SubscriberManager::replaceSubscribersForTesting({});
            subscribers.clear();
            std::vector<ScriptedSubscriber*> takers;
            for (std::size_t i = 0; i < c.results.size(); ++i) {
                takers.push_back(&addTaker(callbacks[f]));
            }
            std::vector<Fetch> completed;

            fanOuts[f]([&completed](Fetch result) { completed.push_back(result); });
            for (std::size_t i = 0; i < takers.size(); ++i) {
                // Checked before each answer, so an early completion is caught at the step where
                // it happens.
                EXPECT_THAT(completed, IsEmpty()) << "completed before every taker answered";
                takers[i]->fetchCompletion(c.results[i]);
            }

            // The completion runs exactly once, with the combined result.
            EXPECT_THAT(completed, ElementsAre(c.combined)) << "fan-out " << f;
        }
    }
}

TEST_F(AppDelegateBaseForwardingTest, URLSessionCompletesOnceAfterTheLastTaker) {
    auto& first = addTaker(Callback::HandleEventsForBackgroundURLSession);
    auto& second = addTaker(Callback::HandleEventsForBackgroundURLSession);
    int completions = 0;

    base.applicationHandleEventsForBackgroundURLSessionCompletionHandler(application, "downloads",
                                                                         [&] { ++completions; });
    // Taker names 1 and 3 come from the skipped subscriber that addTaker adds before each one.
    EXPECT_THAT(log, ElementsAre("1 downloads", "3 downloads"));
    // Completion order does not matter: the later taker finishing first leaves the count at zero.
    second.sessionCompletion();
    EXPECT_EQ(completions, 0);
    first.sessionCompletion();
    EXPECT_EQ(completions, 1);
    // A taker finishing twice does not complete again.
    first.sessionCompletion();
    EXPECT_EQ(completions, 1);
}

TEST_F(AppDelegateBaseForwardingTest, URLSessionWithoutTakersCompletesAtOnce) {
    // The bystander takes only PerformFetch, so no taker holds the session and the completion runs
    // during the call.
    addSubscriber("bystander", {Callback::PerformFetch});
    int completions = 0;
    base.applicationHandleEventsForBackgroundURLSessionCompletionHandler(application, "downloads",
                                                                         [&] { ++completions; });
    EXPECT_EQ(completions, 1);
}

TEST_F(AppDelegateBaseForwardingTest, OrientationsAreWhatEveryTakerAllows) {
    // The result is the AND of the masks, and all orientations when no taker answers. With masks
    // All, Portrait|LandscapeLeft and LandscapeLeft|LandscapeRight only LandscapeLeft is left;
    // Portrait with LandscapeRight gives 0.
    const struct {
        std::vector<UIInterfaceOrientationMask> masks;
        UIInterfaceOrientationMask allowed;
    } cases[] = {
        {{}, UIInterfaceOrientationMaskAll},
        {{UIInterfaceOrientationMaskPortrait}, UIInterfaceOrientationMaskPortrait},
        {{UIInterfaceOrientationMaskAll,
          UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscapeLeft,
          UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight},
         UIInterfaceOrientationMaskLandscapeLeft},
        {{UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationMaskLandscapeRight}, 0},
    };
    for (const auto& c : cases) {
        modulehost::SubscriberManager::replaceSubscribersForTesting({});
        for (const auto mask : c.masks) {
            addTaker(Callback::SupportedInterfaceOrientations).orientations = mask;
        }
        EXPECT_EQ(base.applicationSupportedInterfaceOrientationsForWindow(application, nullptr),
                  c.allowed);
    }
}

TEST_F(AppDelegateBaseForwardingTest, DeviceTokenReachesEveryTakerInOrder) {
    addTaker(Callback::DidRegisterForRemoteNotifications);
    addSubscriber("failures only", {Callback::DidFailToRegisterForRemoteNotifications});
    addTaker(Callback::DidRegisterForRemoteNotifications);

    base.applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, NSData{"t0k"});
    base.applicationDidFailToRegisterForRemoteNotificationsWithError(
        application, NSError{"NSCocoaErrorDomain", 3010, "no entitlement"});

    // The token goes to takers 1 and 4, in order, but not to the failures-only subscriber, which
    // alone gets the error.
    EXPECT_THAT(log,
                ElementsAre("1 token t0k", "4 token t0k", "failures only error no entitlement"));
}

TEST(AppDelegateWrapper, AnswersAsForNoModulesAndCompletesAtOnce) {
    modulehost::AppDelegateWrapper wrapper;
    UIApplication application;
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb,
                                  NSURL::URLWithString("https://example.com/a"));
    std::vector<std::string> completions;

    EXPECT_FALSE(
        wrapper.applicationOpenURLOptions(application, NSURL::URLWithString("app://x"), {}));
    // With no modules the answer is false, and the restoration handler is never called, so
    // "restore" is missing from the expected list.
    EXPECT_FALSE(wrapper.applicationContinueUserActivityRestorationHandler(
        application, activity,
        [&](const std::optional<RestorableObjects>&) { completions.push_back("restore"); }));
    wrapper.applicationPerformFetchWithCompletionHandler(application, [&](Fetch result) {
        completions.push_back(result == Fetch::NoData ? "fetch no data" : "fetch?");
    });
    wrapper.applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        application, {}, [&](Fetch result) {
            completions.push_back(result == Fetch::NoData ? "notification no data"
                                                          : "notification?");
        });
    wrapper.applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        application, "downloads", [&] { completions.push_back("session"); });

    // Each completion runs during its own call, in call order, with NoData as the fetch result.
    EXPECT_THAT(completions, ElementsAre("fetch no data", "notification no data", "session"));
    EXPECT_EQ(wrapper.applicationSupportedInterfaceOrientationsForWindow(application, nullptr),
              UIInterfaceOrientationMaskAll);
}

} // namespace
