#include "platform/react/RuntimeRunner.h"

#include "tests/platform/react/BusyEngine.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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

} // namespace
