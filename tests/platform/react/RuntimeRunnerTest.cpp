#include "platform/react/RuntimeRunner.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/LaunchEvents.h"
#include "tests/platform/react/BusyEngine.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

class RuntimeRunnerTest : public ::testing::Test {
protected:
    ~RuntimeRunnerTest() override { setJSEngineFactory(JSEngineFactory()); }

    TestContainer container;
    TaskEnvironment tasks;
};

// A reload never waits for the bundle that runs: the new instance starts at once and runs the
// surfaces, while the old one is left to finish on its own thread without running them.
TEST_F(RuntimeRunnerTest, AReloadStartsTheNewBundleWhileTheOldOneIsStillBusy) {
    auto busy = std::make_shared<BusyBundle>();
    auto next = std::make_shared<BusyBundle>();
    next->release.notify();
    setJSEngineFactory(JSEngineFactory(
        [busy, next, made = std::make_shared<std::atomic<int>>(0)](const JSEngineContext&) {
            return std::make_unique<BusyEngine>(++*made == 1 ? busy : next);
        }));
    container.writeFile("App.app/main.jsbundle", "x");
    RuntimeRunner runner;
    runner.startSurface({"main", std::nullopt});
    runner.run(NSURL::fileURLWithPath(container.builtInBundlePath()));
    tasks.runUntilIdle();
    ASSERT_TRUE(busy->busy.waitFor(kThreadWait));

    runner.run(std::nullopt);
    tasks.runUntilIdle();

    ASSERT_TRUE(next->ranApplication.waitFor(kThreadWait));
    EXPECT_FALSE(busy->finished.raised()) << "the reload waited for the old bundle";
    busy->release.notify();
    ASSERT_TRUE(busy->destroyed.waitFor(kThreadWait));
    EXPECT_FALSE(busy->ranApplication.raised());
}

// Every run says that it will load; only the run that is still current says, once its root
// component has started, that it may listen.
TEST_F(RuntimeRunnerTest, OnlyTheCurrentRunSaysItMayListenOnceItsRootComponentStarted) {
    std::vector<std::shared_ptr<BusyBundle>> bundles = {std::make_shared<BusyBundle>(),
                                                        std::make_shared<BusyBundle>()};
    for (const auto& bundle : bundles) {
        bundle->release.notify();
    }
    setJSEngineFactory(JSEngineFactory(
        [bundles, made = std::make_shared<std::atomic<int>>(0)](const JSEngineContext&) {
            return std::make_unique<BusyEngine>(bundles.at((*made)++));
        }));
    std::vector<std::string> said;
    auto& center = NSNotificationCenter::defaultCenter();
    const auto willLoad =
        center.addObserverForName(UIApplicationContentWillLoadNotification, nullptr,
                                  [&](const NSNotification&) { said.push_back("will load"); });
    const auto mayListen = center.addObserverForName(
        UIApplicationContentMayListenNotification, nullptr, [&](const NSNotification&) {
            said.push_back(bundles[1]->ranApplication.raised() ? "second may listen"
                                                               : "may listen too early");
        });
    container.writeFile("App.app/main.jsbundle", "x");
    RuntimeRunner runner;
    runner.startSurface({"main", std::nullopt});
    runner.run(NSURL::fileURLWithPath(container.builtInBundlePath()));
    runner.instance()->waitUntilIdleForTesting();
    ASSERT_TRUE(bundles[0]->ranApplication.raised());

    // The first run's word is still on its way to the main thread when the reload replaces it.
    runner.run(std::nullopt);
    runner.instance()->waitUntilIdleForTesting();
    tasks.runUntilIdle();

    EXPECT_THAT(said, ::testing::ElementsAre("will load", "will load", "second may listen"));
}

} // namespace
