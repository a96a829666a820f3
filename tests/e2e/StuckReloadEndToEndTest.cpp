// A bundle that asks for a reload and then never returns cannot pile up runs in the real App:
// a few replaced runs may stay busy, and the reload after them ends the App with the reason.
#include "tests/e2e/AppSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;

// The App's kMaxBusyReplacedRuns.
constexpr std::size_t kBusyReplacedRuns = 3;

constexpr const char* kStuckRun = "[JS] stuck run\n";
constexpr const char* kReloadsAndNeverReturns = "console.log('stuck run');\n"
                                                "NativeModules.ModuleHost.reload('stuck');\n"
                                                "for (;;) {}\n";

TEST(StuckReloadEndToEndTest, TheReloadAfterTheBoundOfStuckRunsIsAFatalErrorWithTheReason) {
    const AppSandbox sandbox(kReloadsAndNeverReturns);
    const AppRun run = sandbox.run({});
    EXPECT_TRUE(run.aborted()) << run.log;
    EXPECT_THAT(run.log, HasSubstr("] Cannot reload: 3 runs of the bundle that earlier reloads "
                                   "replaced are still busy, and each holds its threads until "
                                   "its bundle returns\n"));
    // The replaced runs and the one that asked for the refused reload.
    EXPECT_EQ(occurrences(run.log, kStuckRun), kBusyReplacedRuns + 1) << run.log;
    EXPECT_THAT(run.log, Not(HasSubstr("terminate called")));
}

// The crash-loop guard refuses the update at its fourth start, so an update that gets stuck
// this way leaves the bound of runs behind and the App goes on with the built-in bundle.
TEST(StuckReloadEndToEndTest, AStuckUpdateMeetsTheCrashLoopGuardWithinTheBound) {
    const AppSandbox sandbox("AppRegistry.registerComponent('main', function () {\n"
                             "    return function () { console.log('built-in bundle runs'); };\n"
                             "});\n");
    sandbox.installOTA(kReloadsAndNeverReturns, APP_VERSION);
    const AppRun run = sandbox.runUntilLogged({}, "[JS] built-in bundle runs\n");
    EXPECT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_EQ(occurrences(run.log, kStuckRun), kBusyReplacedRuns) << run.log;
    EXPECT_THAT(run.log,
                HasSubstr("[OTA] Crash loop detected (3 crashes). Deleting OTA bundle.\n"));
    EXPECT_THAT(run.log, Not(HasSubstr("Cannot reload")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.otaFolder()));
    EXPECT_THAT(sandbox.crashCounter(), Optional(0));
}

} // namespace
