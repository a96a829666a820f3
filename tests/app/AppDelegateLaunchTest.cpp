/*
 * Drives the app delegate's launch and reload paths against a recording JavaScript engine, a
 * recorded stream of platform calls and one extra launch subscriber. The fixture installs these
 * three globals in its constructor and restores the saved ones in its destructor, after letting
 * the runtime go idle. waitForRuntime is the sync point: it waits on whichever runtime instance
 * exists, host or bridge, then runs what they posted back to the main-thread task queue. Tests
 * then read call names, engine entries and the container's counters.
 */
#include "app/AppDelegate.h"

#include "app/ReactNativeDelegate.h"
#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/modulehost/SubscriberManager.h"
#include "platform/react/JSEngine.h"
#include "platform/react/RCTReloadCommand.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the JavaScript engine was asked to do, from its own thread.
struct EngineLog {
    std::mutex mutex;
    std::vector<std::string> entries;
    // Sticky: once any entry is added on the main thread it stays true, so one check covers every
    // entry.
    bool anyOnMainThread = false;

    void add(std::string entry) {
        std::lock_guard lock(mutex);
        anyOnMainThread = anyOnMainThread || NSThread::isMainThread();
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

class RecordingEngine final : public JSEngine {
public:
    // Holds the log by shared pointer, so it stays valid for as long as any engine does.
    explicit RecordingEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    void evaluateScript(std::string_view, const NSURL& url) override {
        log_->add("evaluate " + url.path());
    }
    void runApplication(const std::string& name,
                        const std::optional<NSDictionary>& properties) override {
        // For example, runApplication("main", nullopt) logs run main; any properties, even an
        // empty dictionary, add with properties.
        log_->add("run " + name + (properties ? " with properties" : ""));
    }

private:
    std::shared_ptr<EngineLog> log_;
};

// A subscriber that takes the launch callback, records what it got, and answers no.
class LaunchSubscriber final : public modulehost::AppDelegateSubscriber {
public:
    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::DidFinishLaunchingWithOptions;
    }
    bool
    applicationDidFinishLaunchingWithOptions(UIApplication&,
                                             const std::optional<NSDictionary>& options) override {
        recordCallForTesting("subscriber.didFinishLaunching");
        // Stores the options exactly as passed, none included, so tests can compare them for
        // equality.
        received.push_back(options);
        return false;
    }
    std::vector<std::optional<NSDictionary>> received;
};

class AppDelegateLaunchTest : public ::testing::Test {
protected:
    AppDelegateLaunchTest() {
        // The factory captures the shared log by value, so every engine made at launch or on
        // reload writes to the same log.
        setJSEngineFactory([log = engineLog](const JSEngineContext&) {
            return std::make_unique<RecordingEngine>(log);
        });
        // Appends under callsMutex, which callNames and the order test also take before reading.
        setCallRecorderForTesting([this](const RecordedCall& call) {
            std::lock_guard lock(callsMutex);
            calls.push_back(call);
        });
        // Puts a default base subscriber and then the launch subscriber in place of the app's
        // list, and keeps the previous list for the destructor.
        savedSubscribers = modulehost::SubscriberManager::replaceSubscribersForTesting(
            {std::make_shared<modulehost::AppDelegateSubscriber>(), subscriber});
        application.setDelegate(appDelegate);
    }

    ~AppDelegateLaunchTest() override {
        // Waits first, while the delegate and its factory still exist, since waitForRuntime
        // reaches the runtime through them.
        waitForRuntime();
        application.setDelegate(nullptr);
        appDelegate.reset();
        // The recorder and engine factory are reset only after the delegate is released.
        setCallRecorderForTesting(nullptr);
        setJSEngineFactory(savedEngineFactory);
        modulehost::SubscriberManager::replaceSubscribersForTesting(savedSubscribers);
    }

    bool launch(const std::optional<NSDictionary>& options = std::nullopt) {
        return appDelegate->applicationDidFinishLaunchingWithOptions(application, options);
    }

