// The OTA road with the real App: which bundle runs, the crash counter in the stored user
// defaults and the chooser's log lines, launch after launch.
#include "tests/e2e/AppSandbox.h"

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;

const std::string kVersion = APP_VERSION;

// How long the App may take to get somewhere: a bound that only a hung App reaches.
constexpr auto kReady = std::chrono::seconds(60);

std::string exampleInstaller() {
    return readFile(EXAMPLES_DIR "/ota-update/installer.jsbundle");
}

// An OTA bundle that logs that it runs and registers "main", with extra code before that.
std::string otaBundle(std::string_view extra = "") {
    return std::string(extra) +
           "\nconsole.log('OTA running ' + NativeModules.SourceCode.scriptURL);\n"
           "AppRegistry.registerComponent('main', function () { return function () {}; });\n";
}

// After three unconfirmed picks: the next launch deletes the update and runs the built-in
// bundle.
void expectCrashLoopCaughtOnTheNextLaunch(const AppSandbox& sandbox) {
    const AppRun fourth =
        sandbox.runUntilLogged({}, "[JS] Running bundle " + sandbox.builtInBundleURL());
    EXPECT_TRUE(fourth.exitedNormally()) << fourth.log;
    EXPECT_THAT(fourth.log,
                HasSubstr("[OTA] Crash loop detected (3 crashes). Deleting OTA bundle.\n"));
    EXPECT_THAT(fourth.log, HasSubstr("[JS] Running bundle " + sandbox.builtInBundleURL()));
    EXPECT_FALSE(std::filesystem::exists(sandbox.otaFolder()));
    EXPECT_THAT(sandbox.crashCounter(), Optional(0));
}

TEST(OtaEndToEndTest, BuiltInBundleRunsWithItsOwnLocationAsScriptURL) {
    const AppSandbox sandbox;
    const AppRun run =
        sandbox.runUntilLogged({}, "[JS] Running bundle " + sandbox.builtInBundleURL());
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] Running bundle " + sandbox.builtInBundleURL() + "\n"));
    EXPECT_THAT(run.log, Not(HasSubstr("[OTA]")));
    EXPECT_EQ(sandbox.crashCounter().value_or(0), 0);
}

TEST(OtaEndToEndTest, ExampleInstallsAnUpdateThatRunsAfterItsReload) {
    const AppSandbox sandbox(exampleInstaller());
    const AppRun run = sandbox.runUntilLogged({}, "[JS] Crash counter: ");
    ASSERT_TRUE(run.exitedNormally()) << run.log;

    const auto installer = run.log.find("[JS] Running bundle " + sandbox.builtInBundleURL());
    const auto update = run.log.find("[JS] OTA bundle running: " + sandbox.otaBundleURL());
    ASSERT_NE(installer, std::string::npos) << run.log;
    ASSERT_NE(update, std::string::npos) << run.log;
    EXPECT_LT(installer, update);
    EXPECT_THAT(run.log, HasSubstr("[JS] Crash counter: 1\n"));
    EXPECT_THAT(sandbox.crashCounter(), Optional(1));
    EXPECT_EQ(readFile(sandbox.otaFolder() + "/native-version.txt"), kVersion);
}

TEST(OtaEndToEndTest, OtaBundleThatThrowsAtEvaluationGetsThreeLaunches) {
    const AppSandbox sandbox;
    sandbox.installOTA(otaBundle("throw new Error('update is broken');"), kVersion);

    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        const AppRun run = sandbox.run({});
        EXPECT_TRUE(run.aborted()) << run.log;
        EXPECT_THAT(run.log, HasSubstr("Unhandled JS Exception: Error: update is broken\\x0A"
                                       "    at global (" +
                                       sandbox.otaBundleURL()));
        EXPECT_THAT(sandbox.crashCounter(), Optional(launch));
    }

    expectCrashLoopCaughtOnTheNextLaunch(sandbox);
}

TEST(OtaEndToEndTest, ThreeStartsKilledBeforeTheResetTripTheGuard) {
    const AppSandbox sandbox;
    sandbox.installOTA(otaBundle(), kVersion);

    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        {
            const RunningApp app = sandbox.start({});
            ASSERT_TRUE(app.waitForLog("[JS] OTA running", kReady));
        } // killed with SIGKILL, well within ten seconds of the pick
        EXPECT_THAT(sandbox.crashCounter(), Optional(launch));
    }

    expectCrashLoopCaughtOnTheNextLaunch(sandbox);
}

TEST(OtaEndToEndTest, ReloadRequestedByTheBundleRunsTheChooserAgain) {
    const AppSandbox sandbox;
    // Reloads once per process: the first run leaves a mark in the user defaults.
    sandbox.installOTA(otaBundle("if (!Settings.get('reloaded')) {\n"
                                 "    Settings.set({reloaded: true});\n"
                                 "    NativeModules.ModuleHost.reload('test');\n"
                                 "}"),
                       kVersion);
    RunningApp app = sandbox.start({});
    const std::string running = "[JS] OTA running " + sandbox.otaBundleURL();
    EXPECT_TRUE(app.waitForLog(running, kReady, 2));
    app.sendSignal(SIGTERM);
    const AppRun run = app.wait(kReady);
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_EQ(occurrences(run.log, running), 2u) << run.log;
    EXPECT_THAT(sandbox.crashCounter(), Optional(2));
}

// Lives past the ten seconds after the pick: the one slow test.
TEST(OtaEndToEndSlowTest, HealthyOtaBundleHasItsCounterResetAfterTenSeconds) {
    const AppSandbox sandbox;
    sandbox.installOTA(otaBundle(), kVersion);
    RunningApp app = sandbox.start({});
    ASSERT_TRUE(app.waitForLog("[JS] OTA running", kReady));
    EXPECT_THAT(sandbox.crashCounter(), Optional(1));

    const std::string reset = "[OTA] App stable \u2014 crash counter reset\n";
    EXPECT_TRUE(app.waitForLog(reset, kReady));
    app.sendSignal(SIGTERM);
    const AppRun run = app.wait(kReady);
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, HasSubstr(reset));
    EXPECT_THAT(sandbox.crashCounter(), Optional(0));
}

} // namespace
