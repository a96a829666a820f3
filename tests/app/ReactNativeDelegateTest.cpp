/*
 * Checks ReactNativeDelegate's bundle location choice and the start-up checks of the module host's
 * factory and app-delegate base. Each test gets a fresh container, task environment, delegate, and
 * a bridge with no delegate and no location. The crash counter and pending task count each grow by
 * one per chooser run.
 */
#include "app/ReactNativeDelegate.h"

#include "platform/foundation/NSUserDefaults.h"
#include "platform/modulehost/AppDelegateBase.h"
#include "platform/react/RCTRootViewFactory.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ReactNativeDelegateTest : public ::testing::Test {
protected:
    TestContainer container;
    TaskEnvironment tasks;
    std::shared_ptr<ReactNativeDelegate> delegate = std::make_shared<ReactNativeDelegate>();
    // With no initial location, sourceURLForBridge has to fall back on the chooser until one is
    // set.
    std::shared_ptr<RCTBridge> bridge =
        std::make_shared<RCTBridge>(std::weak_ptr<RCTBridgeDelegate>{}, std::nullopt);
};

// Two calls give two runs; the answer is not cached between calls.
TEST_F(ReactNativeDelegateTest, EveryBundleURLCallRunsTheChooser) {
    container.installOTA();
    EXPECT_EQ(delegate->bundleURL()->path(), container.otaBundlePath());
    EXPECT_EQ(delegate->bundleURL()->path(), container.otaBundlePath());
    EXPECT_EQ(container.crashCounter(), 2);
    EXPECT_EQ(tasks.pendingTaskCount(), 2u);
}

TEST_F(ReactNativeDelegateTest, BundleURLIsNoneWhenNoBundleIsThere) {
    std::filesystem::remove(container.builtInBundlePath());
    EXPECT_EQ(delegate->bundleURL(), std::nullopt);
}

TEST_F(ReactNativeDelegateTest, SourceForABridgeThatHoldsALocationIsThatLocation) {
    container.installOTA();
    const NSURL held = NSURL::fileURLWithPath("/somewhere/else.bundle");
    bridge->setBundleURL(held);

    // A location the bridge already holds is returned as is, without running the chooser or
    // scheduling a task.
    EXPECT_EQ(delegate->sourceURLForBridge(*bridge), held);
    EXPECT_EQ(container.crashCounter(), 0);
    EXPECT_EQ(tasks.pendingTaskCount(), 0u);
}

TEST_F(ReactNativeDelegateTest, SourceForABridgeWithoutLocationRunsTheChooserOnce) {
    container.installOTA();
    EXPECT_EQ(delegate->sourceURLForBridge(*bridge)->path(), container.otaBundlePath());
    EXPECT_EQ(container.crashCounter(), 1);

    // Once the OTA tree and the built-in bundle are gone, the same bridge gets none, so the first
    // answer was not stored.
    std::filesystem::remove_all(container.documents() + "/ota");
    std::filesystem::remove(container.builtInBundlePath());
    EXPECT_EQ(delegate->sourceURLForBridge(*bridge), std::nullopt);
}

TEST_F(ReactNativeDelegateTest, BridgeAsksAgainOnlyWhenItsFirstAnswerWasNone) {
    // Only the location requests matter here, not what the bundle does.
    struct IdleEngine : JSEngine {
        void evaluateScript(std::string_view, const NSURL&) override {}
        void runApplication(const std::string&, const std::optional<NSDictionary>&) override {}
    };
    const auto savedEngineFactory = currentJSEngineFactory();
    setJSEngineFactory([](const JSEngineContext&) { return std::make_unique<IdleEngine>(); });
    int asked = 0;
    RCTRootViewFactoryConfiguration configuration;
    configuration.bridgelessEnabled = false;
    // Answers none on the first request and the built-in bundle afterwards, counting each request.
    configuration.bundleURLBlock = [&]() -> std::optional<NSURL> {
        ++asked;
        return asked == 1
                   ? std::nullopt
                   : std::optional<NSURL>(NSURL::fileURLWithPath(container.builtInBundlePath()));
    };
    // Reads the member delegate at call time, so it reaches the counting delegate assigned below.
    configuration.loadSourceForBridge = [this](RCTBridge& b) { delegate->loadSourceForBridge(b); };
    // The delegate's own bundleURL would run the chooser; this one counts instead.
    struct CountingDelegate : ReactNativeDelegate {
        std::function<std::optional<NSURL>()> source;
        std::optional<NSURL> bundleURL() override { return source(); }
    };
    auto counting = std::make_shared<CountingDelegate>();
    counting->source = configuration.bundleURLBlock;
    delegate = counting;
    auto factory = std::make_shared<RCTRootViewFactory>(configuration);

    factory->viewWithModuleName("main", std::nullopt, std::nullopt);
    factory->bridge()->instanceForTesting()->waitUntilIdleForTesting();

    // One request answered none, then one retry found the bundle. A third would mean the bridge
    // asked again after a real answer.
    EXPECT_EQ(asked, 2);
    setJSEngineFactory(savedEngineFactory);
}

TEST(ReactNativeFactoryDeathTest, FactoryRefusesAWrongDelegate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestContainer container;
    // A null delegate and a default delegate of the wrong type each end the process with their own
    // message.
    EXPECT_DEATH(modulehost::ReactNativeFactory(nullptr), "needs a delegate");
    EXPECT_DEATH(
        modulehost::ReactNativeFactory(std::make_shared<RCTDefaultReactNativeFactoryDelegate>()),
        "must derive from ReactNativeFactoryDelegate");
}

// An app-delegate base set on the application with no factory attached makes the start call abort.
TEST(AppDelegateBaseDeathTest, StartingBeforeAttachFactoryEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestContainer container;
    auto appDelegate = std::make_shared<modulehost::AppDelegateBase>();
    UIApplication::sharedApplication()->setDelegate(appDelegate);
    auto factory =
        std::make_shared<modulehost::ReactNativeFactory>(std::make_shared<ReactNativeDelegate>());
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    EXPECT_DEATH(
        factory->startReactNativeWithModuleName("main", window, std::nullopt, std::nullopt),
        "Missing factory");
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

} // namespace