    RCTRootViewFactory& rootViewFactory() { return appDelegate->factory()->rootViewFactory(); }

    void waitForRuntime() {
        // Nothing to wait for before launch or after the delegate is released.
        if (!appDelegate || !appDelegate->factory()) {
            return;
        }
        // Bridgeless mode leaves only a host and bridge mode only a bridge; each instance present
        // is drained.
        if (auto host = rootViewFactory().host(); host && host->instanceForTesting()) {
            host->instanceForTesting()->waitUntilIdleForTesting();
        }
        if (auto bridge = rootViewFactory().bridge(); bridge && bridge->instanceForTesting()) {
            bridge->instanceForTesting()->waitUntilIdleForTesting();
        }
        tasks.runUntilIdle(); // what the runtime handed back to the main thread
    }

    // An empty filter keeps every name. Otherwise only the listed names are kept, in recorded
    // order. For example, the filter {RCTHost.requestBundleURL, RCTBridge.setUp} after a
    // bridgeless launch and two reloads gives three RCTHost.requestBundleURL entries.
    std::vector<std::string> callNames(std::initializer_list<std::string_view> only = {}) {
        std::lock_guard lock(callsMutex);
        std::vector<std::string> names;
        for (const auto& call : calls) {
            if (only.size() == 0 || std::find(only.begin(), only.end(), call.name) != only.end()) {
                names.push_back(call.name);
            }
        }
        return names;
    }

    TestContainer container;
    TaskEnvironment tasks;
    std::shared_ptr<EngineLog> engineLog = std::make_shared<EngineLog>();
    // Read during member initialization, before the constructor body installs the recording
    // factory, so this is the one to restore.
    JSEngineFactory savedEngineFactory = currentJSEngineFactory();
    std::mutex callsMutex;
    std::vector<RecordedCall> calls;
    std::shared_ptr<LaunchSubscriber> subscriber = std::make_shared<LaunchSubscriber>();
    std::vector<std::shared_ptr<modulehost::AppDelegateSubscriber>> savedSubscribers;
    UIApplication& application = *UIApplication::sharedApplication();
    std::shared_ptr<AppDelegate> appDelegate = std::make_shared<AppDelegate>();
};

// In the expected order, the factory is built and attached, the window is made from the screen
// bounds, and the root view is created. The host is then started and asked for its location, the
// window is shown, and only then are the subscribers told. Every recorded call must be on the main
// thread.
TEST_F(AppDelegateLaunchTest, LaunchRunsItsStepsInOrder) {
    EXPECT_EQ(appDelegate->window(), nullptr);
    EXPECT_EQ(appDelegate->factory(), nullptr);

    EXPECT_TRUE(launch());

    EXPECT_THAT(callNames(),
                ElementsAre("RCTDefaultReactNativeFactoryDelegate.init",
                            "RCTReactNativeFactory.init", "RCTAppDependencyProvider.init",
                            "AppDelegateBase.attachFactory", "UIScreen.bounds",
                            "UIWindow.initWithFrame", "RCTReactNativeFactory.startReactNative main",
                            "AppDelegateBase.recreateRootView",
                            "RCTRootViewFactory.viewWithModuleName main", "RCTHost.start",
                            "RCTHost.requestBundleURL", "UIWindow.setRootViewController",
                            "UIWindow.makeKeyAndVisible", "SubscriberManager.didFinishLaunching",
                            "subscriber.didFinishLaunching"));
    std::lock_guard lock(callsMutex);
    for (const auto& call : calls) {
        EXPECT_TRUE(call.onMainThread) << call.name;
    }
}

TEST_F(AppDelegateLaunchTest, WindowIsTheScreenSizedKeyWindowShowingTheRootView) {
    launch();

    const auto window = appDelegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->frame(), UIScreen::mainScreen().bounds());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    // A null cast here would mean the root controller holds some view other than the React root
    // view.
    const auto rootView =
        std::dynamic_pointer_cast<RCTRootView>(window->rootViewController()->view());
    ASSERT_NE(rootView, nullptr);
    EXPECT_EQ(rootView->moduleName(), "main");
    EXPECT_EQ(rootView->initialProperties(), std::nullopt);
}

