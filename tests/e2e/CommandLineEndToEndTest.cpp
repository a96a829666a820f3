// The command line of the real App: the universal-link road from --user-activity-after to a
// listening bundle, what a bad command line answers, and a container path in any spelling.
#include "tests/e2e/AppSandbox.h"

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A bundle that logs every "url" event it hears, from its first line on.
const std::string kListeningBundle =
    "Linking.addEventListener('url', function (event) {\n"
    "    console.log('url event ' + event.url);\n"
    "});\n"
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n";

// A link opened after the activity shows that no copy of it is still on its way.
TEST(CommandLineEndToEndTest, UniversalLinkReachesAListeningBundleExactlyOnce) {
    const AppSandbox sandbox(kListeningBundle);
    const AppRun run = sandbox.runUntilLogged(
        {"--user-activity-after", "0.5=NSUserActivityTypeBrowsingWeb=https://example.com/item/7",
         "--open-url-after", "0.5=myapp://after"},
        "[JS] url event myapp://after");
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_EQ(occurrences(run.log, "url event https://"), 1u) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] url event https://example.com/item/7\n"));
}

// Only a web-browsing activity with a page is a link; a link opened after them shows that the
// bundle was listening when they came.
TEST(CommandLineEndToEndTest, HandoffAndPagelessActivitiesReachNoBundle) {
    const AppSandbox sandbox(kListeningBundle);
    const AppRun run = sandbox.runUntilLogged(
        {"--user-activity-after", "0.5=com.example.app.edit-document=https://example.com/doc/1",
         "--user-activity-after", "0.5=NSUserActivityTypeBrowsingWeb", "--open-url-after",
         "0.5=myapp://after"},
        "[JS] url event myapp://after");
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_EQ(occurrences(run.log, "url event"), 1u) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] url event myapp://after\n"));
}

TEST(CommandLineEndToEndTest, BadCommandLineEndsWithStatus2AndNamesTheProblem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "App: unknown option --bogus (see --help)\n"},
        {{"--open-url-after", "1="}, "App: --open-url-after: \"\" is not an absolute URL"},
        {{"--user-activity-after=1=NSUserActivityTypeBrowsingWeb=https://example.com/a b"},
         "App: --user-activity-after: \"https://example.com/a b\" is not an absolute URL"},
        // Registered by the module host, checked by the same command line.
        {{"--reload-after", "soon"}, "App: --reload-after: \"soon\" is not a number of seconds"},
        {{"--open-url", "myapp://a\n[OTA] App stable"},
         "App: --open-url: \"myapp://a\\x0A[OTA] App stable\" is not an absolute URL"},
    };
    const AppSandbox sandbox(kListeningBundle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Should the App take the command line after all, it ends soon.
        std::vector<std::string> arguments = {"--run-for", "0.1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const AppRun run = sandbox.run(arguments);
        EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 2) << run.log;
        EXPECT_THAT(run.log, HasSubstr(c.message));
        EXPECT_EQ(occurrences(run.log, "\n"), 1u) << run.log;
        EXPECT_THAT(run.log, Not(HasSubstr("[JS]")));
    }
}

TEST(CommandLineEndToEndTest, HelpListsEveryOptionAndExitsZero) {
    const AppSandbox sandbox;
    FILE* help = ::popen(("'" + sandbox.appFolder() + "/App' --help").c_str(), "r");
    ASSERT_NE(help, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, help)) > 0;) {
        text.append(buffer, n);
    }
    const int status = ::pclose(help);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_THAT(text, HasSubstr("--user-activity-after SECONDS=TYPE[=URL]"));
    EXPECT_THAT(text, HasSubstr("--reload-after SECONDS"));
}

// A container given with ".." components works as its normal form would: the example installs
// its update through the bundle's file system, which refuses paths with such components.
TEST(CommandLineEndToEndTest, ContainerWithDotDotComponentsHoldsTheInstalledUpdate) {
    const AppSandbox sandbox(readFile(EXAMPLES_DIR "/ota-update/installer.jsbundle"));
    const AppRun run =
        sandbox.runUntilLogged({"--container", sandbox.container() + "/../elsewhere/../container/"},
                               "[JS] Crash counter: ");
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] OTA bundle running: " + sandbox.otaBundleURL() + "\n"));
    EXPECT_TRUE(std::filesystem::exists(sandbox.otaFolder() + "/native-version.txt"));
}

} // namespace
