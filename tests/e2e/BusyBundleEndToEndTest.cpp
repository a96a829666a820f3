// A bundle that never returns cannot hold the App: a reload starts the new run at once, and the
// deadline and the termination signals end the process on time.
#include "tests/e2e/AppSandbox.h"

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Generous: the App ends well within it unless something waits for the bundle.
constexpr auto kEndsWithin = 10s;

// Counts its runs in the user defaults. The first run asks for a reload, then never returns.
constexpr const char* kFirstRunReloadsAndNeverReturns =
    "var run = (Settings.get('runs') || 0) + 1;\n"
    "Settings.set({runs: run});\n"
    "AppRegistry.registerComponent('main', function () {\n"
    "    return function () { console.log('main of run ' + run); };\n"
    "});\n"
    "if (run === 1) {\n"
    "    NativeModules.ModuleHost.reload('busy');\n"
    "    for (;;) {}\n"
    "}\n";

TEST(BusyBundleEndToEndTest, AReloadRunsTheNewBundleWhileTheOldOneNeverReturnsAndSignalsStillEnd) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const AppSandbox sandbox(kFirstRunReloadsAndNeverReturns);
        RunningApp app = sandbox.start({});
        EXPECT_TRUE(app.waitForLog("[JS] main of run 2", 20s));

        app.sendSignal(signal);
        const AppRun run = app.wait(kEndsWithin);
        EXPECT_TRUE(run.exitedNormally()) << run.log;
        EXPECT_THAT(run.log, Not(HasSubstr("main of run 1")));
    }
}

// The first run asks for a reload and keeps reading its settings until the new run has
// counted itself or the reads are refused; then it tries to write.
constexpr const char* kReplacedRunWritesAfterTheReload =
    "var run = (Settings.get('runs') || 0) + 1;\n"
    "Settings.set({runs: run});\n"
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n"
    "if (run === 1) {\n"
    "    NativeModules.ModuleHost.reload('busy');\n"
    "    for (;;) {\n"
    "        try { if (Settings.get('runs') < 2) continue; } catch (e) {}\n"
    "        break;\n"
    "    }\n"
    "    try { Settings.set({stale: true}); console.log('replaced run stored'); }\n"
    "    catch (e) { console.log('replaced run refused: ' + e.message); }\n"
    "}\n";

TEST(BusyBundleEndToEndTest, ARunThatAReloadReplacedNoLongerReachesTheSettings) {
    const AppSandbox sandbox(kReplacedRunWritesAfterTheReload);
    const AppRun run = sandbox.runUntilLogged({}, "[JS] replaced run ");
    EXPECT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log,
                HasSubstr("[JS] replaced run refused: this run of the bundle was replaced by a "
                          "reload\n"));
}

TEST(BusyBundleEndToEndTest, TheDeadlineEndsTheAppWhateverTheBundleDoes) {
    const struct {
        const char* name;
        std::string bundle;
        std::vector<std::string> arguments;
    } cases[] = {
        {"never returns", "for (;;) {}", {"--run-for", "0.6"}},
        {"never returns, and neither does the run after its reload",
         "var run = (Settings.get('runs') || 0) + 1;\n"
         "Settings.set({runs: run});\n"
         "if (run === 1) { NativeModules.ModuleHost.reload('busy'); }\n"
         "for (;;) {}\n",
         {"--run-for", "0.6"}},
        {"asks for reloads without end",
         "for (;;) { NativeModules.ModuleHost.reload('again'); }",
         {"--run-for", "0.6"}},
    };
    // The cases run side by side.
    std::vector<std::unique_ptr<AppSandbox>> sandboxes;
    std::vector<std::unique_ptr<RunningApp>> apps;
    for (const auto& c : cases) {
        sandboxes.push_back(std::make_unique<AppSandbox>(c.bundle));
        apps.emplace_back(new RunningApp(sandboxes.back()->start(c.arguments)));
    }
    for (std::size_t i = 0; i < apps.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const AppRun run = apps[i]->wait(kEndsWithin);
        EXPECT_TRUE(run.exitedNormally()) << run.log;
    }
}

} // namespace
