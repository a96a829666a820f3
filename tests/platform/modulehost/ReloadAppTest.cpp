/*
 * Tests that modulehost::requestReload refuses a request from a JavaScript run that a reload has
 * already replaced. A scripted busy bundle asks for a reload when it starts and again when it is
 * released after its ReactInstance was destroyed. The pending task count must stay at the one task
 * queued by the current run.
 */
#include "platform/modulehost/ReloadApp.h"

#include "platform/react/ReactInstance.h"
#include "tests/platform/react/BusyEngine.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A bundle that a reload replaced while it was busy must not restart the run that replaced it;
// the error it gets ends its stale run.
class ReloadAppTest : public ::testing::Test {
protected:
    // Puts back a default engine factory, so the busy engine does not leak into later tests.
    ~ReloadAppTest() override { setJSEngineFactory(JSEngineFactory()); }

    TestContainer container;
    TaskEnvironment tasks;
};

TEST_F(ReloadAppTest, ARunThatAReloadReplacedCannotAskForAnother) {
    auto busy = std::make_shared<BusyBundle>();
    // Shared with the release callback, which runs after the test body has moved on, so the result
    // is read through the pointer.
    auto lateRequestThrew = std::make_shared<bool>(false);
    busy->whenStarted = [] { modulehost::requestReload("while current"); };
    busy->whenReleased = [lateRequestThrew] {
        try {
            modulehost::requestReload("after the reload");
        } catch (const std::runtime_error&) {
            *lateRequestThrew = true;
        }
    };
    setJSEngineFactory(JSEngineFactory(
        [busy](const JSEngineContext&) { return std::make_unique<BusyEngine>(busy); }));
    // A built-in bundle file must exist for the instance to start.
    container.writeFile("App.app/main.jsbundle", "x");
    auto instance =
        std::make_unique<ReactInstance>(NSURL::fileURLWithPath(container.builtInBundlePath()));
    instance->start();
    // The run is waited on with a bound, so a run that never starts fails the test instead of
    // hanging it.
    ASSERT_TRUE(busy->busy.waitFor(kThreadWait));
    EXPECT_EQ(tasks.pendingTaskCount(), 1u) << "the request of the current run";

    // The instance is destroyed while the run is still busy, then released, so the late request
    // comes from a run that is already stale.
    instance.reset();
    busy->release.notify();
    ASSERT_TRUE(busy->destroyed.waitFor(kThreadWait));
    EXPECT_TRUE(*lateRequestThrew);
    // Still 1: the throwing request queued nothing.
    EXPECT_EQ(tasks.pendingTaskCount(), 1u);
}

} // namespace
