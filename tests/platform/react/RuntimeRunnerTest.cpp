#include "platform/react/RuntimeRunner.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/LaunchEvents.h"
#include "tests/platform/react/BusyEngine.h"
#include "tests/support/Signal.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

class RuntimeRunnerTest : public ::testing::Test {
protected:
    ~RuntimeRunnerTest() override { setJSEngineFactory(JSEngineFactory()); }

    // Gives the engines, in the order they are made, busy bundles of their own.
    std::vector<std::shared_ptr<BusyBundle>> busyBundles(int count) {
        std::vector<std::shared_ptr<BusyBundle>> bundles;
        for (int i = 0; i < count; ++i) {
            bundles.push_back(std::make_shared<BusyBundle>());
        }
        setJSEngineFactory(JSEngineFactory(
            [bundles, made = std::make_shared<std::atomic<int>>(0)](const JSEngineContext&) {
                return std::make_unique<BusyEngine>(bundles.at((*made)++));
            }));
        return bundles;
    }

    NSURL bundleURL() {
        container.writeFile("App.app/main.jsbundle", "x");
        return NSURL::fileURLWithPath(container.builtInBundlePath());
    }

    // Runs (or reloads) and waits until the new run is in its bundle.
    bool runUntilBusy(RuntimeRunner& runner, BusyBundle& bundle) {
        runner.run(bundleURL());
        tasks.runUntilIdle();
        return bundle.busy.waitFor(kThreadWait);
    }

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

// A bundle that never returns cannot pile up runs: a few may stay busy after reloads replaced
// them, and only while their bundle has not returned.
TEST_F(RuntimeRunnerTest, ReloadsGoOnWhileNoMoreThanTheBoundOfReplacedRunsIsStillBusy) {
    const auto bundles = busyBundles(kMaxBusyReplacedRuns + 2);
    RuntimeRunner runner;
    for (int i = 0; i <= kMaxBusyReplacedRuns; ++i) {
        ASSERT_TRUE(runUntilBusy(runner, *bundles[i])) << "run " << i;
    }
    EXPECT_EQ(ReactInstance::busyDestroyedInstances(), kMaxBusyReplacedRuns);

    for (int i = 0; i < kMaxBusyReplacedRuns; ++i) {
        bundles[i]->release.notify();
        ASSERT_TRUE(bundles[i]->destroyed.waitFor(kThreadWait));
    }
    EXPECT_EQ(ReactInstance::busyDestroyedInstances(), 0);
    bundles.back()->release.notify();
    runner.run(std::nullopt);
    tasks.runUntilIdle();
    ASSERT_TRUE(bundles.back()->finished.waitFor(kThreadWait)) << "the reload did not start";

    bundles[kMaxBusyReplacedRuns]->release.notify();
    ASSERT_TRUE(bundles[kMaxBusyReplacedRuns]->destroyed.waitFor(kThreadWait));
}

using RuntimeRunnerDeathTest = RuntimeRunnerTest;

TEST_F(RuntimeRunnerDeathTest, AReloadThatFindsTheBoundOfReplacedRunsStillBusyEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const auto bundles = busyBundles(kMaxBusyReplacedRuns + 1);
            RuntimeRunner runner;
            for (int i = 0; i <= kMaxBusyReplacedRuns; ++i) {
                runUntilBusy(runner, *bundles[i]);
            }
            runner.run(std::nullopt);
        },
        "Cannot reload: " + std::to_string(kMaxBusyReplacedRuns) +
            " runs of the bundle that earlier reloads replaced are still busy, and each holds its "
            "threads until its bundle returns");
}

// Its root component starts only when the test lets it.
struct HeldRootComponent {
    Signal starting;
    Signal proceed;
    Signal started;
    Signal engineDestroyed; // after all that its run did on the JavaScript thread
};

class HeldRootEngine final : public JSEngine {
public:
    explicit HeldRootEngine(std::shared_ptr<HeldRootComponent> root) : root_(std::move(root)) {}
    ~HeldRootEngine() override { root_->engineDestroyed.notify(); }
    void evaluateScript(std::string_view, const NSURL&) override {}
    void runApplication(const std::string&, const std::optional<NSDictionary>&) override {
        root_->starting.notify();
        root_->proceed.waitFor(kThreadWait);
        root_->started.notify();
    }

private:
    std::shared_ptr<HeldRootComponent> root_;
};

// Every run says that it will load; only the run that is still current says, once its root
// component has started, that it may listen.
TEST_F(RuntimeRunnerTest, OnlyTheCurrentRunSaysItMayListenOnceItsRootComponentStarted) {
    const std::vector<std::shared_ptr<HeldRootComponent>> roots = {
        std::make_shared<HeldRootComponent>(), std::make_shared<HeldRootComponent>()};
    setJSEngineFactory(JSEngineFactory(
        [roots, made = std::make_shared<std::atomic<int>>(0)](const JSEngineContext&) {
            return std::make_unique<HeldRootEngine>(roots.at((*made)++));
        }));
    std::vector<std::string> said;
    auto& center = NSNotificationCenter::defaultCenter();
    const auto willLoad =
        center.addObserverForName(UIApplicationContentWillLoadNotification, nullptr,
                                  [&](const NSNotification&) { said.push_back("will load"); });
    const auto mayListen = center.addObserverForName(
        UIApplicationContentMayListenNotification, nullptr, [&](const NSNotification&) {
            said.push_back(roots[1]->started.raised() ? "second may listen"
                                                      : "may listen too early");
        });
    container.writeFile("App.app/main.jsbundle", "x");
    RuntimeRunner runner;
    runner.startSurface({"main", std::nullopt});
    runner.run(NSURL::fileURLWithPath(container.builtInBundlePath()));
    tasks.runUntilIdle();
    ASSERT_TRUE(roots[0]->starting.waitFor(kThreadWait));

    // The first run's root component starts only after the reload replaced the run.
    runner.run(std::nullopt);
    roots[0]->proceed.notify();
    ASSERT_TRUE(roots[0]->engineDestroyed.waitFor(kThreadWait));
    roots[1]->proceed.notify();
    runner.instance()->waitUntilIdleForTesting();
    tasks.runUntilIdle();

    EXPECT_THAT(said, ::testing::ElementsAre("will load", "will load", "second may listen"));
}

} // namespace