TEST_F(AppDelegateLaunchTest, RuntimeRunsTheChosenBundleOffTheMainThreadAfterTheLaunch) {
    launch();
    // The bundle is read and evaluated only once the main thread is free again, so the window
    // is key and visible before the bundle runs.
    EXPECT_THAT(engineLog->snapshot(), IsEmpty());
    waitForRuntime();

    EXPECT_THAT(engineLog->snapshot(),
                ElementsAre("evaluate " + container.builtInBundlePath(), "run main"));
    EXPECT_FALSE(engineLog->anyOnMainThread);
}

// Each case makes a new app delegate the application's delegate, so every launch starts without a
// factory. The subscriber's list is cleared so it holds only this case's options.
TEST_F(AppDelegateLaunchTest, LaunchOptionsReachTheRuntimeAndTheSubscribersUnchanged) {
    struct Case {
        const char* name;
        std::optional<NSDictionary> options;
    };
    const Case cases[] = {
        {"none stays none", std::nullopt},
        {"empty stays empty", NSDictionary{}},
        {"entries kept",
         NSDictionary{{"UIApplicationLaunchOptionsURLKey", Value("myapp://start")},
                      {"UIApplicationLaunchOptionsSourceApplicationKey", Value("com.example.mail")},
                      {"nested", Value(NSDictionary{{"n", Value(std::int64_t{3})}})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        appDelegate = std::make_shared<AppDelegate>();
        application.setDelegate(appDelegate);
        subscriber->received.clear();

        EXPECT_TRUE(launch(c.options));

        EXPECT_EQ(rootViewFactory().host()->launchOptions(), c.options);
        EXPECT_THAT(subscriber->received, ElementsAre(c.options));
        // Lets this case's runtime go idle before the next case replaces the delegate.
        waitForRuntime();
    }
}

TEST_F(AppDelegateLaunchTest, AnswersYesWhateverTheSubscribersSay) {
    modulehost::SubscriberManager::replaceSubscribersForTesting({});
    EXPECT_TRUE(launch()); // nobody takes the launch callback
}

// A launch plus two reloads makes three picks. That means three host location requests, no bridge
// setup, a crash counter of 3, and three runs of the OTA bundle.
TEST_F(AppDelegateLaunchTest, BridgelessLaunchAndTwoReloadsAskTheLocationThreeTimes) {
    container.installOTA();
    launch();
    waitForRuntime();
    RCTTriggerReloadCommandListeners("test");
    waitForRuntime();
    RCTTriggerReloadCommandListeners("test");
    waitForRuntime();

    EXPECT_THAT(callNames({"RCTHost.requestBundleURL", "RCTBridge.setUp"}),
                ElementsAre("RCTHost.requestBundleURL", "RCTHost.requestBundleURL",
                            "RCTHost.requestBundleURL"));
    EXPECT_EQ(rootViewFactory().bridge(), nullptr);
    EXPECT_EQ(container.crashCounter(), 3);
    EXPECT_EQ(tasks.pendingTaskCount(), 3u); // one reset per pick
    EXPECT_THAT(engineLog->snapshot(),
                ElementsAre("evaluate " + container.otaBundlePath(), "run main",
                            "evaluate " + container.otaBundlePath(), "run main",
                            "evaluate " + container.otaBundlePath(), "run main"));
}

TEST_F(AppDelegateLaunchTest, ReloadWithNoLocationRunsThePreviousBundleAgain) {
    container.installOTA();
    launch();
    waitForRuntime();
    // No documents directory and no built-in bundle: the chooser now answers none.
    struct NoDocuments : NSFileManager {
        std::vector<NSURL> URLsForDirectoryInDomains(NSSearchPathDirectory,
                                                     NSSearchPathDomainMask) override {
            return {};
        }
    };
    NSFileManager::setDefaultManagerForTesting(std::make_shared<NoDocuments>());
    std::filesystem::remove(container.builtInBundlePath());

    RCTTriggerReloadCommandListeners("test");
    waitForRuntime();

    // The reload evaluates the OTA bundle, the previous run's location, again, so there are two
    // identical evaluate-and-run pairs.
    EXPECT_THAT(engineLog->snapshot(),
                ElementsAre("evaluate " + container.otaBundlePath(), "run main",
                            "evaluate " + container.otaBundlePath(), "run main"));
}

TEST_F(AppDelegateLaunchTest, DelegateOutlivesTheLaunchAndServesReloads) {
    container.installOTA();
    launch();
    waitForRuntime();
    // Held weakly so the test itself is not counted among the delegate's owners.
    const std::weak_ptr<RCTReactNativeFactoryDelegate> delegate =
        appDelegate->factory()->delegate();
    ASSERT_FALSE(delegate.expired());
    EXPECT_NE(std::dynamic_pointer_cast<ReactNativeDelegate>(delegate.lock()), nullptr);
    EXPECT_NE(delegate.lock()->dependencyProvider(), nullptr);

    // A reload asks the same delegate again: its chooser picks the OTA bundle a second time.
    RCTTriggerReloadCommandListeners("test");
    waitForRuntime();
    // Two picks so far: one at launch and one for this reload.
    EXPECT_EQ(container.crashCounter(), 2);
    EXPECT_THAT(callNames({"RCTHost.requestBundleURL"}),
                ElementsAre("RCTHost.requestBundleURL", "RCTHost.requestBundleURL"));

    // The factory's configuration holds the delegate too, so keep the factory and let the
    // application delegate go: it must take exactly one holder with it, its own.
    const auto factory = appDelegate->factory();
    // Counts the current shared owners; the factory kept above remains one of them.
    const long holders = delegate.use_count();
    // Both the application's link and the fixture's pointer are dropped so the app delegate itself
    // can be destroyed.
    application.setDelegate(nullptr);
    appDelegate.reset();
    EXPECT_EQ(delegate.use_count(), holders - 1);
}

// With RCTNewArchEnabled false, the launch uses a bridge holding the OTA location and no host.
// Each start, launch or reload, runs the chooser once, so the counter goes 1 then 2.
TEST_F(AppDelegateLaunchTest, BridgeModeRunsTheChooserOncePerStart) {
    NSDictionary info = TestContainer::defaultInfo();
    info.insert_or_assign("RCTNewArchEnabled", Value(false));
    // setInfo takes the local dictionary's address; info stays in scope for the whole test.
    container.setInfo(&info);
    container.installOTA();

    launch();
    waitForRuntime();
    EXPECT_EQ(container.crashCounter(), 1);
    ASSERT_NE(rootViewFactory().bridge(), nullptr);
    EXPECT_EQ(rootViewFactory().host(), nullptr);
    EXPECT_EQ(rootViewFactory().bridge()->bundleURL()->path(), container.otaBundlePath());

    RCTTriggerReloadCommandListeners("test");
    waitForRuntime();
    EXPECT_EQ(container.crashCounter(), 2);
    EXPECT_THAT(engineLog->snapshot(),
                ElementsAre("evaluate " + container.otaBundlePath(), "run main",
                            "evaluate " + container.otaBundlePath(), "run main"));
}

using AppDelegateLaunchDeathTest = AppDelegateLaunchTest;

TEST_F(AppDelegateLaunchDeathTest, NoBundleAtLaunchEndsTheProcess) {
    // The threadsafe style re-runs the test binary up to the death statement instead of forking
    // the current, possibly multithreaded, process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no OTA installed and the built-in bundle removed, launch finds no location and must
    // abort with this message.
    std::filesystem::remove(container.builtInBundlePath());
    EXPECT_DEATH(launch(), "No bundle URL present");
}

} // namespace
